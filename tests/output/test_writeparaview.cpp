// ParaView series of bodies, wakes and the free surface: collections that are
// well-formed and closed once whichever way a run ends, pieces that VTK's
// structured-grid reader loads with the writer's cells and values, and the
// stops on files that cannot be written or values a piece cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/resultfixtures.hpp"
#include "output/writeparaview.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Fixture for tests that call WRITEPARAVIEW directly. make_case fills the global sys with known
// bodies, and step stands in for the time loop. The tests hand the same sizes and offsets to the
// expectation builders, so a change in make_case needs the same change there.
class WriteParaview : public test::StateTest {
 protected:
  fs::path dir, series;
  // The base SetUp runs first and these settings go on top of it. The series folder must exist
  // before the first call, since the writer stops when it cannot create a piece there. nSteps = 12
  // makes step 12 the last one, whose pieces go to the _last_ files.
  void SetUp() override {
    StateTest::SetUp();
    dir = test::scratch_dir();
    series = dir / "paraview_time_series";
    fs::create_directories(series);
    paths.workDir = dir.string() + "/";
    cfg.resultsFormat = 1;
    cfg.nSteps = 12;
  }
  // Body 1 lifts (nChord 3, nSpan 2), body 2 does not (2 x 2); a 3 x 2 free surface.
  void make_case(bool withFS) {
    // sys.bodies counts from 1, and the free surface takes the slot after the bodies, here 3,
    // without being counted in nBodies.
    cfg.nBodies = 2;
    cfg.isFS = withFS ? 1 : 0;
    sys.bodies.allocate(withFS ? 3 : 2);
    test::fill_test_body(sys.bodies(1), 3, 2, 10.0);
    test::fill_test_body(sys.bodies(2), 2, 2, 20.0);
    sys.bodies(1).isLifting = 1;
    if (withFS) test::fill_test_grid(sys.bodies(3), 3, 2, -2.0, 0.75);
  }
  // wakeRows = 0 leaves the wake of body 1 as it is rather than clearing it, which lets a test
  // alter a wake and then write it. Wake and simTime must be set before the call, because the
  // writer takes them from the global state.
  void step(int it, int nLift, int wakeRows, double t) {
    if (wakeRows > 0) test::fill_test_wake(sys.bodies(1), wakeRows, 0.0);
    state.simTime = t;
    WRITEPARAVIEW(it, nLift);
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// The entries as a collection should list them, relative to the folder of the .pvd file and in
// step order: step 5 of Cp_body_0001 is paraview_time_series/Cp_body_0001_Tarvik_5.vts.
std::vector<std::string> listed(const std::string& stem, std::initializer_list<int> steps) {
  std::vector<std::string> v;
  for (int s : steps) v.push_back("paraview_time_series/" + stem + "_Tarvik_" + std::to_string(s) + ".vts");
  return v;
}

TEST_F(WriteParaview, SeriesOfARunLoadInVtk) {
  make_case(true);
  cfg.save2D = 1;
  // Step 0 has no wake, steps 5 and 10 have 2 and 3 rows, and step 12 equals nSteps. The lists
  // below follow from this: bodies at 0, 5 and 10, the wake at 5 and 10, and step 12 in the _last_
  // files alone.
  step(0, 0, 0, 0.0);
  step(5, 1, 2, 0.5);
  step(10, 1, 3, 1.0);
  step(12, 1, 3, 1.2);

  test::SeriesExpect e;
  e.collections[dir / "Cp_body_0001_Tarvik.pvd"] = listed("Cp_body_0001", {0, 5, 10});
  e.collections[dir / "Wake_body_0001_Tarvik.pvd"] = listed("Wake_body_0001", {5, 10});
  e.collections[dir / "Cp_body_0002_Tarvik.pvd"] = listed("Cp_body_0002", {0, 5, 10});
  e.collections[dir / "Wake_body_0002_Tarvik.pvd"] = {};
  e.collections[dir / "free_surface_Tarvik.pvd"] = listed("free_surface", {0, 5, 10});
  for (const char* s : {"0", "5", "10"}) {
    e.pieces[series / ("Cp_body_0001_Tarvik_" + std::string(s) + ".vts")] =
        test::body_piece_expect(3, 2, 10.0, false);
    e.pieces[series / ("free_surface_Tarvik_" + std::string(s) + ".vts")] =
        test::grid_piece_expect(3, 2, -2.0, 0.75, false);
  }
  // The first two arguments are spanwise panels and wake rows: body 1 has nSpan 2, and its wake
  // has 2 rows at step 5 and 3 at step 10.
  e.pieces[series / "Wake_body_0001_Tarvik_5.vts"] = test::wake_piece_expect(2, 2, 0.0);
  e.pieces[series / "Wake_body_0001_Tarvik_10.vts"] = test::wake_piece_expect(2, 3, 0.0);
  e.pieces[dir / "Cp_body_0001_last_Tarvik.vts"] = test::body_piece_expect(3, 2, 10.0, false);
  e.pieces[dir / "Cp_body_0002_last_Tarvik.vts"] = test::body_piece_expect(2, 2, 20.0, false);
  e.pieces[dir / "Wake_body_0001_last_Tarvik.vts"] = test::wake_piece_expect(2, 3, 0.0);
  e.pieces[dir / "free_surface_last_Tarvik.vts"] = test::grid_piece_expect(3, 2, -2.0, 0.75, false);
  // The step-0 wake pieces, the wake pieces of the body that sheds nothing
  // and the 2D files, which no collection lists, are grids without cells
  // (0-byte files stopped ParaView when a user opened the folder's files).
  for (const char* f : {"Wake_body_0001_Tarvik_0.vts", "Wake_body_0002_Tarvik_5.vts"})
    e.pieces[series / f] = test::empty_piece_expect({"doublet", "isBox"});
  e.pieces[dir / "Wake_body_0002_last_Tarvik.vts"] = test::empty_piece_expect({"doublet", "isBox"});
  e.pieces[series / "Cp_body_0002_Tarvik_2D_10.vts"] = test::empty_piece_expect({});
  e.pieces[dir / "Cp_body_0001_last_Tarvik_2D.vts"] = test::empty_piece_expect({});
  e.folders = {dir};
  const std::string report = test::check_with_vtk(e, dir);
  // A report that begins with "skip: " marks the test as skipped instead of failed; otherwise
  // anything but an empty report is a failure.
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

TEST_F(WriteParaview, EntryLinesNameThePiecesWithSlashes) {
  make_case(false);
  step(0, 0, 0, 0.0);
  step(5, 1, 1, 0.25);
  const std::string text = test::read_file(dir / "Cp_body_0001_Tarvik.pvd");
  // Comparing the whole file pins the number layout as well as the paths: the step-0 entry has a
  // bare 0, while the step-5 time takes 15 characters, six blanks and 0.2500000. The closing lines
  // are there although step 12 has not been written, so the collection is well-formed between
  // steps too.
  EXPECT_EQ(
      text,
      "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
      "  <Collection>\n"
      "    <DataSet timestep=\"0\" name=\"Cp_body_0001\" "
      "file=\"paraview_time_series/Cp_body_0001_Tarvik_0.vts\"/>\n"
      "    <DataSet timestep=\"      0.2500000\" name=\"Cp_body_0001\" "
      "file=\"paraview_time_series/Cp_body_0001_Tarvik_5.vts\"/>\n"
      "  </Collection>\n"
      "</VTKFile>\n");
  const std::string piece = test::read_file(series / "Wake_body_0001_Tarvik_5.vts");
  // The extent gives the first and last node index per direction: 2 spanwise panels and 1 wake row
  // make 0 2 and 0 1, and the third direction is flat.
  EXPECT_NE(piece.find("  <StructuredGrid WholeExtent=\"0 2 0 1 0 0\">\n"), std::string::npos);
  EXPECT_NE(
      piece.find("RangeMin=\"      0.2500000\" RangeMax=\"      0.2500000\">\n              0.2500000\n"),
      std::string::npos);
}

TEST_F(WriteParaview, EveryCollectionIsClosedOnceWhicheverWayTheRunEnds) {
  struct Call {
    int it, nLift, rows;
  };
  struct Row {
    const char* name;
    int nSteps;
    std::vector<Call> calls;
  };
  // The second row calls the writer twice with the last step number, which must not add a second
  // footer. In the third row the closing call follows step 7 but carries 12, the value of nSteps.
  // The fourth sets nSteps to 1, so the last step comes before there is a wake.
  const Row rows[] = {
      {"normal end", 12, {{0, 0, 0}, {5, 1, 2}, {12, 1, 3}}},
      {"forces converge at the last step", 12, {{0, 0, 0}, {5, 1, 2}, {12, 1, 3}, {12, 1, 3}}},
      {"forces converge early", 12, {{0, 0, 0}, {7, 1, 2}, {12, 1, 2}}},
      {"save and stop at step 1", 1, {{0, 0, 0}, {1, 1, 0}}},
      {"no lifting body", 12, {{0, 0, 0}, {5, 0, 0}, {12, 0, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // gtest runs SetUp once per test, not once per table row, so it is called by hand to prepare
    // state and folders again.
    SetUp();
    make_case(true);
    cfg.nSteps = r.nSteps;
    for (const Call& c : r.calls) step(c.it, c.nLift, c.rows, 0.1 * c.it);
    for (const char* pvd : {"Cp_body_0001_Tarvik.pvd", "Wake_body_0001_Tarvik.pvd", "Cp_body_0002_Tarvik.pvd",
                            "Wake_body_0002_Tarvik.pvd", "free_surface_Tarvik.pvd"}) {
      const std::string text = test::read_file(dir / pvd);
      EXPECT_EQ(count(text, "  <Collection>\n"), 1) << pvd;
      EXPECT_EQ(count(text, "  </Collection>\n</VTKFile>\n"), 1) << pvd;
      // The footer and its newline are 11 characters, so a distance of 11 from the last footer to
      // the end of the text means that nothing follows it. With the counts above, this rules out
      // entries added after the close.
      EXPECT_EQ(text.size() - text.rfind("</VTKFile>\n"), 11u) << pvd;
    }
    // Every listed piece exists and is not empty.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".pvd") continue;
      const std::string text = test::read_file(entry.path());
      // The search text is six characters long with its quote, so the name starts at at + 6 and
      // runs to the next quote. With at = 100 and end = 140 it is the 34 characters from 106 on.
      for (auto at = text.find("file=\""); at != std::string::npos; at = text.find("file=\"", at + 1)) {
        const auto end = text.find('"', at + 6);
        const fs::path piece = dir / text.substr(at + 6, end - at - 6);
        // The order matters: file_size throws on a missing file, and the short-circuit turns that
        // case into a failed expectation that names the piece.
        EXPECT_TRUE(fs::exists(piece) && fs::file_size(piece) > 0) << piece;
      }
    }
  }
}

TEST_F(WriteParaview, ValueThatAPieceCannotHoldIsAnErrorStop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    void (*spoil)(double nan, double inf);
    const char* piece;
  };
  // The rows cover both bodies, the free surface (body 3) and the wake. 1e50 is finite in double
  // but far above the float limit of about 3.4e38, so a check for NaN and infinity on the double
  // alone would let it through.
  const Row rows[] = {
      {"NaN pressure coefficient", [](double n, double) { sys.bodies(2).panels(3).Cp = n; },
       "Cp_body_0002_Tarvik_5.vts"},
      {"infinite velocity", [](double, double i) { sys.bodies(1).panels(1).vTotal[1] = -i; },
       "Cp_body_0001_Tarvik_5.vts"},
      {"beyond single precision", [](double, double) { sys.bodies(3).panels(2).sigma = 1e50; },
       "free_surface_Tarvik_5.vts"},
      {"NaN wake corner", [](double n, double) { sys.bodies(1).wakePanels(2).corner(3)[2] = n; },
       "Wake_body_0001_Tarvik_5.vts"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    make_case(true);
    step(0, 0, 0, 0.0);
    // The wake goes in before spoil, because the last row needs wake panel 2 to exist. The step
    // below then passes 0 rows, as filling the wake again would overwrite the NaN.
    test::fill_test_wake(sys.bodies(1), 2, 0.0);
    r.spoil(nan, inf);
    testing::internal::CaptureStdout();
    try {
      step(5, 1, 0, 0.5);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& s) {
      EXPECT_EQ(s.exitCode, 10);
      EXPECT_NE(s.message.find(r.piece), std::string::npos) << s.message;
    }
    // Reached whether or not the step threw a RunStop. The capture has to end here, since gtest
    // allows one stdout capturer at a time and the next row starts another.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(series / r.piece));
  }
}

TEST_F(WriteParaview, MissingSeriesFolderIsAnErrorStop) {
  make_case(false);
  // Body 1 is written first, so its step-0 piece is the file that cannot be opened and the one the
  // output must name.
  fs::remove_all(series);
  testing::internal::CaptureStdout();
  EXPECT_THROW(step(0, 0, 0, 0.0), RunStop);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("paraview_time_series/Cp_body_0001_Tarvik_0.vts"), std::string::npos);
  // status.dat lies in workDir, not in the removed folder, so the exit code 10 can still be
  // recorded.
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
}

// Whole runs through the executable, a sphere under the plane z = 0 with its
// image, not lifting: the ParaView series of each way the run ends, checked
// in VTK against the values of the same run written as Tecplot files.
class ParaviewRun : public ::testing::Test {
 protected:
  static constexpr int kSpan = 8, kChord = 10;
  fs::path base;
  void SetUp() override { base = test::scratch_dir(); }
  // images: the sphere with its image body; without them the case may have a free surface.
  std::string flow(int nSteps, const std::string& extra, int format, bool images = true) {
    auto box = [](const std::string& key, const std::string& values) {
      const std::string plus(32, '+');
      return plus + "\n++ " + key + " ++\n" + plus + "\n" + values + "\n";
    };
    // These values fix what the tests expect: with a probes interval of 2, a run of 5 steps saves
    // 0, 2 and 4. format is 1 for ParaView and 0 for Tecplot.
    return box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
           box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -3.") +
           (images ? box("Double body ?", "1") : "") + box("Free Surface: initial position", "0.") +
           box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
           box("Number of time steps", std::to_string(nSteps)) + box("Time step value", "0.1") +
           box("Probes interval", "2") + box("Save 2D ?", "1") +
           box("Results format", std::to_string(format)) + extra;
  }
  fs::path run_case(const std::string& name, const std::string& text) {
    const fs::path d = base / name;
    // Cases in a loop reuse the same folder names, so pieces left by an earlier case would
    // otherwise be taken for those of this run.
    fs::remove_all(d);
    fs::create_directories(d);
    write_mesh_file(d / "sphere.dat", sphere_mesh(1.0, kSpan, kChord));
    test::write_file(d / "flow.dat", text);
    std::string out;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    return d;
  }
};

// Every Tecplot result file of a run reads as Tecplot reads it (the reader
// fails the test on a malformed block).
void read_every_tecplot_file(const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(dir)) {
    const std::string n = f.path().filename().string();
    if (n.rfind("Cp_body_", 0) == 0 || n.rfind("Wake_body_", 0) == 0 || n.rfind("free_surface", 0) == 0) {
      SCOPED_TRACE(n);
      test::read_tecplot(f.path());
    }
  }
}

// The piece a Tecplot surface zone stands for: its nodes and cell values.
test::PieceExpect piece_of(const test::TecZone& z) {
  test::PieceExpect e;
  // Zone sizes count nodes and piece sizes count cells: I = 11 becomes nI = 10.
  e.nI = z.I - 1;
  e.nJ = z.J - 1;
  for (std::size_t k = 0; k < z.values[0].size(); ++k)
    e.points.push_back({z.values[0][k], z.values[1][k], z.values[2][k]});
  e.order = {"Cp", "Vx", "Vy", "Vz", "source", "doublet"};
  // The first three variables are X, Y and Z, so array a is variable 3 + a: Cp is values[3] and
  // doublet values[8]. The last four variables of a body zone have no array in the piece.
  for (std::size_t a = 0; a < e.order.size(); ++a) e.arrays[e.order[a]] = z.values[3 + a];
  return e;
}

TEST_F(ParaviewRun, EveryWayARunEndsLeavesSeriesThatLoadInVtk) {
  struct Case {
    const char* name;
    int nSteps;
    const char* extra;
    std::vector<int> listed;  // steps of the collections
  };
  // This string must outlive cases, whose extra members point into its buffer.
  const std::string converge = "++++\n++ Steady ? ++\n++++\n1\n++++\n++ Check convergence ? ++\n++++\n2\n";
  // With a save at every second step, 5 steps list 0, 2 and 4, and 3 steps list 0 and 2. The
  // middle case allows 10 steps, and its list ends at 2 because the run converges before step 4 is
  // saved.
  const Case cases[] = {{"normal end", 5, "", {0, 2, 4}},
                        {"forces converge before the last step", 10, converge.c_str(), {0, 2}},
                        {"forces converge at the last step", 3, converge.c_str(), {0, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pv = run_case("paraview", flow(c.nSteps, c.extra, 1));
    const fs::path tp = run_case("tecplot", flow(c.nSteps, c.extra, 0));
    test::SeriesExpect e;
    for (const std::string stem : {"Cp_body_0001", "Cp_body_sym_0001"}) {
      std::vector<std::string> files;
      for (int s : c.listed)
        files.push_back("paraview_time_series/" + stem + "_Tarvik_" + std::to_string(s) + ".vts");
      e.collections[pv / (stem + "_Tarvik.pvd")] = files;
      // The regular file holds one zone per saved step in step order, so zone k belongs to
      // files[k]; the size check keeps that index in range.
      const auto regular = test::read_tecplot(tp / (stem + "_Tarvik.dat"));
      ASSERT_EQ(regular.size(), c.listed.size());
      for (std::size_t k = 0; k < files.size(); ++k) e.pieces[pv / files[k]] = piece_of(regular[k]);
      const auto last = test::read_tecplot(tp / (stem + "_last_Tarvik.dat"));
      ASSERT_EQ(last.size(), 1u);
      e.pieces[pv / (stem + "_last_Tarvik.vts")] = piece_of(last[0]);
      EXPECT_EQ(last[0].I, kChord + 1);
    }
    read_every_tecplot_file(tp);
    // No body lifts: the wake series list nothing and are closed all the same.
    e.collections[pv / "Wake_body_0001_Tarvik.pvd"] = {};
    e.collections[pv / "Wake_body_sym_0001_Tarvik.pvd"] = {};
    // Every piece of the folder opens, the wakes and 2D files included.
    e.folders = {pv};
    const std::string report = test::check_with_vtk(e, pv);
    // GTEST_SKIP returns from the whole test, so the remaining cases are not run either.
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
}

TEST_F(ParaviewRun, FreeSurfaceSeriesLoadInVtk) {
  const std::string plus(32, '+');
  auto box = [&](const std::string& key, const std::string& v) {
    return plus + "\n++ " + key + " ++\n" + plus + "\n" + v + "\n";
  };
  const std::string surface = box("Free Surface ?", "1") + box("Free Surface: no. panels", "12 6") +
                              box("Free Surface: boundaries", "-3. 3. -1.5 1.5") + box("NL max. iter", "2");
  const fs::path pv = run_case("paraview", flow(4, surface, 1, false));
  const fs::path tp = run_case("tecplot", flow(4, surface, 0, false));

  auto piece = [](const test::TecZone& z) {
    test::PieceExpect p;
    p.nI = z.I - 1;
    p.nJ = z.J - 1;
    for (std::size_t k = 0; k < z.values[0].size(); ++k)
      p.points.push_back({z.values[0][k], z.values[1][k], z.values[2][k]});
    // The free surface has its own variable order, with etaFS first and the velocities last. The
    // offset of 3 past the coordinates is the same, which puts CFL at values[6].
    p.order = {"etaFS", "doublet", "source", "CFL", "Vx", "Vy", "Vz"};
    for (std::size_t a = 0; a < p.order.size(); ++a) p.arrays[p.order[a]] = z.values[3 + a];
    return p;
  };
  const auto regular = test::read_tecplot(tp / "free_surface_Tarvik.dat");
  const auto last = test::read_tecplot(tp / "free_surface_last_Tarvik.dat");
  // Four steps at interval 2 save 0 and 2; step 4 is the last and goes to the _last_ file.
  ASSERT_EQ(regular.size(), 2u);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].I, 7);
  EXPECT_EQ(last[0].J, 13);
  test::SeriesExpect e;
  e.collections[pv / "free_surface_Tarvik.pvd"] = {"paraview_time_series/free_surface_Tarvik_0.vts",
                                                   "paraview_time_series/free_surface_Tarvik_2.vts"};
  e.pieces[pv / "paraview_time_series/free_surface_Tarvik_0.vts"] = piece(regular[0]);
  e.pieces[pv / "paraview_time_series/free_surface_Tarvik_2.vts"] = piece(regular[1]);
  e.pieces[pv / "free_surface_last_Tarvik.vts"] = piece(last[0]);
  read_every_tecplot_file(tp);
  const std::string report = test::check_with_vtk(e, pv);
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The bundled wing case as a new user runs it, once with ParaView series and
// once with Tecplot files: each saved step of the body and its wake loads in
// VTK with the values that the Tecplot files of the same run hold.
TEST(ExampleWing, ParaviewSeriesLoadStepByStep) {
  const fs::path base = test::scratch_dir();
  const fs::path example = fs::path(TARVIK_SOURCE_DIR) / "examples" / "wing";
  const std::string plus(32, '+');
  auto run_example = [&](const std::string& name, int format) {
    const fs::path d = base / name;
    fs::create_directories(d);
    fs::copy_file(example / "wing_naca0012.dat", d / "wing_naca0012.dat");
    // The newline after the bundled input makes the first row of plus signs start on its own line
    // even if that input does not end with one.
    test::write_file(d / "flow.dat", test::read_file(example / "flow.dat") + "\n" + plus +
                                         "\n++ Results format ++\n" + plus + "\n" + std::to_string(format) +
                                         "\n" + plus + "\n++ Save 2D ? ++\n" + plus + "\n1\n");
    std::string out;
    EXPECT_EQ(test::run_tarvik(d, "flow=flow.dat", &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    return d;
  };
  const fs::path pv = run_example("paraview", 1);
  const fs::path tp = run_example("tecplot", 0);

  test::SeriesExpect e;
  const struct {
    std::string stem;
    std::vector<int> steps;
    bool wake;
  } series[] = {{"Cp_body_0001", {0, 10, 20, 30}, false}, {"Wake_body_0001", {10, 20, 30}, true}};
  for (const auto& s : series) {
    const auto regular = test::read_tecplot(tp / (s.stem + "_Tarvik.dat"));
    const auto last = test::read_tecplot(tp / (s.stem + "_last_Tarvik.dat"));
    ASSERT_EQ(regular.size(), s.steps.size()) << s.stem;
    ASSERT_EQ(last.size(), 1u) << s.stem;
    auto piece = [&](const test::TecZone& z) {
      // Wake zones have doublet at index 3 and isBox at 4 after the coordinates, so piece_of,
      // which reads up to values[8], does not fit them.
      if (!s.wake) return piece_of(z);
      test::PieceExpect p;
      p.nI = z.I - 1;
      p.nJ = z.J - 1;
      for (std::size_t k = 0; k < z.values[0].size(); ++k)
        p.points.push_back({z.values[0][k], z.values[1][k], z.values[2][k]});
      p.order = {"doublet", "isBox"};
      p.arrays["doublet"] = z.values[3];
      p.arrays["isBox"] = z.values[4];
      return p;
    };
    std::vector<std::string> files;
    for (std::size_t k = 0; k < s.steps.size(); ++k) {
      files.push_back("paraview_time_series/" + s.stem + "_Tarvik_" + std::to_string(s.steps[k]) + ".vts");
      e.pieces[pv / files.back()] = piece(regular[k]);
    }
    e.collections[pv / (s.stem + "_Tarvik.pvd")] = files;
    e.pieces[pv / (s.stem + "_last_Tarvik.vts")] = piece(last[0]);
  }
  // nJ counts wake rows: the final wake must have 40, more than at the last regular save, step 30.
  EXPECT_EQ(e.pieces[pv / "Wake_body_0001_last_Tarvik.vts"].nJ, 40);
  read_every_tecplot_file(tp);
  for (const char* f : {"Cp_body_0001_Tarvik_2D.dat", "Cp_body_0001_last_Tarvik_2D.dat"}) {
    const auto mid = test::read_tecplot(tp / f);
    ASSERT_FALSE(mid.empty()) << f;
    EXPECT_EQ(mid[0].J, 1) << f;
  }
  const std::string report = test::check_with_vtk(e, pv);
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace tarvik

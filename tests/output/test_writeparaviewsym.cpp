// ParaView series of the image bodies and of the double-body output grid,
// loaded with VTK's structured-grid reader; a lifting wing with its image run
// in both result formats.
#include <gtest/gtest.h>

#include <cmath>

#include "output/resultfixtures.hpp"
#include "output/writeparaviewsym.hpp"
#include "run/flowcase.hpp"
#include "run/state.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(WriteParaviewSym, ImageAndGridSeriesLoadInVtk) {
  // There is no fixture here, so the global state is reset by hand, now and again before the
  // checks.
  reset_state();
  const fs::path dir = test::scratch_dir();
  const fs::path series = dir / "paraview_time_series";
  fs::create_directories(series);
  paths.workDir = dir.string() + "/";
  cfg.nSteps = 12;
  cfg.nBodies = 2;
  cfg.isDB = 1;
  cfg.isDBFS = 1;
  // Bodies 3 and 4 are the images of 1 and 2, and the image files are numbered from 1 again: body
  // 3 writes Cp_body_sym_0001 and body 4 Cp_body_sym_0002.
  state.firstImage = 3;
  state.lastImage = 4;
  sys.bodies.allocate(4);
  // The last argument differs from body to body, so a file filled from the wrong body shows:
  // Cp_body_sym_0002 must hold the values for 4.0, those of body 4.
  for (int b = 1; b <= 4; ++b) test::fill_test_body(sys.bodies(b), 3, 2, 1.0 * b);
  test::fill_test_grid(sys.dbfsGrid, 4, 3, 5.0, -0.5);
  WRITEPARAVIEWSYM(0, 0, sys.dbfsGrid);
  // Only body 3 gets a wake, and not before step 5. Its wake series therefore lists step 5 alone,
  // and that of body 4 lists nothing.
  test::fill_test_wake(sys.bodies(3), 2, 0.0);
  state.simTime = 0.5;
  WRITEPARAVIEWSYM(5, 1, sys.dbfsGrid);
  state.simTime = 1.2;
  WRITEPARAVIEWSYM(12, 1, sys.dbfsGrid);
  WRITEPARAVIEWSYM(12, 1, sys.dbfsGrid);  // a second last call leaves the collections closed once

  test::SeriesExpect e;
  auto list = [](const std::string& stem, std::initializer_list<int> steps) {
    std::vector<std::string> v;
    for (int s : steps) v.push_back("paraview_time_series/" + stem + "_Tarvik_" + std::to_string(s) + ".vts");
    return v;
  };
  e.collections[dir / "Cp_body_sym_0001_Tarvik.pvd"] = list("Cp_body_sym_0001", {0, 5});
  e.collections[dir / "Cp_body_sym_0002_Tarvik.pvd"] = list("Cp_body_sym_0002", {0, 5});
  e.collections[dir / "Wake_body_sym_0001_Tarvik.pvd"] = list("Wake_body_sym_0001", {5});
  e.collections[dir / "Wake_body_sym_0002_Tarvik.pvd"] = {};
  e.collections[dir / "free_surface_DB_Tarvik.pvd"] = list("free_surface_DB", {0, 5});
  e.pieces[series / "Cp_body_sym_0002_Tarvik_5.vts"] = test::body_piece_expect(3, 2, 4.0, false);
  e.pieces[series / "Wake_body_sym_0001_Tarvik_5.vts"] = test::wake_piece_expect(2, 2, 0.0);
  e.pieces[series / "free_surface_DB_Tarvik_0.vts"] = test::grid_piece_expect(4, 3, 5.0, -0.5, true);
  e.pieces[dir / "free_surface_DB_last_Tarvik.vts"] = test::grid_piece_expect(4, 3, 5.0, -0.5, true);
  e.pieces[dir / "Cp_body_sym_0001_last_Tarvik.vts"] = test::body_piece_expect(3, 2, 3.0, false);
  const std::string report = test::check_with_vtk(e, dir);
  // The reset comes before the skip check, because GTEST_SKIP returns from the test and would
  // leave the image settings in the globals for later tests.
  reset_state();
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  const std::string grid = test::read_file(dir / "free_surface_DB_Tarvik.pvd");
  // Entry name and file stem differ for this grid: the name is free_surface, the file
  // free_surface_DB.
  EXPECT_NE(grid.find("name=\"free_surface\" file=\"paraview_time_series/free_surface_DB_Tarvik_5.vts\""),
            std::string::npos);
  for (const auto& [pvd, files] : e.collections) {
    const std::string text = test::read_file(pvd);
    // find gives the first footer, and one that starts 11 characters before the end, its own
    // length with the newline, has nothing after it. So this one check covers both a repeated
    // footer and trailing text, also in the collection without entries.
    EXPECT_EQ(text.find("</VTKFile>"), text.size() - 11) << pvd;
  }
}

// A wing at 5 degrees 0.8 chord below the plane z = 0, mirrored into its
// image, four steps with the 2D files on: every Tecplot file parses, the
// image's surface and wake zones are the mirror of the wing's (same Cp, the
// wake mirrored in z with opposite circulation), and the ParaView series of
// the same run load in VTK with the values of the Tecplot files.
TEST(ImageWingRun, TecplotFilesParseAndParaviewSeriesLoad) {
  const fs::path base = test::scratch_dir();
  auto run_case = [&](int format) {
    const fs::path d = base / std::to_string(format);
    fs::create_directories(d);
    write_mesh_file(d / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 4, 10));
    // The wing has chord 1.0, is turned by 5 degrees about x = 0.25 and moved down by 0.8. With
    // interval 2 the four steps save 0 and 2, and step 4 is written to the _last_ files.
    test::write_file(d / "flow.dat",
                     test::box("Name", "wing") + test::box("No. bodies", "1") +
                         test::box("Body 1: Mesh", "wing.dat") +
                         test::box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                         test::box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                         test::box("Body 1: Mesh: Translations", "0. 0. -0.8") +
                         test::box("Double body ?", "1") + test::box("Free Surface: initial position", "0.") +
                         test::box("Free stream velocities", "1. 0. 0.") +
                         test::box("Fluid density", "1000.") + test::box("Number of time steps", "4") +
                         test::box("Time step value", "0.1") + test::box("Probes interval", "2") +
                         test::box("Save 2D ?", "1") + test::box("Results format", std::to_string(format)));
    std::string out;
    EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    return d;
  };
  const fs::path tp = run_case(0), pv = run_case(1);

  for (const auto& f : fs::directory_iterator(tp)) {
    const std::string n = f.path().filename().string();
    if (n.rfind("Cp_body_", 0) == 0 || n.rfind("Wake_body_", 0) == 0) {
      SCOPED_TRACE(n);
      EXPECT_FALSE(test::read_tecplot(f.path()).empty());
    }
  }
  const auto body = test::read_tecplot(tp / "Cp_body_0001_last_Tarvik.dat");
  const auto image = test::read_tecplot(tp / "Cp_body_sym_0001_last_Tarvik.dat");
  const auto wake = test::read_tecplot(tp / "Wake_body_0001_last_Tarvik.dat");
  const auto imageWake = test::read_tecplot(tp / "Wake_body_sym_0001_last_Tarvik.dat");
  const auto imageWakes = test::read_tecplot(tp / "Wake_body_sym_0001_Tarvik.dat");
  // ASSERT ends the test here, where EXPECT would go on and index into an empty list below.
  ASSERT_EQ(body.size(), 1u);
  ASSERT_EQ(image.size(), 1u);
  ASSERT_EQ(wake.size(), 1u);
  ASSERT_EQ(imageWake.size(), 1u);
  ASSERT_EQ(imageWakes.size(), 1u);  // step 2 only: no wake zone at step 0
  EXPECT_EQ(imageWake[0].I, 5);
  EXPECT_EQ(imageWake[0].J, 5);  // four rows
  ASSERT_EQ(image[0].values[3].size(), body[0].values[3].size());
  // Image panel k is the mirror of wing panel k, so the two lists compare index by index without
  // reordering.
  for (std::size_t k = 0; k < body[0].values[3].size(); ++k)
    EXPECT_NEAR(image[0].values[3][k], body[0].values[3][k], 1e-9) << "Cp of panel " << k + 1;
  // The largest wake doublet sets the scale of the tolerance below. The floor of 1e-3 makes sure
  // that there is circulation to compare, since two wakes of zeros would agree trivially.
  double gammaMax = 0;
  for (double g : wake[0].values[3]) gammaMax = std::max(gammaMax, std::fabs(g));
  EXPECT_GT(gammaMax, 1e-3);
  ASSERT_EQ(imageWake[0].values[2].size(), wake[0].values[2].size());
  // The mirror plane is z = 0, so a wake node at z = -0.8 must have its image at 0.8.
  for (std::size_t k = 0; k < wake[0].values[2].size(); ++k)
    EXPECT_NEAR(imageWake[0].values[2][k], -wake[0].values[2][k], 1e-9) << "wake node " << k;
  // In the image's wake zone the doublet is the seventh variable, not the fourth as in the wing's
  // own wake. Checking the name first guards the fixed index 6 used from here on.
  ASSERT_EQ(imageWake[0].variables.at(6), "doub");
  for (std::size_t k = 0; k < wake[0].values[3].size(); ++k)
    EXPECT_NEAR(imageWake[0].values[6][k], wake[0].values[3][k], 1e-9 * gammaMax) << "wake panel " << k + 1;

  // Arrays are taken in order from values[3] on, so the names in order must follow the zone's
  // variables. An empty order gives the points without arrays, which wake_piece relies on.
  auto piece = [](const test::TecZone& z, std::vector<std::string> order) {
    test::PieceExpect p;
    p.nI = z.I - 1;
    p.nJ = z.J - 1;
    for (std::size_t k = 0; k < z.values[0].size(); ++k)
      p.points.push_back({z.values[0][k], z.values[1][k], z.values[2][k]});
    p.order = std::move(order);
    for (std::size_t a = 0; a < p.order.size(); ++a) p.arrays[p.order[a]] = z.values[3 + a];
    return p;
  };
  const std::vector<std::string> cells = {"Cp", "Vx", "Vy", "Vz", "source", "doublet"};
  test::SeriesExpect e;
  // One entry, because step 0 has no wake and step 4, the last, goes to the _last_ file.
  e.collections[pv / "Wake_body_sym_0001_Tarvik.pvd"] = {
      "paraview_time_series/Wake_body_sym_0001_Tarvik_2.vts"};
  e.collections[pv / "Cp_body_sym_0001_Tarvik.pvd"] = {"paraview_time_series/Cp_body_sym_0001_Tarvik_0.vts",
                                                       "paraview_time_series/Cp_body_sym_0001_Tarvik_2.vts"};
  // The image's wake piece holds its doublets and the box flags of the wing's wake.
  const auto wakes = test::read_tecplot(tp / "Wake_body_0001_Tarvik.dat");
  ASSERT_EQ(wakes.size(), 1u);
  auto wake_piece = [&](const test::TecZone& img, const test::TecZone& own) {
    // Only the geometry comes from piece: the doublet sits at index 6 of the image's zone and the
    // flags at index 4 of another zone, so the consecutive reading in piece would pick the wrong
    // variables.
    test::PieceExpect p = piece(img, {});
    p.order = {"doublet", "isBox"};
    p.arrays["doublet"] = img.values[6];
    p.arrays["isBox"] = own.values[4];
    return p;
  };
  e.pieces[pv / "paraview_time_series/Wake_body_sym_0001_Tarvik_2.vts"] = wake_piece(imageWakes[0], wakes[0]);
  e.pieces[pv / "Wake_body_sym_0001_last_Tarvik.vts"] = wake_piece(imageWake[0], wake[0]);
  e.pieces[pv / "Cp_body_sym_0001_last_Tarvik.vts"] = piece(image[0], cells);
  const std::string report = test::check_with_vtk(e, pv);
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace tarvik

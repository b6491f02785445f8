// Tecplot result files of bodies, midspan strips, wakes and the free surface,
// read back as Tecplot reads them: zones, sizes, values per variable, node
// values taken from panel corners and the step rules of the files.
#include <gtest/gtest.h>

#include "output/resultfixtures.hpp"
#include "output/writetecplot.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::read_tecplot;
using test::TecZone;

// Fixture for tests that call WRITETECPLOT on bodies with known values and read the files back
// through zones. With nSteps = 12, calls at steps 0 and 5 write the regular files and a call at
// step 12 writes the _last_ files.
class WriteTecplot : public test::StateTest {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    StateTest::SetUp();
    dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";
    cfg.nSteps = 12;
  }
  // nBodies bodies (nChord, nSpan given per body) and, with isFS, a grid.
  void make_bodies(const std::vector<std::pair<int, int>>& sizes, int isFS = 0, int nx = 0, int ny = 0) {
    // sys.bodies counts from 1 and sizes from 0, hence ib - 1. The free-surface grid takes the
    // slot after the bodies and is not part of nBodies. The offset 10.0 * ib sets the bodies
    // apart, so data from the wrong body shows.
    cfg.nBodies = static_cast<int>(sizes.size());
    cfg.isFS = isFS;
    sys.bodies.allocate(cfg.nBodies + (isFS ? 1 : 0));
    for (int ib = 1; ib <= cfg.nBodies; ++ib)
      test::fill_test_body(sys.bodies(ib), sizes[ib - 1].first, sizes[ib - 1].second, 10.0 * ib);
    if (isFS) test::fill_test_grid(sys.bodies(cfg.nBodies + 1), nx, ny, -2.0, 0.75);
  }
  std::vector<TecZone> zones(const std::string& name) { return read_tecplot(dir / name); }
};

// A failed ASSERT returns from this helper alone and the calling test goes on. The nodes are
// compared with the first three variables, X, Y and Z.
void expect_nodes(const TecZone& z, const std::vector<Vec3>& nodes) {
  ASSERT_EQ(z.values.size() >= 3, true);
  ASSERT_EQ(z.values[0].size(), nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k)
    for (int c = 0; c < 3; ++c)
      ASSERT_TRUE(test::Approx(z.values[c][k], nodes[k][c], 1e-13, 1e-14)) << k << "," << c;
}

void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(test::Approx(got[k], want[k], 1e-13, 1e-14)) << k;
}

TEST_F(WriteTecplot, BodyZonesHoldCornerNodesAndPanelValues) {
  struct Row {
    const char* name;
    int nChord, nSpan;
    bool isBL;
  };
  const Row rows[] = {{"one panel", 1, 1, false}, {"two by one", 2, 1, true}, {"ten by four", 10, 4, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    make_bodies({{r.nChord, r.nSpan}});
    cfg.isBL = r.isBL;
    state.simTime = 0.25;
    // All rows write the same file in the same folder. The single zone expected each time shows
    // that a step-0 call begins the file anew instead of adding to it.
    WRITETECPLOT(0, 0);
    const auto z = zones("Cp_body_0001_Tarvik.dat");
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].I, r.nChord + 1);
    EXPECT_EQ(z[0].J, r.nSpan + 1);
    // Tecplot counts variables from 1, so 4 to 13 are the ten cell-centred ones after X, Y and Z.
    // The vectors here count from 0, which puts variable 10, D1 or tauViscX, at index 9.
    EXPECT_EQ(z[0].cellFirst, 4);
    EXPECT_EQ(z[0].cellLast, 13);
    EXPECT_EQ(z[0].variables.size(), 13u);
    EXPECT_EQ(z[0].variables[9], r.isBL ? "tauViscX" : "D1");
    expect_nodes(z[0], test::expected_body_nodes(r.nChord, r.nSpan, 10.0));
    std::vector<double> cp, vy, last;
    // Panel k carries Cp = -k/100 and Vy = -2k, so panel 3 gives -0.03 and -6. Values that change
    // from panel to panel reveal a wrong order as well as a wrong variable.
    for (int k = 1; k <= r.nChord * r.nSpan; ++k) {
      cp.push_back(-k / 100.0);
      vy.push_back(-2.0 * k);
      last.push_back(r.isBL ? -k : 30.0 * k);  // VBL, or D4 = tauViscZ's copy
    }
    expect_values(z[0].values[3], cp);
    expect_values(z[0].values[5], vy);
    expect_values(z[0].values[12], last);
  }
}

TEST_F(WriteTecplot, HeaderLinesFollowTheNumberLayouts) {
  // Seven bodies bring the number 7 into the header lines, and the 10 by 4 panels of the last one
  // give I = 11 and J = 5 with their padding.
  make_bodies({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {10, 4}});
  state.simTime = 0.25;
  WRITETECPLOT(0, 0);
  const std::string text = test::read_file(dir / "Cp_body_0007_Tarvik.dat");
  const std::vector<std::string> head = {
      "TITLE = \"Solutions on the body  7\"",
      " VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet,D1,D2,D3,D4",
      "ZONE T=\"body     7 time       0.2500000 s\"",
      "STRANDID=     7 SOLUTIONTIME=      0.2500000",
      "I=    11,J=     5, K=1",
      " DATAPACKING=BLOCK",
      " VARLOCATION=([4-13]=CELLCENTERED)",
      "DT=(SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE)"};
  std::stringstream ss(text);
  std::string line;
  for (const auto& h : head) {
    std::getline(ss, line);
    EXPECT_EQ(line, h);
  }
  // Thirteen times SINGLE is 78 characters, with 12 blanks between them and 5 for the opening and
  // closing parts: 95.
  EXPECT_EQ(head.back().size(), 95u);
  // 55 node values: 18 lines of three and one of one; 40 cell values: 13 and 1.
  const auto z = zones("Cp_body_0007_Tarvik.dat");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].values[0].size(), 55u);
  EXPECT_EQ(z[0].values[3].size(), 40u);
  // ss already stands behind the eight header lines, so the loop counts data lines alone. The sum
  // is 57 + 140 = 197, and one blank line too many would change it.
  int lines = 0;
  while (std::getline(ss, line)) ++lines;
  EXPECT_EQ(lines, 3 * 19 + 10 * 14);
}

TEST_F(WriteTecplot, RegularFilesGrowAndLastFilesAreWrittenOnce) {
  make_bodies({{4, 3}});
  cfg.save2D = 1;
  sys.bodies(1).isLifting = 1;
  // There are no wake rows yet at step 0, so the wake file is created but stays at 0 bytes.
  WRITETECPLOT(0, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "Wake_body_0001_Tarvik.dat"));
  EXPECT_EQ(std::filesystem::file_size(dir / "Wake_body_0001_Tarvik.dat"), 0u);
  test::fill_test_wake(sys.bodies(1), 2, 0.0);
  state.simTime = 0.5;
  WRITETECPLOT(5, 1);
  // Step 12 is the last step and not a regular save, so this file has to stay byte for byte as
  // step 5 left it.
  const auto before = test::read_file(dir / "Cp_body_0001_Tarvik.dat");
  state.simTime = 1.2;
  WRITETECPLOT(12, 1);
  EXPECT_EQ(test::read_file(dir / "Cp_body_0001_Tarvik.dat"), before);

  struct Row {
    const char* file;
    std::size_t zones;
  };
  // The regular body files have two zones, from steps 0 and 5, and the regular wake file has one,
  // from step 5.
  const Row rows[] = {{"Cp_body_0001_Tarvik.dat", 2},         {"Cp_body_0001_Tarvik_2D.dat", 2},
                      {"Wake_body_0001_Tarvik.dat", 1},       {"Cp_body_0001_last_Tarvik.dat", 1},
                      {"Cp_body_0001_last_Tarvik_2D.dat", 1}, {"Wake_body_0001_last_Tarvik.dat", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    EXPECT_EQ(zones(r.file).size(), r.zones);
  }
  const auto last = zones("Cp_body_0001_last_Tarvik.dat");
  EXPECT_DOUBLE_EQ(last[0].solutionTime, 1.2);
  EXPECT_EQ(zones("Cp_body_0001_Tarvik.dat")[1].solutionTime, 0.5);

  // Midspan strip 3 of nSpan 3... strip m = nSpan/2 + 1 = 2; centres as nodes, all nodal.
  const auto mid = zones("Cp_body_0001_Tarvik_2D.dat")[0];
  EXPECT_EQ(mid.title, "Pressure coefficient Cp on boddy  1at midspan");
  EXPECT_FALSE(mid.hasLocation);
  EXPECT_EQ(mid.I, 4);
  EXPECT_EQ(mid.J, 1);
  ASSERT_EQ(mid.values.size(), 9u);
  for (int i = 1; i <= 4; ++i) {
    // Panels run along the chord first, so strip 2 of a body with 4 chordwise panels is panels 5
    // to 8.
    const Panel& p = sys.bodies(1).panels(4 + i);
    EXPECT_TRUE(test::Approx(mid.values[0][i - 1], p.centre[0], 1e-13));
    EXPECT_TRUE(test::Approx(mid.values[3][i - 1], p.Cp, 1e-13));
  }

  const auto wake = zones("Wake_body_0001_last_Tarvik.dat")[0];
  EXPECT_EQ(wake.title, "Wake of body 1");
  EXPECT_EQ(wake.I, 4);
  EXPECT_EQ(wake.J, 3);
  EXPECT_EQ(wake.cellLast, 5);
  expect_nodes(wake, test::expected_wake_nodes(3, 2, 0.0));
  // Wake panel k has the doublet (16 + k)/16, and isBox is 1 for odd k; 3 panels across and 2 rows
  // make six.
  expect_values(wake.values[3], {17 / 16.0, 18 / 16.0, 19 / 16.0, 20 / 16.0, 21 / 16.0, 22 / 16.0});
  expect_values(wake.values[4], {1, 0, 1, 0, 1, 0});
}

TEST_F(WriteTecplot, MidspanStripFollowsTheStripCount) {
  // The strip is nSpan / 2 + 1 in integer division, so 4 and 5 both give 3.
  const std::pair<int, int> rows[] = {{1, 1}, {4, 3}, {5, 3}};  // nSpan, midspan strip
  for (const auto& [nSpan, strip] : rows) {
    SCOPED_TRACE(nSpan);
    make_bodies({{2, nSpan}});
    cfg.save2D = 1;
    WRITETECPLOT(0, 0);
    const auto mid = zones("Cp_body_0001_Tarvik_2D.dat")[0];
    // With 2 panels along the chord, strip 3 holds panels 5 and 6, so Cp is -0.05 and -0.06.
    expect_values(mid.values[3], {-(2.0 * strip - 1) / 100.0, -(2.0 * strip) / 100.0});
  }
}

TEST_F(WriteTecplot, WakeWithoutRowsWritesNoZone) {
  // A lifting body beside a body that sheds nothing, and a stop before the first row.
  make_bodies({{2, 2}, {2, 3}});
  sys.bodies(1).isLifting = 1;
  test::fill_test_wake(sys.bodies(1), 1, 0.0);
  WRITETECPLOT(0, 0);
  WRITETECPLOT(12, 2);
  EXPECT_EQ(zones("Wake_body_0001_last_Tarvik.dat").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir / "Wake_body_0002_last_Tarvik.dat"));
  EXPECT_EQ(std::filesystem::file_size(dir / "Wake_body_0002_last_Tarvik.dat"), 0u);
  // The wake is emptied by hand, and nSteps = 1 turns step 1 into the last step. The _last_ file
  // held one zone from step 12, so its 0 bytes afterwards also show that a last call replaces the
  // file.
  sys.bodies(1).nWakeRows = 0;
  sys.bodies(1).nWakePanels = 0;
  cfg.nSteps = 1;
  WRITETECPLOT(1, 2);
  EXPECT_EQ(std::filesystem::file_size(dir / "Wake_body_0001_last_Tarvik.dat"), 0u);
}

TEST_F(WriteTecplot, FreeSurfaceGridAndMidspanRow) {
  struct Row {
    int nx, ny, midRow;
  };
  const Row rows[] = {{3, 2, 2}, {4, 5, 3}, {2, 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ny);
    make_bodies({{1, 1}}, 1, r.nx, r.ny);
    cfg.save2D = 1;
    WRITETECPLOT(0, 0);
    const auto fs = zones("free_surface_Tarvik.dat");
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0].I, r.ny + 1);
    EXPECT_EQ(fs[0].J, r.nx + 1);
    EXPECT_EQ(fs[0].strand, 2);
    EXPECT_EQ(fs[0].cellLast, 10);
    EXPECT_EQ(fs[0].zoneTitle, " free surface time       0.0000000 s");
    expect_nodes(fs[0], test::expected_grid_nodes(r.nx, r.ny, -2.0, 0.75));
    std::vector<double> eta, cfl;
    for (int k = 1; k <= r.nx * r.ny; ++k) {
      eta.push_back(k / 1000.0);
      cfl.push_back(k / 10.0);
    }
    expect_values(fs[0].values[3], eta);
    expect_values(fs[0].values[6], cfl);

    // The midspan row: nx values per variable, all nodal, no location record.
    const auto mid = zones("free_surface_Tarvik_2D.dat");
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0].title, "Free Surface at midspan");
    EXPECT_FALSE(mid[0].hasLocation);
    EXPECT_EQ(mid[0].I, r.nx);
    EXPECT_EQ(mid[0].J, 1);
    ASSERT_EQ(mid[0].values.size(), 9u);
    std::vector<double> x, sigma;
    for (int i = 0; i < r.nx; ++i) {
      // Centres lie half a spacing inside the edge: the first is -2 + 0.75 * 0.5 = -1.625.
      x.push_back(-2.0 + 0.75 * (i + 0.5));
      // Panels are numbered along ny first, so the midspan panel of column i is i * ny + midRow:
      // 2, 4 and 6 for the 3 by 2 grid, with sigma -2, -4 and -6.
      sigma.push_back(-(i * r.ny + r.midRow));
    }
    expect_values(mid[0].values[0], x);
    expect_values(mid[0].values[5], sigma);
  }
}

TEST_F(WriteTecplot, NoFreeSurfaceOrMidspanFileUnlessAsked) {
  make_bodies({{2, 2}});
  cfg.save2D = 0;
  WRITETECPLOT(0, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "Cp_body_0001_Tarvik_2D.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "free_surface_Tarvik.dat"));
  cfg.save2D = 1;
  // save2D alone must not produce the free-surface strip: make_bodies left isFS at 0, so there is
  // no grid to cut.
  WRITETECPLOT(0, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "free_surface_Tarvik_2D.dat"));
}

TEST_F(WriteTecplot, UnwritableFileIsAnErrorStop) {
  make_bodies({{2, 2}});
  std::filesystem::create_directory(dir / "Cp_body_0001_Tarvik.dat");  // a folder where the file should go
  testing::internal::CaptureStdout();
  try {
    WRITETECPLOT(0, 0);
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 10);
    EXPECT_NE(s.message.find("Cp_body_0001_Tarvik.dat"), std::string::npos);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
}

}  // namespace
}  // namespace tarvik

// Tecplot files of the double-body solution: the first probe step starts the
// regular files, later probes append, the last step writes the "_last_"
// files; the columns carry the double-body values; a copy without a wake row
// leaves its wake file empty.
#include <gtest/gtest.h>

#include "output/resultfixtures.hpp"
#include "output/writetecplotdb.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Two copies; the copy of body 1 lifts with a wake of three rows.
class WriteTecplotDb : public test::StateTest {
 protected:
  fs::path dir;
  void SetUp() override {
    StateTest::SetUp();
    dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";
    cfg.nSteps = 20;
    cfg.nBodies = 2;
    cfg.isFS = 2;
    sys.dbBodies.allocate(2);
    for (int k = 1; k <= 2; ++k) {
      Body& b = sys.dbBodies(k);
      test::fill_test_body(b, 2, 3, 1.0 * k);
      for (int j = 1; j <= b.nPanels; ++j) {
        Panel& p = b.panels(j);
        p.CpDB = 0.5 * j;
        p.vTotalDB = Vec3(j, 2.0 * j, 3.0 * j);
        p.muDB = -0.25 * j;
      }
    }
    Body& w = sys.dbBodies(1);
    w.isLifting = 1;
    test::fill_test_wake(w, 3, 0.0);
    for (int l = 1; l <= w.nWakePanels; ++l) {
      w.wakePanels(l).muDB = 7.0 * l;
      w.wakePanels(l).vTotalDB = Vec3(0.0, -1.0 * l, 0.0);
    }
  }
};

TEST_F(WriteTecplotDb, ZonesFilesAndColumns) {
  test::write_file(dir / "Cp_body_DB_0001_Tarvik.dat", "left by an earlier run\n");
  state.simTime = 2.5;
  WRITETECPLOTDB(5, 1);
  state.simTime = 5.0;
  WRITETECPLOTDB(10, 1);

  const auto body = test::read_tecplot(dir / "Cp_body_DB_0001_Tarvik.dat");
  ASSERT_EQ(body.size(), 2u);
  const test::TecZone& z = body[0];
  EXPECT_EQ(z.title, "Pressure coefficient Cp on the body  1");
  EXPECT_EQ(z.strand, 1);
  EXPECT_DOUBLE_EQ(z.solutionTime, 2.5);
  EXPECT_DOUBLE_EQ(body[1].solutionTime, 5.0);
  EXPECT_EQ(z.I, 3);
  EXPECT_EQ(z.J, 4);
  ASSERT_EQ(z.variables.size(), 9u);
  const std::vector<Vec3> nodes = test::expected_body_nodes(2, 3, 1.0);
  for (std::size_t n = 0; n < nodes.size(); ++n) EXPECT_NEAR(z.values[1][n], nodes[n].y(), 1e-6);
  for (int j = 1; j <= 6; ++j) {
    EXPECT_NEAR(z.values[3][j - 1], 0.5 * j, 1e-6);    // Cp = CpDB
    EXPECT_NEAR(z.values[5][j - 1], 2.0 * j, 1e-6);    // Vy of vTotalDB
    EXPECT_NEAR(z.values[8][j - 1], -0.25 * j, 1e-6);  // doublet = muDB
  }

  const auto wake = test::read_tecplot(dir / "Wake_body_DB_0001_Tarvik.dat");
  ASSERT_EQ(wake.size(), 2u);
  EXPECT_EQ(wake[0].title, "Wake of body 1");
  EXPECT_EQ(wake[0].I, 4);
  EXPECT_EQ(wake[0].J, 4);
  ASSERT_EQ(wake[0].variables.size(), 8u);
  for (int l = 1; l <= 9; ++l) {
    EXPECT_NEAR(wake[0].values[4][l - 1], -1.0 * l, 1e-6);
    EXPECT_NEAR(wake[0].values[6][l - 1], 7.0 * l, 1e-5);
    EXPECT_EQ(wake[0].values[7][l - 1], l % 2);
  }
  // The copy of a body that does not lift: an empty wake file.
  EXPECT_EQ(fs::file_size(dir / "Wake_body_DB_0002_Tarvik.dat"), 0u);
  EXPECT_EQ(test::read_tecplot(dir / "Cp_body_DB_0002_Tarvik.dat").size(), 2u);

  WRITETECPLOTDB(20, 1);
  EXPECT_EQ(test::read_tecplot(dir / "Cp_body_DB_0001_last_Tarvik.dat").size(), 1u);
  EXPECT_EQ(test::read_tecplot(dir / "Wake_body_DB_0001_last_Tarvik.dat").size(), 1u);
  EXPECT_EQ(test::read_tecplot(dir / "Cp_body_DB_0001_Tarvik.dat").size(), 2u);  // untouched
}

// A run whose only call is the last step writes the "_last_" files alone;
// without a wake row the wake file is created empty.
TEST_F(WriteTecplotDb, OnlyTheLastStep) {
  sys.dbBodies(1).nWakeRows = 0;
  sys.dbBodies(1).nWakePanels = 0;
  WRITETECPLOTDB(20, 1);
  EXPECT_FALSE(fs::exists(dir / "Cp_body_DB_0001_Tarvik.dat"));
  EXPECT_EQ(test::read_tecplot(dir / "Cp_body_DB_0002_last_Tarvik.dat").size(), 1u);
  EXPECT_EQ(fs::file_size(dir / "Wake_body_DB_0001_last_Tarvik.dat"), 0u);
}

}  // namespace
}  // namespace tarvik

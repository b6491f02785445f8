// Tecplot files of the image bodies and of the double-body output grid: file
// numbers among the images, titles and strands by index in bodies, wake zones
// only where the image has wake rows, and the grid zone's node and cell order.
#include <gtest/gtest.h>

#include "output/resultfixtures.hpp"
#include "output/writetecplotsym.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Two bodies mirrored into images 3 and 4; the image of body 1 lifts.
class WriteTecplotSym : public test::StateTest {
 protected:
  fs::path dir;
  void SetUp() override {
    StateTest::SetUp();
    dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";
    cfg.nSteps = 12;
    cfg.nBodies = 2;
    cfg.isDB = 1;
    state.firstImage = 3;
    state.lastImage = 4;
    sys.bodies.allocate(4);
    for (int b = 1; b <= 4; ++b) test::fill_test_body(sys.bodies(b), 2, 3, 1.0 * b);
    sys.bodies(1).isLifting = sys.bodies(3).isLifting = 1;
  }
};

TEST_F(WriteTecplotSym, ImageZonesAndTheirFiles) {
  WRITETECPLOTSYM(0, 0, sys.dbfsGrid);
  EXPECT_EQ(fs::file_size(dir / "Wake_body_sym_0001_Tarvik.dat"), 0u);
  EXPECT_FALSE(fs::exists(dir / "free_surface_DB_Tarvik.dat"));
  test::fill_test_wake(sys.bodies(3), 3, 0.0);
  WRITETECPLOTSYM(5, 1, sys.dbfsGrid);
  WRITETECPLOTSYM(12, 1, sys.dbfsGrid);

  const auto body = test::read_tecplot(dir / "Cp_body_sym_0002_Tarvik.dat");
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].title, "Pressure coefficient Cp on symetric of the body  4");
  EXPECT_EQ(body[0].strand, 4);
  EXPECT_EQ(body[0].variables.size(), 9u);
  EXPECT_EQ(body[0].cellLast, 9);
  const auto nodes = test::expected_body_nodes(2, 3, 4.0);
  ASSERT_EQ(body[0].values[0].size(), nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) EXPECT_DOUBLE_EQ(body[0].values[1][k], nodes[k][1]);
  EXPECT_DOUBLE_EQ(body[0].values[8][5], 6 / 8.0);  // doublet of panel 6

  const auto wake = test::read_tecplot(dir / "Wake_body_sym_0001_last_Tarvik.dat");
  ASSERT_EQ(wake.size(), 1u);
  EXPECT_EQ(wake[0].title, "Wake of symetric of the body 3");
  EXPECT_EQ(wake[0].I, 4);
  EXPECT_EQ(wake[0].J, 4);
  EXPECT_EQ(wake[0].values[0].size(), 16u);
  ASSERT_EQ(wake[0].values.size(), 7u);
  EXPECT_EQ(wake[0].values[6].size(), 9u);
  EXPECT_DOUBLE_EQ(wake[0].values[5][4], -5.0);  // Vz of wake panel 5
  EXPECT_DOUBLE_EQ(wake[0].values[6][4], 5 / 16.0 + 1.0);
  // The image of the body that does not lift has no wake rows: no zone.
  EXPECT_EQ(fs::file_size(dir / "Wake_body_sym_0002_last_Tarvik.dat"), 0u);
  EXPECT_EQ(test::read_tecplot(dir / "Wake_body_sym_0001_Tarvik.dat").size(), 1u);
}

TEST_F(WriteTecplotSym, DoubleBodyGridZone) {
  cfg.isDBFS = 1;
  test::fill_test_grid(sys.dbfsGrid, 3, 2, 4.0, -1.0);
  WRITETECPLOTSYM(0, 0, sys.dbfsGrid);
  const auto z = test::read_tecplot(dir / "free_surface_DB_Tarvik.dat");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].title, "Free Surface");
  EXPECT_EQ(z[0].strand, 3);
  EXPECT_EQ(z[0].I, 3);
  EXPECT_EQ(z[0].J, 4);
  const auto nodes = test::expected_grid_nodes(3, 2, 4.0, -1.0);
  ASSERT_EQ(z[0].values[0].size(), 12u);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    EXPECT_DOUBLE_EQ(z[0].values[0][k], nodes[k][0]);
    EXPECT_DOUBLE_EQ(z[0].values[1][k], nodes[k][1]);
  }
  // etaFS, Vx, Vy, Vz, source, doublet, one value per grid panel.
  const double want[] = {6 / 1000.0, 1.0, 6.0, -6.0, -6.0, 3.0};
  for (int v = 0; v < 6; ++v) {
    ASSERT_EQ(z[0].values[3 + v].size(), 6u);
    EXPECT_DOUBLE_EQ(z[0].values[3 + v][5], want[v]) << v;
  }
}

}  // namespace
}  // namespace tarvik

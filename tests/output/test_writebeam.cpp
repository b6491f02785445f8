// Beam-model export: the structured node numbering of a 2-strip by 3-panel
// plate, each panel's four nodes at its own corners, its pressure and shear.
#include "exportfixtures.hpp"
#include "output/writebeam.hpp"
#include "run/fortfmt.hpp"

namespace tarvik {
namespace {

class BeamTest : public test::StateTest {};

TEST_F(BeamTest, NodesAndPanelsOfAStructuredPlate) {
  const auto dir = test::scratch_workdir();
  cfg.nBodies = 2;
  sys.bodies.allocate(2);
  test::make_plate_body(1, 2, 3, 2, Vec3(0.25, -0.5, 1.5));
  test::make_plate_body(2, 1, 1, 0);
  Body& b = sys.bodies(1);
  for (int i = 1; i <= 6; ++i) b.panels(i).pres = -1250.5 * i;
  b.panels(5).tauViscX = 0.125;
  b.panels(5).tauViscZ = -3.0;
  WRITEBEAM();

  const auto N = test::file_lines(dir / "nodes_body_0001_4beam.dat");
  const auto P = test::file_lines(dir / "press_body_0001_4beam.dat");
  ASSERT_EQ(N.size(), 12u);
  ASSERT_EQ(P.size(), 6u);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(test::numbers(N[n - 1])[0], n);
  EXPECT_EQ(N[0], "1 " + ff::E(3.25, 15, 7) + " " + ff::E(-1.5, 15, 7) + " " + ff::E(1.5, 15, 7));
  EXPECT_EQ(P[3].substr(0, 11), "4 5 9 10 6 ");  // strip 2, first panel

  // Every panel's nodes, in corner order 1 to 4, sit at its corners.
  for (int k = 1; k <= 6; ++k) {
    const auto v = test::numbers(P[k - 1]);
    ASSERT_EQ(v.size(), 9u);
    for (int c = 1; c <= 4; ++c) {
      const auto node = test::numbers(N[static_cast<std::size_t>(v[c]) - 1]);
      const Vec3& corner = b.panels(k).corner(c);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(node[d + 1], corner[d], 1e-6);
    }
  }
  EXPECT_EQ(P[4], "5 6 10 11 7 " + ff::E(-6252.5, 15, 7) + " " + ff::E(0.125, 15, 7) + ff::E(0, 15, 7) +
                      ff::E(-3.0, 15, 7));
  EXPECT_EQ(P[0].substr(P[0].size() - 45), "  0.0000000E+00  0.0000000E+00  0.0000000E+00");

  EXPECT_EQ(test::file_lines(dir / "nodes_body_0002_4beam.dat").size(), 4u);
  EXPECT_EQ(test::file_lines(dir / "press_body_0002_4beam.dat"),
            std::vector<std::string>{"1 1 3 4 2 " + ff::E(0, 15, 7) + " " + ff::E(0, 15, 7) +
                                     ff::E(0, 15, 7) + ff::E(0, 15, 7)});
}

}  // namespace
}  // namespace tarvik

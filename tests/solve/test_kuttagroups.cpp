// Strips joined into groups of one wake doublet where they are narrower than
// their trailing-edge panels are long: which strips join, the weights of the
// mean condition, the ties of the doublets, and the system they make.
#include <gtest/gtest.h>

#include <vector>

#include "liftfixtures.hpp"
#include "run/state.hpp"
#include "solve/kuttagroups.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

using KuttaGroupsTest = test::OneBodyTest;

// Trailing-edge panels 0.1 long; strips of 0.02, 0.03, 0.06 and 0.3 at one
// end, 0.15 at the other: strips 1 to 3 (0.11 wide) make one group, the
// others stand alone.
TEST_F(KuttaGroupsTest, NarrowEndStripsJoinUntilAsWideAsTheirPanels) {
  const std::vector<double> ys{0, 0.02, 0.05, 0.11, 0.41, 0.85, 1.0};
  test::lifting_body(1, test::flat_wing_mesh({1, 0.9, 0.6, 0}, {0, 0.4, 0.9, 1}, ys), {1, 0, 0});
  cfg.vInf = {2, 0, 0};
  KuttaGroups g;
  g.build();
  EXPECT_FALSE(g.trivial());
  const double w[] = {0.02 / 0.11, 0.03 / 0.11, 0.06 / 0.11, 1, 1, 1};
  for (int q = 0; q < 6; ++q) {
    EXPECT_EQ(g.first(q), q < 3 ? 0 : q) << q;
    EXPECT_TRUE(Approx(g.weight(q), w[q], 1e-12)) << q;
  }
  EXPECT_EQ(g.ties().rows(), 2);
  EXPECT_TRUE(Approx(g.tie_scale(1), 2.0 * 2.0 / 0.1, 1e-12));

  // The mean condition at the first strip of the group, 0 at the others; the
  // ties vanish where each wake doublet exceeds its strip's jump by the same.
  const std::vector<double> R{1, 2, 3, 4, 5, 6};
  std::vector<double> out(6);
  g.average(R.data(), out.data());
  EXPECT_TRUE(Approx(out[0], w[0] + 2 * w[1] + 3 * w[2], 1e-12));
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 4.0);
  const Body& b = sys.bodies(1);
  std::vector<double> x(b.nPanels), gamma(6);
  for (int i = 1; i <= b.nPanels; ++i) x[i - 1] = b.panels(i).normal.z() > 0 ? 0.3 * i : 0.0;
  // The jump at the edge: the upper doublets (the lower are 0) extrapolated
  // by the parabola through the centres 0.05, 0.25 and 0.7 from the edge.
  const double c = 0.05, bb = 0.2, a = 0.45;
  const double e0 = (c + bb) * (c + bb + a) / (bb * (a + bb)), e1 = -c * (c + bb + a) / (a * bb),
               e2 = c * (c + bb) / (a * (a + bb));
  for (int j = 1; j <= 6; ++j) {
    const int F = b.teFirst(j);
    gamma[j - 1] = e0 * x[F - 1] + e1 * x[F] + e2 * x[F + 1] + 0.7;
  }
  g.residual(R.data(), x.data(), gamma.data(), out.data());
  EXPECT_TRUE(Approx(out[1], 0.0, 1e-12));
  EXPECT_TRUE(Approx(out[2], 0.0, 1e-12));
  gamma[2] += 0.01;
  g.residual(R.data(), x.data(), gamma.data(), out.data());
  EXPECT_TRUE(Approx(out[2], 0.01 * g.tie_scale(2), 1e-9));
}

// Strips at least as wide as their trailing-edge panels: no group, and the
// conditions pass unchanged.
TEST_F(KuttaGroupsTest, WideStripsStandAlone) {
  test::lifting_body(1, test::flat_wing_mesh({1, 0.9, 0.6, 0}, {0, 0.4, 0.9, 1}, {0, 0.1, 0.5, 1.0}),
                     {1, 0, 0});
  KuttaGroups g;
  g.build();
  EXPECT_TRUE(g.trivial());
  const std::vector<double> R{1.5, -2, 3};
  std::vector<double> out(3);
  g.average(R.data(), out.data());
  EXPECT_EQ(out, R);
}

}  // namespace
}  // namespace tarvik

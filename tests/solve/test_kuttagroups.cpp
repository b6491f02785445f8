// Strips joined into groups of one wake doublet where they are narrower than
// their trailing-edge panels are long: which strips join, the weights of the
// mean condition, the one doublet of a group, and the system they make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "liftfixtures.hpp"
#include "output/resultfixtures.hpp"
#include "run/flowcase.hpp"
#include "run/state.hpp"
#include "solve/kuttagroups.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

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
  EXPECT_TRUE(Approx(g.tie_scale(1), 2.0 * 2.0 / 0.1, 1e-12));
  EXPECT_EQ(g.tie_scale(0), 0.0);
  EXPECT_EQ(g.tie_scale(3), 0.0);

  // The mean condition at the first strip of the group, 0 at the others; the
  // ties vanish where the strips of a group shed one doublet.
  const std::vector<double> R{1, 2, 3, 4, 5, 6};
  std::vector<double> out(6);
  g.average(R.data(), out.data());
  EXPECT_TRUE(Approx(out[0], w[0] + 2 * w[1] + 3 * w[2], 1e-12));
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 4.0);
  std::vector<double> gamma{0.7, 0.7, 0.7, 0.2, 0.3, 0.1};
  g.residual(R.data(), gamma.data(), out.data());
  EXPECT_TRUE(Approx(out[0], w[0] + 2 * w[1] + 3 * w[2], 1e-12));
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[4], 5.0);
  gamma[2] += 0.01;
  g.residual(R.data(), gamma.data(), out.data());
  EXPECT_TRUE(Approx(out[2], 0.01 * g.tie_scale(2), 1e-9));

  // The system of the Kutta unknowns: the mean rows of the group, and the
  // ties, whose solution sheds one doublet from the whole group.
  DArray M(6, 6);
  std::vector<double> r(6);
  for (int q = 1; q <= 6; ++q) {
    r[q - 1] = q;
    for (int l = 1; l <= 6; ++l) M(q, l) = (q == l ? 3.0 : 0.0) + 0.1 * q / l;
  }
  g.average_system(M, r.data());
  for (int l = 1; l <= 6; ++l) {
    double mean = 0.0;
    for (int q = 1; q <= 3; ++q) mean += w[q - 1] * ((q == l ? 3.0 : 0.0) + 0.1 * q / l);
    EXPECT_TRUE(Approx(M(1, l), mean, 1e-12)) << l;
    for (int q = 2; q <= 3; ++q)
      EXPECT_EQ(M(q, l), l == q ? g.tie_scale(q - 1) : (l == 1 ? -g.tie_scale(q - 1) : 0.0)) << q << l;
  }
  EXPECT_EQ(r[1], 0.0);
  EXPECT_EQ(r[2], 0.0);
  EXPECT_EQ(r[3], 4.0);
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

// A wing of aspect ratio 2 with 40 cosine strips of 20 panels: the tip
// strips are narrower than their trailing-edge panels, in groups of 3 and
// 2 strips at each end. The circulation the wing sheds rises from each tip
// towards the root; a group's strips shed one doublet, so that no group
// boundary leaves a step in it (where each strip followed its own body
// doublet's jump, strip 4 shed less than strip 3).
TEST(KuttaGroupsRun, ShedCirculationRisesFromTheTips) {
  namespace fs = std::filesystem;
  using test::box;
  const fs::path dir = test::scratch_dir();
  write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 2.0, 1.0, 40, 20, true));
  test::write_file(dir / "flow.dat", box("Name", "wing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                                         box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                                         box("Free stream velocities", "10. 0. 0.") +
                                         box("Fluid density", "1025.") + box("Number of time steps", "6") +
                                         box("Time step value", "0.025"));
  std::string out;
  ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
  const auto zones = test::read_tecplot(dir / "Wake_body_0001_last_Tarvik.dat");
  ASSERT_EQ(zones.size(), 1u);
  const std::vector<double>& mu = zones[0].values.at(3);
  ASSERT_GE(mu.size(), 40u);
  // The newest row: strips 1 to 40.
  for (int j = 1; j < 20; ++j) {
    EXPECT_LE(mu[j - 1], mu[j] + 1e-12) << "strip " << j;
    EXPECT_LE(mu[40 - j], mu[40 - j - 1] + 1e-12) << "strip " << 41 - j;
  }
  EXPECT_EQ(mu[0], mu[2]);
  EXPECT_NE(mu[2], mu[3]);
  EXPECT_EQ(mu[3], mu[4]);
  EXPECT_EQ(mu[37], mu[39]);
  EXPECT_GT(mu[0], 0.0);
}

}  // namespace
}  // namespace tarvik

// Kutta rows extrapolated to the trailing edge, on flat two-sided wings:
// parabola weights on an equal spacing, exactness for a doublet linear along
// the strip (swept and unevenly spaced strips), strips short enough for the
// two side stencils to share panels, and the constant terms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "liftfixtures.hpp"
#include "solve/kuttaext.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

using KuttaExt = test::OneBodyTest;

// Contour position (distance from the upper trailing edge along the strip) of
// each panel centre of strip j, for an unswept or swept parallelogram strip.
std::vector<double> centre_positions(const std::vector<double>& up, const std::vector<double>& lo) {
  std::vector<double> c{0.0};
  for (std::size_t i = 1; i < up.size(); ++i) c.push_back(c.back() + std::fabs(up[i] - up[i - 1]));
  for (std::size_t i = 1; i < lo.size(); ++i) c.push_back(c.back() + std::fabs(lo[i] - lo[i - 1]));
  std::vector<double> mid;
  for (std::size_t i = 1; i < c.size(); ++i) mid.push_back(0.5 * (c[i - 1] + c[i]));
  return mid;
}

TEST_F(KuttaExt, EqualSpacingWeights) {
  // Panels of length 0.25: a = b = 2c = 0.25 on both sides.
  const std::vector<double> up{1, 0.75, 0.5, 0.25, 0}, lo{0, 0.25, 0.5, 0.75, 1};
  Body& b = test::lifting_body(1, test::flat_wing_mesh(up, lo, {0, 1}));
  const double h = 0.25, kt = 2.0 / cfg.dt;
  const double e[3] = {15.0 / 8, -5.0 / 4, 3.0 / 8}, gb[3] = {2, -3, 1};

  cfg.isSteady = true;
  COMPKUTTAEXT(1, 1, 1);
  DArray steady = b.kuttaMat;
  const int F = b.teFirst(1), L = b.teLast(1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // 2 u.(g w) with u = (1,0,0): w = t1 is +x on the upper side, -x on the lower.
    EXPECT_TRUE(Approx(steady(1, F + k), 2 * gb[k] / h, 1e-12));
    EXPECT_TRUE(Approx(steady(1, L - k), -2 * gb[k] / h, 1e-12));
  }
  EXPECT_EQ(steady(1, F + 3), 0.0);
  EXPECT_EQ(steady(1, L - 3), 0.0);
  EXPECT_EQ(b.kuttaRHS(1), 0.0);

  cfg.isSteady = false;
  COMPKUTTAEXT(1, 1, 1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(Approx(b.kuttaMat(1, F + k) - steady(1, F + k), kt * e[k], 1e-12));
    EXPECT_TRUE(Approx(b.kuttaMat(1, L - k) - steady(1, L - k), -kt * e[k], 1e-12));
  }
}

// Row times a doublet linear in the contour position s, mu = alpha + beta s,
// constant along the trailing edge: on each side the extrapolation is exact,
// so the row gives 2 uF.grad mu(F) - 2 uL.grad mu(L) + kt (mu_TE,F - mu_TE,L),
// with grad mu = beta (-1, tanSweep, 0) above and beta (1, -tanSweep, 0) below.
// Strips of three to five panels make the two side stencils share panels.
struct LinearCase {
  const char* name;
  std::vector<double> up, lo;
  double tanSweep;
};

TEST_F(KuttaExt, LinearDoubletAlongTheStripIsExact) {
  const LinearCase cases[] = {
      {"uneven, six panels", {1, 0.93, 0.8, 0}, {0, 0.5, 0.85, 1}, 0.0},
      {"uneven, swept", {1, 0.95, 0.85, 0.6, 0}, {0, 0.3, 0.7, 0.9, 1}, 0.5},
      {"three panels", {1, 0.7, 0}, {0, 1}, 0.0},
      {"four panels", {1, 0.6, 0}, {0, 0.4, 1}, 0.3},
      {"five panels", {1, 0.8, 0.3, 0}, {0, 0.5, 1}, 0.0},
  };
  const double alpha = 0.7, beta = -1.3, kt = 2.0 / cfg.dt;
  const Vec3 u{1.0, 0.3, 0.2};
  for (const LinearCase& c : cases) {
    SCOPED_TRACE(c.name);
    Body& b = test::lifting_body(1, test::flat_wing_mesh(c.up, c.lo, {0, 0.4, 1.0}, c.tanSweep), u);
    const std::vector<double> s = centre_positions(c.up, c.lo);
    const double S = std::fabs(c.up.front() - c.up.back()) + std::fabs(c.lo.back() - c.lo.front());
    const Vec3 gradF = beta * Vec3(-1, c.tanSweep, 0), gradL = beta * Vec3(1, -c.tanSweep, 0);
    for (bool steady : {true, false}) {
      cfg.isSteady = steady;
      COMPKUTTAEXT(1, 2, 3);
      for (int j = 1; j <= b.nSpan; ++j) {
        // The same contour positions on every strip.
        auto linear = [&](const Panel&, int i) { return alpha + beta * s[(i - 1) % b.nChord]; };
        auto constant = [](const Panel&, int) { return 2.5; };
        double want = 2 * VECDOT(u, gradF) - 2 * VECDOT(u, gradL);
        if (!steady) want += kt * (alpha - (alpha + beta * S));
        EXPECT_TRUE(Approx(test::row_times(b, j, linear), want, 1e-10))
            << "strip " << j << " steady " << steady;
        EXPECT_TRUE(Approx(test::row_times(b, j, constant), 0.0, 1e-10)) << "strip " << j;
        EXPECT_EQ(b.kuttaRHS(j), 0.0);  // equal known velocities, no history
      }
    }
  }
}

// Constant terms: |uL|^2 - |uF|^2 plus, outside steady runs, kt times the
// extrapolated old doublets of the first side minus those of the last side;
// kuttaRHSDB takes muDBOld1 and is written only for isFS 2 and 3.
TEST_F(KuttaExt, ConstantTerms) {
  struct Case {
    const char* name;
    bool steady;
    int isFS;
  } cases[] = {{"steady", true, 0},
               {"unsteady", false, 0},
               {"unsteady, isFS 2", false, 2},
               {"steady, isFS 3", true, 3},
               {"unsteady, isFS 1", false, 1}};
  const std::vector<double> up{1, 0.9, 0.7, 0.3, 0}, lo{0, 0.2, 0.6, 0.85, 1};
  const std::vector<double> s = centre_positions(up, lo);
  const double S = 2.0, kt = 2.0 / cfg.dt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.isSteady = c.steady;
    cfg.isFS = c.isFS;
    Body& b = test::lifting_body(1, test::flat_wing_mesh(up, lo, {0, 1}));
    b.panels(b.teFirst(1)).sigma = 0.5;  // uF = (1, 0, 0.5)
    for (int i = 1; i <= b.nPanels; ++i) {
      b.panels(i).muOld1 = 0.4 + 0.9 * s[i - 1];
      b.panels(i).muDBOld1 = -0.2 + 2.0 * s[i - 1];
    }
    b.kuttaRHSDB.fill(-99.0);
    COMPKUTTAEXT(1, 1, 1);
    const double base = 1.0 - 1.25;
    const double want = c.steady ? base : base + kt * (0.4 - (0.4 + 0.9 * S));
    const double wantDB = c.steady ? base : base + kt * (-0.2 - (-0.2 + 2.0 * S));
    EXPECT_TRUE(Approx(b.kuttaRHS(1), want, 1e-10));
    if (c.isFS == 2 || c.isFS == 3)
      EXPECT_TRUE(Approx(b.kuttaRHSDB(1), wantDB, 1e-10));
    else
      EXPECT_EQ(b.kuttaRHSDB(1), -99.0);
  }
}

// The uncalled form reads the step in place of isSteady: step 1 has neither
// unsteady coefficients nor the last side's history, the first side's
// history is always there.
TEST_F(KuttaExt, AlternativeFormFollowsTheStep) {
  const std::vector<double> up{1, 0.75, 0.5, 0.25, 0}, lo{0, 0.25, 0.5, 0.75, 1};
  const std::vector<double> s = centre_positions(up, lo);
  const double kt = 2.0 / cfg.dt;
  Body& b = test::lifting_body(1, test::flat_wing_mesh(up, lo, {0, 1}));
  for (int i = 1; i <= b.nPanels; ++i) b.panels(i).muOld1 = 1.0 + s[i - 1];
  cfg.isSteady = true;
  COMPKUTTAEXT(1, 1, 1);
  const DArray steadyMat = b.kuttaMat;
  cfg.isSteady = false;
  COMPKUTTAEXT(1, 1, 1);
  const DArray unsteadyMat = b.kuttaMat;
  const double first = kt * 1.0, last = -kt * (1.0 + 2.0);

  struct Case {
    int it;
    bool steady;
    const DArray* mat;
    double rhs;
  } cases[] = {{1, false, &steadyMat, first},
               {1, true, &steadyMat, first},
               {2, false, &unsteadyMat, first + last},
               {2, true, &unsteadyMat, first + last}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.it) + (c.steady ? " steady" : " unsteady"));
    cfg.isSteady = c.steady;
    COMPKUTTAEXT2(1, 1, c.it);
    for (int i = 1; i <= b.nPanels; ++i) EXPECT_TRUE(Approx(b.kuttaMat(1, i), (*c.mat)(1, i), 1e-12));
    EXPECT_TRUE(Approx(b.kuttaRHS(1), c.rhs, 1e-10));
  }
}

}  // namespace
}  // namespace tarvik

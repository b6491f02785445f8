// Schur-complement resolution on small systems: a manufactured linear system
// over lifting and non-lifting bodies with their images, a scalar Kutta
// condition with a quadratic term that converges, diverges or starts from a
// not-a-number, a first residual of zero, and the rows of the residual file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/factorlu.hpp"
#include "solve/nlfixture.hpp"
#include "solve/solveschur.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

class SolveSchur : public test::NonlinSystem {
 protected:
  // Runs the resolution quietly; returns the screen output and whether it stopped.
  std::string solve(int it, bool* stopped = nullptr, std::string* stopText = nullptr) {
    testing::internal::CaptureStdout();
    DArray A = sys.globMat;
    LUFactors lu;
    factor_lu(A, lu);
    bool s = false;
    try {
      SOLVESCHUR(state.N, state.Nb, state.Nw, lu, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs,
                 sys.globKuttaRHS, it);
    } catch (const RunStop& e) {
      s = true;
      if (stopText) *stopText = e.message;
    }
    if (stopped) *stopped = s;
    return testing::internal::GetCapturedStdout();
  }
};

// b = A x* + W g* and k = K x* with the doublet gradients zero: one iteration
// recovers x* on every body (the non-lifting one included) and g* on the
// newest wake rows, and mirrors them onto the image bodies.
TEST_F(SolveSchur, ManufacturedLinearSystem) {
  struct Case {
    const char* name;
    int isDB, isAntiSym;
  } cases[] = {{"no images", 0, 0}, {"symmetric images", 1, 0}, {"antisymmetric images", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    SetUp();
    std::vector<double> xs, gs;
    manufactured_system(c.isDB, c.isAntiSym, xs, gs);
    const std::string out = solve(1);
    EXPECT_NE(out.find("Compute Schur complement of the system"), std::string::npos);
    EXPECT_NE(out.find("  iteration 1"), std::string::npos);
    EXPECT_EQ(out.find("  iteration 2"), std::string::npos);

    expect_manufactured_solution(xs, gs, 1e-12);
    EXPECT_EQ(residual_rows().size(), 1u);
  }
}

// mu3 = k + g^2 mu3^2 with g^2 = 0.1, k = 1: the Picard iteration contracts
// to the fixed point (1 - sqrt(0.6)) / 0.2; the iterations stop once the
// Kutta residual has fallen below nlTol times the first one, the rows being
// numbered across the steps of the run.
TEST_F(SolveSchur, IteratesTheQuadraticKuttaTermToItsFixedPoint) {
  Body& b = scalar_problem(std::sqrt(0.1), 1.0);
  cfg.nlTol = 1e-3;
  const std::string out = solve(1);
  const double fixed = (1.0 - std::sqrt(0.6)) / 0.2;
  EXPECT_TRUE(Approx(b.panels(3).mu, fixed, 1e-3));
  const auto rows = residual_rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_LE(rows.back().second, 1e-3 * rows.front().second);
  EXPECT_GT(rows[rows.size() - 2].second, 1e-3 * rows.front().second);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].first, static_cast<int>(i) + 1);
  EXPECT_NE(out.find("L2 norm of residual for Kutta" + ff::D(rows.front().second, 10, 3)), std::string::npos);
  EXPECT_NE(out.find("L2 norm of residual for principal system"), std::string::npos);
  EXPECT_EQ(state.nlIter, static_cast<int>(rows.size()));

  // The next step starts from the converged doublets and goes on numbering.
  const int before = state.nlIter;
  solve(2);
  const auto more = residual_rows();
  ASSERT_GT(more.size(), rows.size());
  EXPECT_EQ(more[rows.size()].first, before + 1);
  EXPECT_EQ(more.back().first, state.nlIter);
}

// mu3 = 1 + mu3^2 has no root: no residual falls below 0.75 (at mu3 = 1/2)
// and Newton's line search stalls. After "NL max. iter" iterations the log
// names the strip, which keeps the linear condition mu3 = 1 from then on:
// the step is solved again from its start, every row written, and ends
// converged with no warning; the next step keeps the strip linear without a
// word. A wake doublet that is not a number writes its row, then stops.
TEST_F(SolveSchur, NoRootKeepsTheLinearConditionForTheRestOfTheRun) {
  Body& b = scalar_problem(1.0, 1.0);
  bool stopped = false;
  std::string out = solve(1, &stopped);
  ASSERT_FALSE(stopped) << out;
  const std::string said =
      "Step 1: the Kutta condition finds no equal trailing-edge pressures at strips 1 of body 1 (they differ "
      "by up "
      "to";
  EXPECT_NE(out.find(said), std::string::npos) << out;
  EXPECT_NE(
      out.find("these strips keep its linear part for the rest of the run, and the step is solved again."),
      std::string::npos);
  EXPECT_EQ(out.find("Warning ! Step 1 ended"), std::string::npos);
  EXPECT_EQ(out.find("Error !"), std::string::npos);
  EXPECT_TRUE(Approx(b.panels(3).mu, 1.0, 1e-9)) << b.panels(3).mu;
  const auto rows = residual_rows();
  ASSERT_GT(rows.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_GT(rows[k].second, 0.75 - 1e-9) << "row " << k + 1;
  EXPECT_LT(rows.back().second, 1e-9);
  EXPECT_EQ(state.nlSteps, 1);
  EXPECT_EQ(state.nlShortSteps, 0);

  out = solve(2, &stopped);
  ASSERT_FALSE(stopped) << out;
  EXPECT_EQ(out.find("finds no equal"), std::string::npos) << out;
  EXPECT_TRUE(Approx(b.panels(3).mu, 1.0, 1e-9));
  EXPECT_LE(residual_rows().size() - rows.size(), 2u);
}

TEST_F(SolveSchur, NotANumberStops) {
  Body& b = scalar_problem(1.0, 1.0);
  b.wakePanels(1).mu = std::numeric_limits<double>::quiet_NaN();
  bool stopped = false;
  std::string text;
  const std::string out = solve(1, &stopped, &text);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(text.substr(0, 22), "NaN found in residuals");
  const auto rows = residual_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::isnan(rows[0].second));
  EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
}

// A Kutta condition met exactly by the first iterate: the reference residual
// is 0, the ratio 0, and the step ends after one iteration without a stop.
TEST_F(SolveSchur, ZeroFirstResidual) {
  Body& b = scalar_problem(0.0, 0.0);
  cfg.nlMaxIter = 10;
  bool stopped = true;
  solve(1, &stopped);
  EXPECT_FALSE(stopped);
  const auto rows = residual_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, 0.0);
  EXPECT_EQ(b.panels(3).mu, 0.0);
}

}  // namespace
}  // namespace tarvik

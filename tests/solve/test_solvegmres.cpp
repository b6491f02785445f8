// GMRES driver: restart length and iteration limit from the configuration,
// the start and end messages, the warning line on non-convergence, one
// complete history per solve in the unit-20 file, and the older form.
#include <gtest/gtest.h>

#include <cmath>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/gmresrc.hpp"
#include "solve/solvegmres.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class SolveGmres : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    const auto dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";
    history_ = dir / "fort.20";
    gmres_assign_unit(20, history_.string());
  }
  void TearDown() override {
    gmres_close_units();
    test::StateTest::TearDown();
  }
  std::string history() {
    gmres_close_units();
    return std::filesystem::exists(history_) ? test::read_file(history_) : std::string();
  }
  // Solves and returns the screen output.
  std::string solve(const DArray& A, const DArray& b, DArray& x) {
    testing::internal::CaptureStdout();
    SOLVEGMRES(static_cast<int>(b.size()), A, b, x);
    return testing::internal::GetCapturedStdout();
  }
  std::filesystem::path history_;
};

// Diagonal matrix whose diagonal takes `distinct` values 1, 2, ...: GMRES is
// exact after `distinct` steps.
DArray few_eigenvalues(int n, int distinct) {
  DArray A(n, n);
  for (int i = 1; i <= n; ++i) A(i, i) = 1.0 + (i - 1) % distinct;
  return A;
}

DArray ones(int n) {
  DArray v(n);
  v.fill(1.0);
  return v;
}

std::string padded(const std::string& s) { return msg_line(s) + "\n"; }

int count(const std::string& text, const std::string& what) {
  int k = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

TEST_F(SolveGmres, RestartLengthAndLimitFollowTheConfiguration) {
  struct Row {
    const char* name;
    int n, gmresM, gmresN;
    int shownM, restart, limit;
  };
  const Row rows[] = {
      {"default m, small n", 40, 0, 0, 40, 40, 400},
      {"default m, large n", 1000, 0, 0, 150, 150, 1500},
      {"configured m and limit", 40, 7, 25, 7, 7, 25},
      {"m above n", 12, 30, 0, 30, 12, 300},
      {"m near 2^31: the limit 10 m saturates", 12, 2147483646, 0, 2147483646, 12, 2147483647},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    cfg.gmresM = r.gmresM;
    cfg.gmresN = r.gmresN;
    cfg.gmresTol = 1e-10;
    const DArray A = few_eigenvalues(r.n, 4);
    const DArray b = ones(r.n);
    DArray x(r.n);
    const std::string out = solve(A, b, x);
    EXPECT_EQ(out, padded("Start of GMRES(m) with m=" + ff::I(r.shownM, 5)) +
                       padded("End of GMRES (4 iterations)"));
    for (int i = 1; i <= r.n; ++i) EXPECT_NEAR(x(i), 1.0 / A(i, i), 1e-12);
    const std::string h = history();
    EXPECT_NE(h.find("\nRestart: " + ff::I(r.restart, 7) + "\n"), std::string::npos);
    EXPECT_NE(h.find("\nMaximum number of iterations: " + ff::I(r.limit, 5) + "\n"), std::string::npos);
    EXPECT_NE(h.find("\nWarnings are not displayed:\nMatrix size: " + ff::I(r.n, 7) + "\n"),
              std::string::npos);
    gmres_assign_unit(20, history_.string());
  }
  EXPECT_EQ(ff::I(40, 5), "   40");
}

TEST_F(SolveGmres, StartsFromTheCallersGuessAndZeroRightHandSideGivesZero) {
  const DArray A = few_eigenvalues(6, 3);
  DArray x(6);
  for (int i = 1; i <= 6; ++i) x(i) = 1.0 / A(i, i);
  // The guess solves the system: no iteration.
  EXPECT_EQ(solve(A, ones(6), x),
            padded("Start of GMRES(m) with m=    6") + padded("End of GMRES (0 iterations)"));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(x(i), 1.0 / A(i, i));
  DArray zero(6);
  EXPECT_EQ(solve(A, zero, x),
            padded("Start of GMRES(m) with m=    6") + padded("End of GMRES (0 iterations)"));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(x(i), 0.0);
}

TEST_F(SolveGmres, NonConvergenceLeavesOneWarningLine) {
  cfg.gmresM = 2;
  cfg.gmresN = 3;
  cfg.gmresTol = 1e-12;
  const DArray A = few_eigenvalues(8, 8);
  DArray x(8);
  const std::string out = solve(A, ones(8), x);
  // The last iterate is returned; its backward error |b - A x| / |b| is the one reported.
  double res = 0;
  for (int i = 1; i <= 8; ++i) res += std::pow(1.0 - A(i, i) * x(i), 2);
  const double be = std::sqrt(res / 8.0);
  EXPECT_LT(be, 1.0);
  EXPECT_EQ(
      out, padded("Start of GMRES(m) with m=    2") + padded("End of GMRES (3 iterations)") +
               padded("Warning ! GMRES did not converge in 3 iterations, backward error" + ff::D(be, 10, 3)));
  EXPECT_NE(history().find("info(1) = -4\n"), std::string::npos);
}

// A restart length below 1 cannot come from the flow file; if one came
// through, the solver's error would leave x as it was and the end message
// would report no iteration rather than an unset count.
TEST_F(SolveGmres, SolverErrorLeavesTheGuessAndReportsNoIteration) {
  cfg.gmresM = -1;
  const DArray A = few_eigenvalues(3, 3);
  DArray x(3);
  x.fill(0.5);
  const std::string out = solve(A, ones(3), x);
  EXPECT_EQ(out, padded("Start of GMRES(m) with m=   -1") + "\n  ERROR GMRES :\n      M < 1 \n\n" +
                     padded("End of GMRES (0 iterations)"));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(x(i), 0.5);
  EXPECT_EQ(history(), "");
}

TEST_F(SolveGmres, EverySolveAppendsOneCompleteHistory) {
  const DArray A = few_eigenvalues(10, 5);
  DArray x(10);
  solve(A, ones(10), x);
  DArray b2(10);
  for (int i = 1; i <= 10; ++i) b2(i) = i;
  x.fill(0.0);
  solve(A, b2, x);
  const std::string h = history();
  EXPECT_EQ(count(h, "CONVERGENCE HISTORY FOR GMRES"), 2);
  EXPECT_EQ(count(h, "Number of iterations (info(2)):     5\n"), 2);
  EXPECT_EQ(h.find("CONVERGENCE HISTORY FOR GMRES"), 20u);
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(x(i), i / A(i, i), 1e-12);
}

TEST_F(SolveGmres, OlderFormSolvesWithItsDiagonalPreconditionerBranchUnused) {
  const DArray A = few_eigenvalues(5, 5);
  DArray x(5);
  testing::internal::CaptureStdout();
  SOLVEGMRES2(5, A, ones(5), x, 5);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(x(i), 1.0 / A(i, i), 1e-12);
  // Its warnings go to the screen: the sizes warning of every solve.
  EXPECT_NE(out.find("\n  WARNING GMRES : \n        For M =            5  optimal value \n"),
            std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_THROW(SOLVEGMRES2(5, A, ones(5), x, 4), RunStop);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace tarvik

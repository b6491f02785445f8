// LU factors in place of an inverse: solves and products on a manufactured
// system that needs pivoting, the storage handed over by the matrix, the
// stop on a singular matrix; and the sparse Kutta rows against the dense
// products they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/factorlu.hpp"
#include "solve/kuttarows.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

class FactorLUTest : public test::StateTest {};

// A non-symmetric matrix with a small diagonal, so that partial pivoting
// interchanges rows, and a known solution x*(i) = i - 3.
constexpr int kN = 7;
DArray pivoting_matrix() {
  DArray a(kN, kN);
  for (int j = 1; j <= kN; ++j)
    for (int i = 1; i <= kN; ++i) a(i, j) = (i == j ? 1e-3 : 0.0) + std::sin(1.0 + 3.0 * i + 0.7 * j * j);
  return a;
}
double xs(int i) { return i - 3.0; }

TEST_F(FactorLUTest, SolvesAndProductsOfTheFactoredMatrix) {
  const DArray a = pivoting_matrix();
  DArray b(kN, 2);  // two right-hand sides: A x* and A (2 x*)
  for (int i = 1; i <= kN; ++i)
    for (int j = 1; j <= kN; ++j) {
      b(i, 1) += a(i, j) * xs(j);
      b(i, 2) += a(i, j) * 2.0 * xs(j);
    }
  DArray m = a;
  LUFactors f;
  testing::internal::CaptureStdout();
  factor_lu(m, f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LU factorization done\n");
  EXPECT_FALSE(m.allocated()) << "the matrix hands its storage to the factors";
  ASSERT_EQ(f.order(), kN);
  bool interchanged = false;
  for (int i = 1; i <= kN; ++i) interchanged |= f.pivots[i - 1] != i;
  EXPECT_TRUE(interchanged) << "the fixture should need pivoting";

  const DArray b0 = b;
  DArray one = b;
  solve_lu(f, one.data());  // first column only
  solve_lu(f, b.data(), 2, kN);
  for (int i = 1; i <= kN; ++i) {
    EXPECT_TRUE(Approx(one(i, 1), xs(i), 1e-9)) << i;
    EXPECT_EQ(one(i, 2), b0(i, 2)) << "second column untouched by a one-column solve";
    EXPECT_TRUE(Approx(b(i, 1), xs(i), 1e-9)) << i;
    EXPECT_TRUE(Approx(b(i, 2), 2.0 * xs(i), 1e-9)) << i;
  }

  // A v from the factors equals the product with A itself.
  std::vector<double> v(kN), Av(kN);
  for (int i = 0; i < kN; ++i) v[i] = std::cos(2.0 * i);
  apply_lu(f, v.data(), Av.data());
  for (int i = 1; i <= kN; ++i) {
    double r = 0.0;
    for (int j = 1; j <= kN; ++j) r += a(i, j) * v[j - 1];
    EXPECT_TRUE(Approx(Av[i - 1], r, 1e-13, 1e-12)) << i;
  }
}

// The block solved last is kept with the factors: the same block again gives
// the kept solution without a solve, another block is solved anew, and a new
// factorisation (another matrix of the same order) drops the kept block.
TEST_F(FactorLUTest, SolvedColumnsAreKeptUntilTheBlockOrTheFactorsChange) {
  const DArray a = pivoting_matrix();
  const auto block = [&](double s1) {  // A (s1 x*, x*^2)
    DArray W(kN, 2);
    for (int i = 1; i <= kN; ++i)
      for (int j = 1; j <= kN; ++j) {
        W(i, 1) += a(i, j) * s1 * xs(j);
        W(i, 2) += a(i, j) * xs(j) * xs(j);
      }
    return W;
  };
  const auto expect_solution = [&](const DArray& Z, double s1, double s) {  // s (s1 x*, x*^2)
    ASSERT_EQ(Z.rows(), kN);
    ASSERT_EQ(Z.cols(), 2);
    for (int i = 1; i <= kN; ++i) {
      EXPECT_TRUE(Approx(Z(i, 1), s * s1 * xs(i), 1e-9)) << i;
      EXPECT_TRUE(Approx(Z(i, 2), s * xs(i) * xs(i), 1e-9)) << i;
    }
  };
  DArray m = a;
  LUFactors f;
  testing::internal::CaptureStdout();
  factor_lu(m, f);
  const DArray W = block(1.0);
  const DArray Z1 = solve_lu_columns(f, W);
  expect_solution(Z1, 1.0, 1.0);
  // A kept block that no longer matches its solution shows whether the
  // second call solved again.
  f.solved.Z(1, 1) = 99.0;
  EXPECT_EQ(solve_lu_columns(f, W)(1, 1), 99.0) << "the same block is not solved again";
  expect_solution(solve_lu_columns(f, block(3.0)), 3.0, 1.0);
  f.solved.Z(1, 1) = 99.0;
  expect_solution(solve_lu_columns(f, W), 1.0, 1.0);

  // Twice the matrix: the same block now solves to half the solution.
  f.solved.Z(1, 1) = 99.0;
  DArray m2 = a;
  for (std::int64_t k = 1; k <= m2.size(); ++k) m2(k) *= 2.0;
  factor_lu(m2, f);
  testing::internal::GetCapturedStdout();
  expect_solution(solve_lu_columns(f, W), 1.0, 0.5);
}

TEST_F(FactorLUTest, SingularMatrixStopsWithStatus10AndScreenOnlyText) {
  const auto dir = test::scratch_dir();
  paths.workDir = dir.string() + "/";
  ASSERT_TRUE(open_log((dir / "case.log").string()));
  DArray a(3, 3);
  for (int i = 1; i <= 3; ++i) a(i, 1) = a(i, 3) = i;  // zero second column
  LUFactors f;
  testing::internal::CaptureStdout();
  EXPECT_THROW(factor_lu(a, f), RunStop);
  const std::string out = testing::internal::GetCapturedStdout();
  close_log();
  EXPECT_EQ(out, "Problem durign matrix LU factorization\n");
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
}

// Mixed precision: single factors refined with double residuals reach what
// the double factors give, on a well-conditioned matrix (refined, the single
// factors kept) and on two that single precision cannot serve: a Hilbert
// matrix (cond 1.5e10, the refinement diverges: the solve falls back to the
// double factors) and a matrix singular in single precision only (the
// factorisation falls back at once). Each has the known solution x*.
TEST_F(FactorLUTest, MixedPrecisionSolvesRefineToDoubleOrFallBack) {
  struct Row {
    const char* name;
    DArray a;
    bool staysMixed;     // the single factors serve every solve
    bool mixedAtFactor;  // the single factorisation succeeds
    double tol;          // |x - x*| / |x*| expected
  };
  DArray hilbert(8, 8), nearlySingle(3, 3);
  for (int j = 1; j <= 8; ++j)
    for (int i = 1; i <= 8; ++i) hilbert(i, j) = 1.0 / (i + j - 1.0);
  nearlySingle(1, 1) = nearlySingle(2, 1) = nearlySingle(1, 2) = 1.0;
  nearlySingle(2, 2) = 1.0 + 1e-9;  // 1 in single precision: rows 1 and 2 equal
  nearlySingle(3, 3) = 2.0;
  const Row rows[] = {{"pivoting", pivoting_matrix(), true, true, 1e-11},
                      {"hilbert", hilbert, false, true, 1e-5},
                      {"singular in single precision", nearlySingle, false, false, 1e-6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int n = static_cast<int>(row.a.rows());
    DArray b(n, 2);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        b(i, 1) += row.a(i, j) * xs(j);
        b(i, 2) += row.a(i, j) * xs(j) * xs(j);
      }
    DArray m = row.a, md = row.a;
    LUFactors f, fd;
    testing::internal::CaptureStdout();
    factor_lu(m, f, LUPrecision::Mixed);
    factor_lu(md, fd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LU factorization done\nLU factorization done\n");
    EXPECT_EQ(f.mixed(), row.mixedAtFactor);
    EXPECT_FALSE(m.allocated());

    DArray x = b, xd = b, r(n, 2);
    solve_lu(f, x.data(), 2, n, r.data());
    solve_lu(fd, xd.data(), 2, n);
    EXPECT_EQ(f.mixed(), row.staysMixed);
    double err = 0.0, errD = 0.0, scale = 0.0;
    for (int i = 1; i <= n; ++i) {
      err = std::max(err, std::fabs(x(i, 1) - xs(i)));
      errD = std::max(errD, std::fabs(xd(i, 1) - xs(i)));
      scale = std::max(scale, std::fabs(xs(i)));
      // The residual returned is that of the solution returned, as small as
      // a double solve leaves it.
      double ri = b(i, 1), size = 0.0;
      for (int j = 1; j <= n; ++j) {
        ri -= row.a(i, j) * x(j, 1);
        size += std::fabs(row.a(i, j) * x(j, 1));
      }
      EXPECT_TRUE(Approx(r(i, 1), ri, 1e-14 * size)) << i;
      EXPECT_LE(std::fabs(r(i, 1)), 1e-14 * size) << i;
      if (!row.staysMixed) {
        // After a fall-back the double factors give the double solution.
        EXPECT_EQ(x(i, 1), xd(i, 1)) << i;
        EXPECT_EQ(x(i, 2), xd(i, 2)) << i;
      }
    }
    EXPECT_LT(err / scale, row.tol);
    // As accurate as the double solve.
    EXPECT_LE(err, 2.0 * errD + 1e-15 * scale);
  }
}

// The residual W - A Z of the kept block, from the refinement or from the
// double factors, is that of the kept solution.
TEST_F(FactorLUTest, KeptColumnsCarryTheirResidual) {
  const DArray a = pivoting_matrix();
  DArray W(kN, 3);
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= kN; ++i) W(i, k) = std::cos(i + 2.0 * k);
  for (const LUPrecision p : {LUPrecision::Double, LUPrecision::Mixed}) {
    SCOPED_TRACE(p == LUPrecision::Mixed ? "mixed" : "double");
    DArray m = a;
    LUFactors f;
    testing::internal::CaptureStdout();
    factor_lu(m, f, p);
    testing::internal::GetCapturedStdout();
    const DArray Z = solve_lu_columns(f, W);
    const DArray& R = solved_residual(f);
    ASSERT_EQ(R.rows(), kN);
    ASSERT_EQ(R.cols(), 3);
    for (int k = 1; k <= 3; ++k)
      for (int i = 1; i <= kN; ++i) {
        double ri = W(i, k), size = 0.0;
        for (int j = 1; j <= kN; ++j) {
          ri -= a(i, j) * Z(j, k);
          size += std::fabs(a(i, j) * Z(j, k));
        }
        EXPECT_TRUE(Approx(R(i, k), ri, 1e-14 * size)) << i << "," << k;
        EXPECT_LE(std::fabs(R(i, k)), 1e-14 * size);
      }
  }
}

// From 2,048 unknowns and with several threads a single right-hand side is
// solved in blocks owned by the threads of the team; with double and single
// factors it gives the solution of the library's solve on one thread, to
// rounding.
TEST_F(FactorLUTest, BlockedSolvesOfLargeSystemsOnSeveralThreads) {
  constexpr int n = 2100;
  DArray a(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      a(i, j) = (i == j ? 4.0 : 0.0) + std::sin(0.37 * i + 1.91 * j) / std::sqrt(n);
  std::vector<double> b(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) b[i - 1] += a(i, j) * std::cos(0.01 * j);
  for (const LUPrecision p : {LUPrecision::Double, LUPrecision::Mixed}) {
    SCOPED_TRACE(p == LUPrecision::Mixed ? "mixed" : "double");
    std::vector<double> x[2];
    for (const int cores : {1, 4}) {
      cfg.nCores = cores;
      DArray m = a;
      LUFactors f;
      testing::internal::CaptureStdout();
      factor_lu(m, f, p);
      testing::internal::GetCapturedStdout();
      std::vector<double>& xc = x[cores == 1 ? 0 : 1];
      xc = b;
      solve_lu(f, xc.data());
      EXPECT_EQ(f.mixed(), p == LUPrecision::Mixed);
    }
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(Approx(x[1][i - 1], std::cos(0.01 * i), 1e-12)) << i;
      EXPECT_TRUE(Approx(x[1][i - 1], x[0][i - 1], 1e-13)) << i;
    }
  }
}

// The factors of a run on four cores are those of a run on one, bit for
// bit, in double and in single precision.
TEST_F(FactorLUTest, FactorsAreTheSameOnAnyNumberOfCores) {
  constexpr int n = 700;
  DArray a(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = (i == j ? 1e-3 : 0.0) + std::sin(0.37 * i + 1.91 * j * j / n);
  for (const LUPrecision p : {LUPrecision::Double, LUPrecision::Mixed}) {
    SCOPED_TRACE(p == LUPrecision::Mixed ? "mixed" : "double");
    LUFactors f[2];
    for (const int k : {0, 1}) {
      cfg.nCores = k == 0 ? 1 : 4;
      DArray m = a;
      testing::internal::CaptureStdout();
      factor_lu(m, f[k], p);
      testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(f[0].pivots, f[1].pivots);
    if (p == LUPrecision::Mixed) {
      ASSERT_TRUE(f[0].mixed() && f[1].mixed());
      EXPECT_EQ(std::memcmp(f[0].lus.data(), f[1].lus.data(), sizeof(float) * n * n), 0);
    } else {
      EXPECT_EQ(std::memcmp(f[0].lu.data(), f[1].lu.data(), sizeof(double) * n * n), 0);
    }
  }
}

// Several columns of a large system (leading dimension beyond the order) on
// several threads: solved a block column at a time on the team, their
// residual through the factors or the double matrix in row tiles; the same
// bits for any team, one thread included, and the residual the one formed
// entry by entry.
TEST_F(FactorLUTest, SeveralColumnsOfALargeSystemOnAnyTeam) {
  constexpr int n = 2100, nrhs = 3, ld = n + 5;
  DArray a(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      a(i, j) = (i == j ? 4.0 : 0.0) + std::sin(0.37 * i + 1.91 * j) / std::sqrt(n);
  std::vector<double> b(static_cast<std::size_t>(ld) * nrhs, 7.0);  // 7: the rows past n
  for (int c = 0; c < nrhs; ++c)
    for (int i = 1; i <= n; ++i) {
      double s = 0.0;
      for (int j = 1; j <= n; ++j) s += a(i, j) * std::cos(0.01 * j + c);
      b[c * ld + i - 1] = s;
    }
  for (const LUPrecision p : {LUPrecision::Double, LUPrecision::Mixed}) {
    SCOPED_TRACE(p == LUPrecision::Mixed ? "mixed" : "double");
    std::vector<double> x[3], r[3];
    const int teams[3] = {1, 4, 3};
    DArray m = a;
    LUFactors f;
    testing::internal::CaptureStdout();
    factor_lu(m, f, p);
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < 3; ++k) {
      cfg.nCores = teams[k];
      x[k] = b;
      r[k].assign(static_cast<std::size_t>(n) * nrhs, 0.0);
      solve_lu(f, x[k].data(), nrhs, ld, r[k].data());
    }
    // One column with its residual: U x from the solve's pass, then L (U x).
    std::vector<double> x1[3], r1[3];
    for (int k = 0; k < 3; ++k) {
      cfg.nCores = teams[k];
      x1[k].assign(b.begin(), b.begin() + n);
      r1[k].assign(n, 0.0);
      solve_lu(f, x1[k].data(), 1, 0, r1[k].data());
    }
    for (int k = 1; k < 3; ++k) {
      EXPECT_EQ(x[k], x[0]) << teams[k] << " cores";
      EXPECT_EQ(r[k], r[0]) << teams[k] << " cores";
      EXPECT_EQ(x1[k], x1[0]) << teams[k] << " cores";
      EXPECT_EQ(r1[k], r1[0]) << teams[k] << " cores";
    }
    for (int c = 0; c < nrhs; ++c) {
      double rmax = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double xi = x[1][c * ld + i - 1];
        EXPECT_TRUE(Approx(xi, std::cos(0.01 * i + c), 1e-12)) << c << " " << i;
        double ri = b[c * ld + i - 1];
        for (int j = 1; j <= n; ++j) ri -= a(i, j) * x[1][c * ld + j - 1];
        rmax = std::max(rmax, std::fabs(ri));
        EXPECT_NEAR(r[1][c * n + i - 1], ri, 1e-13) << c << " " << i;
      }
      EXPECT_LT(rmax, 1e-12);
      EXPECT_EQ(x[1][c * ld + n], 7.0);  // the rows past the order untouched
    }
  }
}

// The single-vector solves of a large system on several threads go on the
// way (team or one thread) that took the less time at its last solve, try
// the other every sixteenth solve, and give the same unknowns either way.
TEST_F(FactorLUTest, LargeSolvesGoOnTheFasterWay) {
  constexpr int n = 2100;
  cfg.nCores = 4;
  DArray a(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      a(i, j) = (i == j ? 4.0 : 0.0) + std::sin(0.37 * i + 1.91 * j) / std::sqrt(n);
  LUFactors f;
  testing::internal::CaptureStdout();
  factor_lu(a, f, LUPrecision::Double);
  testing::internal::GetCapturedStdout();
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) b[i] = std::cos(0.01 * i);
  struct Case {
    double one, team;
    long solves;
    int refreshed;  // the entry the solve times: 0 one thread, 1 the team
  };
  std::vector<double> first;  // the unknowns of the first solve
  for (const Case& c : {Case{-1, -1, 0, 1}, Case{-1, 0.5, 1, 0}, Case{0.5, 0.25, 5, 1}, Case{0.25, 0.5, 5, 0},
                        Case{0.25, 0.5, 16, 1}, Case{0.5, 0.25, 32, 0}}) {
    SCOPED_TRACE(c.solves);
    f.teams = SolveTeams{{c.one, c.team}, c.solves};
    std::vector<double> x = b;
    solve_lu(f, x.data());
    const double before[2] = {c.one, c.team};
    EXPECT_NE(f.teams.seconds[c.refreshed], before[c.refreshed]);
    EXPECT_EQ(f.teams.seconds[1 - c.refreshed], before[1 - c.refreshed]);
    EXPECT_EQ(f.teams.solves, c.solves + 1);
    if (first.empty()) first = x;
    EXPECT_EQ(x, first);
  }
}

// Kutta rows of two strips over 6 columns, the last column beyond the range
// taken; a not-a-number coefficient stays a coefficient.
TEST_F(FactorLUTest, SparseKuttaRowsGiveTheDenseProducts) {
  DArray K(2, 6);
  K(1, 1) = 1.5;
  K(1, 3) = -2.0;
  K(2, 2) = 0.25;
  K(2, 4) = 3.0;
  K(2, 5) = 1.0;
  K(1, 6) = 100.0;  // outside the 5 columns used
  const KuttaRows rows(K, 5);
  ASSERT_EQ(rows.rows(), 2);
  DArray Z(5, 3);
  for (int k = 1; k <= 3; ++k)
    for (int c = 1; c <= 5; ++c) Z(c, k) = c + 10.0 * k;
  DArray S(2, 3), y(2);
  rows.multiply(Z.col(1), y.data());
  rows.multiply_columns(Z.data(), 5, 3, S.data());
  for (int k = 1; k <= 3; ++k)
    for (int q = 1; q <= 2; ++q) {
      double d = 0.0;
      for (int c = 1; c <= 5; ++c) d += K(q, c) * Z(c, k);
      EXPECT_EQ(S(q, k), d) << q << "," << k;
      if (k == 1) {
        EXPECT_EQ(y(q), d);
      }
    }

  K(2, 2) = std::numeric_limits<double>::quiet_NaN();
  const KuttaRows withNaN(K, 5);
  withNaN.multiply(Z.col(1), y.data());
  EXPECT_TRUE(std::isnan(y(2)));
  EXPECT_FALSE(std::isnan(y(1)));
}

}  // namespace
}  // namespace tarvik

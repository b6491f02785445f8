// GMRES(m) iteration: exact convergence on matrices with few distinct
// eigenvalues, agreement with LU for every orthogonalisation, preconditioning
// and restart variant, the early ends, the history rows and closing lines,
// restart counting, and the Givens rotation convention.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "run/blas.hpp"
#include "solve/gmres_serve.hpp"
#include "solve/gmrescore.hpp"
#include "solve/gmresrc.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// The fixture clears up output units that tests open by number. A unit belongs to no solver
// object, so one left assigned would outlive the test that opened it.
class GmresCore : public test::StateTest {
 protected:
  // Runs after a failed ASSERT too, so units 32 and 33 do not stay assigned for the next test.
  // They are closed before the base class teardown.
  void TearDown() override {
    gmres_close_units();
    test::StateTest::TearDown();
  }
  // Sends the history to a scratch file; returns its path.
  std::string history_to_file(test::RcSolve& g) {
    const std::string path = (test::scratch_dir() / "history.txt").string();
    gmres_assign_unit(33, path);
    // Entry 3 of the integer controls picks the unit for the convergence history, so this helper
    // has to be called before run().
    g.ctlInt(3) = 33;
    return path;
  }
  // The units are closed before the file is read, so that the whole history has been written. Call
  // it only after run(); a further solve needs its unit assigned again.
  std::string read_history(const std::string& path) {
    gmres_close_units();
    return test::read_file(path);
  }
};

// Strictly diagonally dominant by construction. The off-diagonal entries of a row sum to at most n
// - 1 in magnitude, while the diagonal entry is at least n + 2i - 1. For n = 20 and i = 1 that is
// 19 against 21, so the matrix cannot be singular.
DArray diagonal_dominant(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  DArray A(n, n);
  // The draws fill the matrix column by column; exchanging the loops would give another matrix for
  // the same seed.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) A(i, j) = u(gen);
  // The alternating sign puts eigenvalues on both sides of zero, which is harder for GMRES than a
  // spectrum on one side.
  for (int i = 1; i <= n; ++i) A(i, i) += (i % 2 ? 1.0 : -1.0) * (n + 2.0 * i);
  return A;
}

TEST(GmresRotation, FollowsTheDrotgSignConvention) {
  struct Row {
    double a, b, c, s;
  };
  // Here c = a/r and s = b/r, where r takes the sign of the entry larger in magnitude. For (-4, 3)
  // r is -5, giving 0.8 and -0.6. At equal magnitudes b decides: (-3, 3) has positive r, so c is
  // negative. For (0, 0) the rotation is the identity.
  const Row rows[] = {
      {3, 4, 0.6, 0.8},
      {-3, 4, -0.6, 0.8},
      {4, -3, 0.8, -0.6},
      {-4, 3, 0.8, -0.6},
      {0, 0, 1.0, 0.0},
      {0, -2, 0.0, 1.0},
      {-3, 3, -std::sqrt(0.5), std::sqrt(0.5)},
      {5, 0, 1.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.a << ", " << r.b);
    double c, s;
    gmres_rotation(r.a, r.b, c, s);
    EXPECT_NEAR(c, r.c, 1e-15);
    EXPECT_NEAR(s, r.s, 1e-15);
    // The rotation annihilates b.
    EXPECT_NEAR(c * r.b - s * r.a, 0.0, 1e-15);
  }
}

// A diagonal matrix with three distinct eigenvalues has a Krylov space of
// dimension three: GMRES is exact at the third step.
TEST_F(GmresCore, ThreeDistinctEigenvaluesConvergeInThreeSteps) {
  const int n = 9;
  DArray A(n, n);
  // The diagonal runs 1, 2, 3, 1, 2, 3 and so on, each value three times.
  for (int i = 1; i <= n; ++i) A(i, i) = 1.0 + (i - 1) % 3;
  for (int ortho = 0; ortho <= 3; ++ortho) {
    SCOPED_TRACE(ortho);
    test::RcSolve g(n, n);
    g.ctlInt(5) = ortho;
    g.ctlInt(7) = 50;
    g.ctlReal(1) = 1e-10;
    // No entry of b is zero, so b has a part in all three eigenspaces; without one of them the
    // solve would end in fewer steps.
    for (int i = 1; i <= n; ++i) g.b(i) = 1.0 + 0.1 * i;
    g.run(A);
    EXPECT_EQ(g.info(1), 0);
    EXPECT_EQ(g.info(2), 3);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(g.x(i), g.b(i) / A(i, i), 1e-12);
    EXPECT_LE(g.infoReal(2), 1e-10);
    if (ortho == 0) {
      // Per step j: j single products and the norm; plus |b|, |r0| and the
      // two norms of the true residual.
      EXPECT_EQ(g.dotRequests, 2 + (2 + 3 + 4) + 2);
      // Three Arnoldi products and one for the true residual. The zero initial guess costs none,
      // since its residual is b itself.
      EXPECT_EQ(g.matvecs, 3 + 1);
    }
  }
}

TEST_F(GmresCore, DiagonallyDominantSystemMatchesLu) {
  const int n = 20;
  const double tol = 1e-10;
  const DArray A = diagonal_dominant(n, 7);
  DArray b(n), xlu(n);
  for (int i = 1; i <= n; ++i) b(i) = std::sin(1.0 + i);
  {
    // dgesv overwrites the matrix with its factors and the right-hand side with the solution, so
    // it works on copies and A and b stay usable below.
    DArray lu = A;
    IArray piv(n);
    xlu = b;
    int info = 0, nrhs = 1;
    dgesv_(&n, &nrhs, lu.data(), &n, piv.data(), xlu.data(), &n, &info);
    ASSERT_EQ(info, 0);
  }
  double xluNorm = 0;
  for (int i = 1; i <= n; ++i) xluNorm += xlu(i) * xlu(i);
  xluNorm = std::sqrt(xluNorm);
  struct Row {
    int ortho, precond, strategy, m, guess;
  };
  // Restart lengths of 20 equal the order and allow a full Krylov space; lengths of 3 to 5 force
  // restarts.
  const Row rows[] = {{0, 0, 1, 20, 0}, {1, 0, 1, 20, 1}, {2, 0, 1, 20, 0}, {3, 0, 1, 20, 0},
                      {0, 0, 1, 4, 0},  {0, 0, 0, 4, 1},  {2, 0, 0, 3, 0},  {0, 1, 1, 5, 0},
                      {0, 2, 1, 5, 1},  {3, 3, 0, 5, 0},  {1, 3, 1, 20, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "ortho " << r.ortho << " precond " << r.precond << " strategy "
                                      << r.strategy << " m " << r.m << " guess " << r.guess);
    test::RcSolve g(n, r.m);
    g.ctlInt(4) = r.precond;
    g.ctlInt(5) = r.ortho;
    g.ctlInt(6) = r.guess;
    g.ctlInt(7) = 400;
    g.ctlInt(8) = r.strategy;
    g.ctlReal(1) = tol;
    for (int i = 1; i <= n; ++i) {
      g.b(i) = b(i);
      g.x(i) = r.guess ? 0.3 : 99.0;  // ignored without a user guess
    }
    g.run(A);
    EXPECT_EQ(g.info(1), 0);
    double err = 0, res = 0;
    for (int i = 1; i <= n; ++i) {
      err += (g.x(i) - xlu(i)) * (g.x(i) - xlu(i));
      double ax = 0;
      for (int j = 1; j <= n; ++j) ax += A(i, j) * g.x(j);
      res += (b(i) - ax) * (b(i) - ax);
    }
    // The tolerance bounds a residual, not the error, which can be larger by the condition number
    // and by the effect of preconditioning. The factor 100 allows for that: 1e-8 relative to the
    // LU solution.
    EXPECT_LE(std::sqrt(err), 100 * tol * xluNorm);
    double bNorm = 0;
    for (int i = 1; i <= n; ++i) bNorm += b(i) * b(i);
    // The unpreconditioned backward error reported is the true one.
    EXPECT_NEAR(g.infoReal(2), std::sqrt(res / bNorm), 1e-14);
    // The stopping test looks at the preconditioned residual. In these two settings it agrees with
    // that of Ax = b, so the tolerance holds there too; in the others it need not.
    if (r.precond == 0 || r.precond == 2) {
      EXPECT_LE(g.infoReal(2), tol);
    }
    // More iterations than one cycle holds prove that a restart really took place.
    if (r.m < n) {
      EXPECT_GT(g.info(2), r.m);
    }
  }
}

TEST_F(GmresCore, ZeroRightHandSideGivesZeroWithoutIteration) {
  test::RcSolve g(4, 4);
  const std::string path = history_to_file(g);
  // A user guess of 5 is switched on, so a zero result shows that x was overwritten, not merely
  // left at a default.
  g.ctlInt(6) = 1;
  for (int i = 1; i <= 4; ++i) g.x(i) = 5.0;
  DArray A(4, 4);
  for (int i = 1; i <= 4; ++i) A(i, i) = 2.0;
  g.run(A);
  EXPECT_EQ(g.info(1), 0);
  EXPECT_EQ(g.info(2), 0);
  EXPECT_EQ(g.matvecs, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(g.x(i), 0.0);
  const std::string h = read_history(path);
  const std::string tail =
      " Iteration   Arnoldi b.e.    True b.e.\n    0           0.00E+00       0.00E+00\n";
  // Guards the subtraction below, which would wrap around for a history shorter than the expected
  // tail.
  ASSERT_GE(h.size(), tail.size());
  EXPECT_EQ(h.substr(h.size() - tail.size()), tail);
}

TEST_F(GmresCore, ExactInitialGuessGivesNoIteration) {
  const int n = 5;
  const DArray A = diagonal_dominant(n, 3);
  test::RcSolve g(n, n);
  g.ctlInt(2) = 32;
  const std::string path = (test::scratch_dir() / "warn.txt").string();
  gmres_assign_unit(32, path);
  g.ctlInt(6) = 1;
  g.ctlInt(7) = 10;
  // x = e3 and b = A e3 exactly.
  for (int i = 1; i <= n; ++i) {
    // With x a unit vector the product A x reproduces column 3 without rounding, so the residual
    // is exactly zero rather than merely small.
    g.x(i) = i == 3 ? 1.0 : 0.0;
    g.b(i) = A(i, 3);
  }
  g.run(A);
  EXPECT_EQ(g.info(1), 0);
  EXPECT_EQ(g.info(2), 0);
  // The single product is the one that forms the residual of the guess.
  EXPECT_EQ(g.matvecs, 1);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(g.x(i), i == 3 ? 1.0 : 0.0);
  gmres_close_units();
  const std::string w = test::read_file(path);
  EXPECT_NE(
      w.find("\n  WARNING GMRES : \n        Intial residual is zero\n        initial guess is solution\n\n"),
      std::string::npos)
      << w;
}

// The exchange matrix [[0 1] [1 0]] with b = e1: every quantity of the
// iteration is exact in floating point. Step 1 gives H(1,1) = 0, H(2,1) = 1,
// the rotation c = 0, s = 1 and |g(2)| = 1; step 2 ends with g(3) = 0 and
// x = e2, which solves the system exactly.
TEST_F(GmresCore, HistoryOfAnExactSolveByteForByte) {
  DArray A(2, 2);
  A(1, 2) = 1.0;
  A(2, 1) = 1.0;
  // The expected text is cut in two around the iteration limit, the one line of the preamble that
  // differs between the cases.
  const std::string header =
      "                    CONVERGENCE HISTORY FOR GMRES\n"
      "\n"
      "Errors are displayed in unit:  6\n"
      "Warnings are not displayed:\n"
      "Matrix size:       2\n"
      "Local matrix size:       2\n"
      "Restart:       2\n"
      "No preconditioning\n"
      "Modified Gram-Schmidt\n"
      "Default initial guess x_0 = 0\n"
      "True residual computed at restart\n";
  const std::string middle =
      "Tolerance for convergence: 0.10E-04\n"
      "Backward error on the unpreconditioned system Ax = b:\n"
      "    the residual is normalised by ||b||\n"
      "Backward error on the preconditioned system (P1)A(P2)y = (P1)b:\n"
      "    the preconditioned residual is normalised by ||(P1)b||\n"
      "Optimal size for the local workspace:     30\n"
      "\n"
      "Convergence history: b.e. on the preconditioned system\n"
      " Iteration   Arnoldi b.e.    True b.e.\n";
  struct Row {
    const char* name;
    int limit;
    int status;
    std::string expected;
  };
  // With a limit of 1 the first step has g(1) = c |b| = 0, so the correction is zero, x stays 0
  // and the true error is 1, like the estimate. In the converged case that row shows "--", because
  // the estimate does not yet call for a true residual.
  const Row rows[] = {
      {"converged", 10, 0,
       header + "Maximum number of iterations:    10\n" + middle +
           "    1           0.10E+01       --\n"
           "    2           0.00E+00       0.00E+00\n"
           "\n"
           " Convergence achieved\n"
           "B.E. on the preconditioned system:   0.00E+00\n"
           "B.E. on the unpreconditioned system: 0.00E+00\n"
           "info(1) =  0\n"
           "Number of iterations (info(2)):     2\n"},
      {"limit reached", 1, -4,
       header + "Maximum number of iterations:     1\n" + middle +
           "    1           0.10E+01       0.10E+01\n"
           "\n"
           "  WARNING GMRES :\n"
           "        No convergence after \n"
           "            1  iterations \n"
           "\n"
           "B.E. on the preconditioned system:   0.10E+01\n"
           "B.E. on the unpreconditioned system: 0.10E+01\n"
           "info(1) = -4\n"
           "Number of iterations (info(2)):     1\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::RcSolve g(2, 2, 30);
    const std::string path = history_to_file(g);
    g.ctlInt(7) = r.limit;
    g.b(1) = 1.0;
    g.run(A);
    EXPECT_EQ(g.info(1), r.status);
    EXPECT_EQ(read_history(path), r.expected);
    if (r.status == 0) {
      EXPECT_EQ(g.x(1), 0.0);
      EXPECT_EQ(g.x(2), 1.0);
    }
  }
}

// Rows of a history: iteration number and whether the true b.e. was computed.
std::vector<std::pair<int, bool>> history_rows(const std::string& h) {
  std::vector<std::pair<int, bool>> rows;
  const auto start = h.find(" Iteration   Arnoldi b.e.    True b.e.\n");
  // Starts at the line after the column titles, which the text must contain.
  std::size_t pos = h.find('\n', start) + 1;
  while (pos < h.size()) {
    const auto end = h.find('\n', pos);
    const std::string line = h.substr(pos, end - pos);
    // The blank line after the table ends the scan; its length is tested first, so line[0] is not
    // read from an empty string.
    if (line.size() < 30 || line[0] != ' ') break;
    // Columns 0 to 4 hold the iteration number and the true error starts at column 31, so "    1
    // 0.10E+01       --" gives (1, false).
    rows.emplace_back(std::stoi(line.substr(0, 5)), line.substr(31) != "--");
    pos = end + 1;
  }
  return rows;
}

TEST_F(GmresCore, IterationsCountAcrossRestarts) {
  const int n = 20, m = 5;
  const DArray A = diagonal_dominant(n, 11);
  for (int strategy = 0; strategy <= 1; ++strategy) {
    SCOPED_TRACE(strategy);
    test::RcSolve g(n, m);
    const std::string path = history_to_file(g);
    g.ctlInt(7) = 200;
    g.ctlInt(8) = strategy;
    g.ctlReal(1) = 1e-9;
    for (int i = 1; i <= n; ++i) g.b(i) = std::cos(0.3 * i);
    g.run(A);
    ASSERT_EQ(g.info(1), 0);
    const auto rows = history_rows(read_history(path));
    ASSERT_EQ(static_cast<int>(rows.size()), g.info(2));
    int trueEvaluations = 0, restartsWithA = 0;
    bool useTrue = strategy == 1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].first, static_cast<int>(k) + 1);
      if (rows[k].second) {
        ++trueEvaluations;
        useTrue = true;
      }
      // useTrue is updated first, so a true residual in the last row of a cycle already counts for
      // the restart that follows. The final row is left out, as no restart comes after it. With m
      // = 5, 12 rows and one true residual at the end, strategy 1 gives 12 + 1 + 2 = 15 products
      // and strategy 0 gives 13.
      if (rows[k].first % m == 0 && k + 1 < rows.size() && useTrue) ++restartsWithA;
    }
    EXPECT_TRUE(rows.back().second);
    EXPECT_GT(g.info(2), m);
    // One product per Arnoldi step and per true residual; a restart makes one
    // only once the true residual is in use.
    EXPECT_EQ(g.matvecs, g.info(2) + trueEvaluations + restartsWithA);
  }
}

TEST_F(GmresCore, NoConvergenceWithinTheLimitIsReported) {
  const int n = 12;
  const DArray A = diagonal_dominant(n, 5);
  test::RcSolve g(n, 4);
  const std::string path = (test::scratch_dir() / "warn.txt").string();
  gmres_assign_unit(32, path);
  g.ctlInt(2) = 32;
  g.ctlInt(7) = 7;
  // Far below what double precision can reach, so only the limit of 7 can end the run. It falls in
  // the second cycle of length 4, which shows that the count carries on over a restart.
  g.ctlReal(1) = 1e-30;
  for (int i = 1; i <= n; ++i) g.b(i) = 1.0;
  g.run(A);
  EXPECT_EQ(g.info(1), -4);
  EXPECT_EQ(g.info(2), 7);
  EXPECT_GT(g.infoReal(1), 1e-30);
  gmres_close_units();
  const std::string w = test::read_file(path);
  EXPECT_NE(w.find("\n  WARNING GMRES : \n        No convergence after \n            7  iterations \n\n"),
            std::string::npos)
      << w;
}

// A backward error that is not a number fails with the non-convergence code.
TEST_F(GmresCore, NotANumberBackwardErrorFails) {
  const int n = 6;
  DArray A = diagonal_dominant(n, 2);
  // The first product with A already carries the NaN into the basis and the norms.
  A(2, 3) = std::nan("");
  test::RcSolve g(n, 3);
  g.ctlInt(7) = 5;
  for (int i = 1; i <= n; ++i) g.b(i) = 1.0;
  g.run(A);
  EXPECT_EQ(g.info(1), -4);
  // A comparison with NaN is false, so the tolerance is not met and the iteration runs to its
  // limit of 5, past the restart at 3.
  EXPECT_EQ(g.info(2), 5);
  EXPECT_TRUE(std::isnan(g.infoReal(1)));
}

}  // namespace
}  // namespace tarvik

// Band matrices of the free-surface operators: products and applications
// against the dense sums, the narrowing of the band, and LU solves that
// need row exchanges, against a manufactured solution.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "run/bandmat.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// An upwind-like operator of order n: a weak diagonal (the row exchanges of
// the factorisation are needed) and kl, ku diagonals of varied entries.
BandMatrix operator_of(int n, int kl, int ku, int room) {
  BandMatrix A(n, kl + room, ku + room);
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - ku); i <= std::min(n, j + kl); ++i)
      A(i, j) = i == j ? 0.01 * std::sin(1.0 * i) : 1.0 + 0.3 * std::cos(1.3 * i + 0.7 * j);
  return A;
}

double dense_product(const BandMatrix& A, const BandMatrix& B, int i, int j) {
  double s = 0.0;
  for (int k = 1; k <= A.rows(); ++k) s += A.at(i, k) * B.at(k, j);
  return s;
}

TEST(BandMatrix, ProductApplicationAndNarrowingMatchTheDenseSums) {
  const int n = 23;
  const BandMatrix A = operator_of(n, 4, 1, 2), B = operator_of(n, 2, 3, 0);
  const BandMatrix C = band_product(A, B);
  EXPECT_EQ(C.kl(), 6);
  EXPECT_EQ(C.ku(), 4);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(Approx(C.at(i, j), dense_product(A, B, i, j), 1e-13)) << i << "," << j;

  BandMatrix a = A;
  a.shrink_to_fit();
  EXPECT_EQ(a.kl(), 4);
  EXPECT_EQ(a.ku(), 1);
  std::vector<double> x(n), y;
  for (int k = 0; k < n; ++k) x[k] = std::cos(0.4 * k);
  band_apply(A, x, y);
  std::vector<double> z(n, 1.0);
  band_apply_add(-2.0, a, x.data(), z.data());
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= n; ++j) s += A.at(i, j) * x[j - 1];
    EXPECT_TRUE(Approx(y[i - 1], s, 1e-14));
    EXPECT_TRUE(Approx(z[i - 1], 1.0 - 2.0 * s, 1e-13));
  }
}

TEST(BandLU, SolvesAndTransposedSolvesGiveTheManufacturedSolution) {
  const struct {
    const char* name;
    int n, kl, ku;
  } table[] = {{"lower-heavy", 40, 9, 2}, {"upper-heavy", 31, 1, 6}, {"diagonal", 5, 0, 0}, {"order 1", 1, 0, 0}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    BandMatrix A = operator_of(c.n, c.kl, c.ku, 3);
    if (c.kl == 0 && c.ku == 0)
      for (int i = 1; i <= c.n; ++i) A(i, i) = 1.0 + i;
    BandLU F;
    ASSERT_EQ(factor_band(A, F), 0);
    std::vector<double> x(c.n), b(c.n, 0.0), bt(c.n, 0.0);
    for (int k = 0; k < c.n; ++k) x[k] = 1.0 + std::sin(0.9 * k);
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) {
        b[i - 1] += A.at(i, j) * x[j - 1];
        bt[j - 1] += A.at(i, j) * x[i - 1];
      }
    F.solve(b);
    F.solve_transposed(1, bt.data(), c.n);
    for (int k = 0; k < c.n; ++k) {
      EXPECT_TRUE(Approx(b[k], x[k], 1e-10)) << k;
      EXPECT_TRUE(Approx(bt[k], x[k], 1e-10)) << k;
    }
  }
}

TEST(BandLU, ExactlySingularMatrixIsReported) {
  BandMatrix A(4, 1, 1);
  for (int i = 1; i <= 4; ++i) A(i, i) = 1.0;
  A(3, 3) = 0.0;  // row 3 and column 3 empty
  BandLU F;
  EXPECT_EQ(factor_band(A, F), 3);
  EXPECT_FALSE(F.allocated());
}

}  // namespace
}  // namespace tarvik

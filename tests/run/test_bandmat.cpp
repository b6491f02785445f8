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

  // A stencil's gaps: an empty diagonal inside the band is skipped by the
  // product, which gives the bits of the column-by-column one.
  BandMatrix g = A;
  for (int j = 1; j <= n - 2; ++j) g(j + 2, j) = 0.0;
  const BandMatrix wide = g;  // written since: no diagonals known
  g.shrink_to_fit();
  EXPECT_EQ(g.diagonals(), (std::vector<int>{-4, -3, -1, 0, 1}));
  EXPECT_TRUE(wide.diagonals().empty());
  std::vector<double> yg, yw;
  band_apply(g, x, yg);
  band_apply(wide, x, yw);
  EXPECT_EQ(yg, yw);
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

// An upwind operator of a grid of nx columns and ny rows numbered column
// after column: three cells upstream and one downstream along x, and, with
// across > 0, that many rows either way along y. The factors take the
// numbering of the narrower band: row after row when no two rows couple
// (a band of 3 and 1 against 3 ny and ny) or when the grid is wider than it
// is long, the grid's own when the rows couple across a long narrow grid. Solves of several right-hand
// sides, plain and transposed, then come back in the grid's numbering.
TEST(BandLU, GridOperatorsAreFactoredInTheNumberingOfTheNarrowerBand) {
  const struct {
    const char* name;
    int nx, ny, across, kl, ku;  // kl, ku of the factors
  } table[] = {{"rows apart", 7, 9, 0, 3, 1}, {"rows coupled, long grid", 20, 5, 1, 15, 5},
               {"rows coupled, wide grid", 5, 12, 1, 5, 5}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const int n = c.nx * c.ny;
    BandMatrix A(n, 3 * c.ny, 3 * c.ny);
    A.set_grid(c.nx, c.ny);
    for (int i = 0; i < c.nx; ++i)
      for (int j = 0; j < c.ny; ++j) {
        const int p = i * c.ny + j + 1;
        A(p, p) = 0.05 * std::sin(1.0 * p);  // weak: rows are exchanged
        for (int k = -3; k <= 1; ++k)
          if (k != 0 && i + k >= 0 && i + k < c.nx) A(p, p + k * c.ny) = 1.0 + 0.3 * std::cos(0.7 * p + k);
        for (int k = -c.across; k <= c.across; ++k)
          if (k != 0 && j + k >= 0 && j + k < c.ny) A(p, p + k) = 0.5 + 0.2 * std::sin(1.3 * p - k);
      }
    BandLU F;
    ASSERT_EQ(factor_band(A, F), 0);
    EXPECT_EQ(F.kl(), c.kl);
    EXPECT_EQ(F.ku(), c.ku);
    const int ldb = n + 3;
    std::vector<double> x(2 * ldb), b(2 * ldb, 0.0), bt(2 * ldb, 0.0);
    for (int k = 0; k < 2 * ldb; ++k) x[k] = 1.0 + std::sin(0.9 * k);
    for (int r = 0; r < 2; ++r)
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          b[r * ldb + i - 1] += A.at(i, j) * x[r * ldb + j - 1];
          bt[r * ldb + j - 1] += A.at(i, j) * x[r * ldb + i - 1];
        }
    std::vector<double> b1(b.begin(), b.begin() + n);
    F.solve(b1);
    F.solve_transposed(2, bt.data(), ldb);
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < n; ++k) EXPECT_TRUE(Approx(bt[r * ldb + k], x[r * ldb + k], 1e-9)) << r << "," << k;
    for (int k = 0; k < n; ++k) EXPECT_TRUE(Approx(b1[k], x[k], 1e-9)) << k;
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

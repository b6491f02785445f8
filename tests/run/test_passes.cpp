// Matrix products in row tiles: the sums formed entry by entry, and the same
// bits on any number of threads, for orders that are not multiples of the
// tile and products large enough to be shared out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "run/passes.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

class PassesTest : public test::StateTest {};

std::vector<double> matrix(int m, int n, int lda) {
  std::vector<double> a(static_cast<std::size_t>(lda) * n, 9.0);  // 9: the rows past m
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a[i + static_cast<std::size_t>(j) * lda] = std::sin(0.37 * i + 1.91 * j + 0.3);
  return a;
}

std::vector<double> vec(int n, double phase) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::cos(0.01 * i + phase);
  return v;
}

// Products with one and several columns (the several in tiles even on one
// thread, the one in a single call there), the last ones large enough for
// the threads.
TEST_F(PassesTest, GemmRowsSumsEveryRowAndGivesTheSameBitsOnAnyTeam) {
  const struct {
    int m, n, nrhs, lda;
  } table[] = {{1, 5, 1, 1}, {300, 40, 1, 301}, {1157, 643, 1, 1160}, {4100, 130, 1, 4100}, {1500, 1400, 5, 1503}};
  for (const auto& c : table) {
    SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.nrhs));
    const int ldx = c.n + 1, ldy = c.m + 2;
    const std::vector<double> a = matrix(c.m, c.n, c.lda), x = vec(ldx * c.nrhs, 0.2), y0 = vec(ldy * c.nrhs, 1.1);
    std::vector<double> y[4];
    for (int cores = 1; cores <= 4; ++cores) {
      cfg.nCores = cores;
      y[cores - 1] = y0;
      gemm_rows(c.m, c.n, c.nrhs, -0.5, a.data(), c.lda, x.data(), ldx, 2.0, y[cores - 1].data(), ldy);
    }
    for (int k = 1; k < 4; ++k) EXPECT_EQ(y[k], y[0]) << k + 1 << " cores";
    for (int r = 0; r < c.nrhs; ++r)
      for (int i = 0; i < c.m; ++i) {
        double s = 0.0;
        for (int j = 0; j < c.n; ++j) s += a[i + static_cast<std::size_t>(j) * c.lda] * x[r * ldx + j];
        EXPECT_TRUE(Approx(y[0][r * ldy + i], 2.0 * y0[r * ldy + i] - 0.5 * s, 1e-11)) << r << "," << i;
      }
  }
}

TEST_F(PassesTest, TrmmRowsTakesTheTriangleAndGivesTheSameBitsOnAnyTeam) {
  for (const int nrhs : {1, 12})
    for (const int n : {3, 257, 1300}) {
      const int lda = n + 2;
      const std::vector<double> a = matrix(n, n, lda), x = vec(n * nrhs, 0.7);
      for (const bool lower : {true, false}) {
        SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(nrhs) + (lower ? " lower" : " upper"));
        std::vector<double> y[4];
        for (int cores = 1; cores <= 4; ++cores) {
          cfg.nCores = cores;
          y[cores - 1].assign(static_cast<std::size_t>(n) * nrhs, 0.0);
          trmm_rows(lower, n, nrhs, a.data(), lda, x.data(), n, y[cores - 1].data(), n);
        }
        for (int k = 1; k < 4; ++k) EXPECT_EQ(y[k], y[0]) << k + 1 << " cores";
        for (int r = 0; r < nrhs; ++r)
          for (int i = 0; i < n; ++i) {
            // The lower triangle's diagonal is a unit one; the upper's is its own.
            const double* xr = x.data() + r * n;
            double s = lower ? xr[i] : 0.0;
            for (int j = lower ? 0 : i; j < (lower ? i : n); ++j) s += a[i + static_cast<std::size_t>(j) * lda] * xr[j];
            EXPECT_TRUE(Approx(y[0][r * n + i], s, 1e-11)) << r << "," << i;
          }
      }
    }
}

}  // namespace
}  // namespace tarvik

// Matrix-vector passes in row tiles: the sums formed entry by entry, and the
// same bits on any number of threads, for orders that are not multiples of
// the tile and passes large enough to be shared out.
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

TEST_F(PassesTest, GemvRowsSumsEveryRowAndGivesTheSameBitsOnAnyTeam) {
  const struct {
    int m, n, lda;
  } table[] = {{1, 5, 1}, {300, 40, 301}, {1157, 643, 1160}, {4100, 130, 4100}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.m);
    const std::vector<double> a = matrix(c.m, c.n, c.lda), x = vec(c.n, 0.2), y0 = vec(c.m, 1.1);
    std::vector<double> y[4];
    for (int cores = 1; cores <= 4; ++cores) {
      cfg.nCores = cores;
      y[cores - 1] = y0;
      gemv_rows(c.m, c.n, -0.5, a.data(), c.lda, x.data(), 2.0, y[cores - 1].data());
    }
    for (int k = 1; k < 4; ++k) EXPECT_EQ(y[k], y[0]) << k + 1 << " cores";
    for (int i = 0; i < c.m; ++i) {
      double s = 0.0;
      for (int j = 0; j < c.n; ++j) s += a[i + static_cast<std::size_t>(j) * c.lda] * x[j];
      EXPECT_TRUE(Approx(y[0][i], 2.0 * y0[i] - 0.5 * s, 1e-11)) << i;
    }
  }
}

TEST_F(PassesTest, TrmvRowsTakesTheTriangleAndGivesTheSameBitsOnAnyTeam) {
  for (const int n : {3, 257, 1300}) {
    const int lda = n + 2;
    const std::vector<double> a = matrix(n, n, lda), x = vec(n, 0.7);
    for (const bool lower : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (lower ? " lower" : " upper"));
      std::vector<double> y[4];
      for (int cores = 1; cores <= 4; ++cores) {
        cfg.nCores = cores;
        y[cores - 1].assign(n, 0.0);
        trmv_rows(lower, n, a.data(), lda, x.data(), y[cores - 1].data());
      }
      for (int k = 1; k < 4; ++k) EXPECT_EQ(y[k], y[0]) << k + 1 << " cores";
      for (int i = 0; i < n; ++i) {
        // The lower triangle's diagonal is a unit one; the upper's is its own.
        double s = lower ? x[i] : 0.0;
        for (int j = lower ? 0 : i; j < (lower ? i : n); ++j) s += a[i + static_cast<std::size_t>(j) * lda] * x[j];
        EXPECT_TRUE(Approx(y[0][i], s, 1e-11)) << i;
      }
    }
  }
}

}  // namespace
}  // namespace tarvik

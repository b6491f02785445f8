// Tiled matrix-vector passes of the same bits on any number of threads.
#include "run/passes.hpp"

#include <algorithm>
#include <cstdint>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

int tiles_of(int m) { return (m + kPassTileRows - 1) / kPassTileRows; }

const double* at(const double* a, int lda, int i, int j) {
  return a + i + static_cast<std::int64_t>(j) * lda;
}

}  // namespace

void gemv_rows(int m, int n, double alpha, const double* a, int lda, const double* x, double beta, double* y) {
  if (m < 1) return;
  const int one = 1;
  const int team = blas_threads_for_pass(static_cast<double>(m) * n);
  const BlasThreads library(1);
  if (team <= 1 || m <= kPassTileRows) {
    dgemv_("N", &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one);
    return;
  }
  const int tiles = tiles_of(m);
#pragma omp parallel for schedule(static) num_threads(team)
  for (int t = 0; t < tiles; ++t) {
    const int r0 = t * kPassTileRows, rows = std::min(kPassTileRows, m - r0);
    dgemv_("N", &rows, &n, &alpha, a + r0, &lda, x, &one, &beta, y + r0, &one);
  }
}

void trmv_rows(bool lower, int n, const double* a, int lda, const double* x, double* y) {
  if (n < 1) return;
  const int one = 1;
  const double unit = 1.0;
  const int team = blas_threads_for_pass(0.5 * n * static_cast<double>(n));
  const BlasThreads library(1);
  // The tiles of a triangle grow from one end to the other: dealt out in
  // turn, each thread gets some of every size.
  const int tiles = tiles_of(n);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (int t = 0; t < tiles; ++t) {
    const int r0 = t * kPassTileRows, rows = std::min(kPassTileRows, n - r0), r1 = r0 + rows;
    std::copy(x + r0, x + r1, y + r0);
    if (lower) {
      dtrmv_("L", "N", "U", &rows, at(a, lda, r0, r0), &lda, y + r0, &one);
      if (r0 > 0) dgemv_("N", &rows, &r0, &unit, at(a, lda, r0, 0), &lda, x, &one, &unit, y + r0, &one);
    } else {
      dtrmv_("U", "N", "N", &rows, at(a, lda, r0, r0), &lda, y + r0, &one);
      const int rest = n - r1;
      if (rest > 0) dgemv_("N", &rows, &rest, &unit, at(a, lda, r0, r1), &lda, x + r1, &one, &unit, y + r0, &one);
    }
  }
}

}  // namespace tarvik

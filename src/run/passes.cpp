// Tiled matrix products of the same bits on any number of threads.
#include "run/passes.hpp"

#include <algorithm>
#include <cstdint>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

int tiles_of(int m) { return (m + kPassTileRows - 1) / kPassTileRows; }

const double* at(const double* a, int ld, int i, int j) { return a + i + static_cast<std::int64_t>(j) * ld; }
double* at(double* a, int ld, int i, int j) { return a + i + static_cast<std::int64_t>(j) * ld; }

// Threads of a product of the m x n matrix with nrhs columns: a single
// column is a pass bound by memory bandwidth, several a product of
// arithmetic.
int team_for(double m, double n, int nrhs) {
  return nrhs == 1 ? blas_threads_for_pass(m * n) : blas_threads_for(2.0 * m * n * nrhs);
}

// Y += alpha A X for the rows and columns given, on the calling thread.
void add_product(int rows, int cols, int nrhs, double alpha, const double* a, int lda, const double* x, int ldx,
                 double beta, double* y, int ldy) {
  const int one = 1;
  if (nrhs == 1)
    dgemv_("N", &rows, &cols, &alpha, a, &lda, x, &one, &beta, y, &one);
  else
    dgemm_("N", "N", &rows, &nrhs, &cols, &alpha, a, &lda, x, &ldx, &beta, y, &ldy);
}

}  // namespace

void gemm_rows(int m, int n, int nrhs, double alpha, const double* a, int lda, const double* x, int ldx,
               double beta, double* y, int ldy) {
  if (m < 1 || nrhs < 1) return;
  const int team = team_for(m, n, nrhs);
  const BlasThreads library(1);
  // One column on one thread in one call: the tiles give its bits.
  if (nrhs == 1 && (team <= 1 || m <= kPassTileRows)) {
    add_product(m, n, 1, alpha, a, lda, x, ldx, beta, y, ldy);
    return;
  }
  const int tiles = tiles_of(m);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int t = 0; t < tiles; ++t) {
    const int r0 = t * kPassTileRows, rows = std::min(kPassTileRows, m - r0);
    add_product(rows, n, nrhs, alpha, a + r0, lda, x, ldx, beta, y + r0, ldy);
  }
}

void trmm_rows(bool lower, int n, int nrhs, const double* a, int lda, const double* x, int ldx, double* y,
               int ldy) {
  if (n < 1 || nrhs < 1) return;
  const int one = 1;
  const double unit = 1.0;
  const int team = team_for(0.5 * n, n, nrhs);
  const BlasThreads library(1);
  // The tiles of a triangle grow from one end to the other: dealt out in
  // turn, each thread gets some of every size.
  const int tiles = tiles_of(n);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (int t = 0; t < tiles; ++t) {
    const int r0 = t * kPassTileRows, rows = std::min(kPassTileRows, n - r0), r1 = r0 + rows;
    for (int j = 0; j < nrhs; ++j) std::copy(at(x, ldx, r0, j), at(x, ldx, r1, j), at(y, ldy, r0, j));
    const char* uplo = lower ? "L" : "U";
    const char* diag = lower ? "U" : "N";
    if (nrhs == 1)
      dtrmv_(uplo, "N", diag, &rows, at(a, lda, r0, r0), &lda, y + r0, &one);
    else
      dtrmm_("L", uplo, "N", diag, &rows, &nrhs, &unit, at(a, lda, r0, r0), &lda, y + r0, &ldy);
    // The rectangle beside the triangle: the columns before it (lower) or after it.
    const int c0 = lower ? 0 : r1, cols = lower ? r0 : n - r1;
    if (cols > 0)
      add_product(rows, cols, nrhs, unit, at(a, lda, r0, c0), lda, at(x, ldx, c0, 0), ldx, unit, y + r0, ldy);
  }
}

}  // namespace tarvik

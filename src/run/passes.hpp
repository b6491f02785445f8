// Matrix products on the run's threads whose results are the same bits for
// any number of threads. The library's own threads share such a product out
// by columns and add the shares in an order that depends on how many there
// are; here the rows go in tiles of a fixed size, each tile made by the
// library on one thread, so that every entry of the result sums the same
// terms in the same order whichever thread makes it.
#pragma once

namespace tarvik {

// Rows of a tile. A multiple of the library's row blocking: a tile's rows
// of a matrix-vector product then come out as the library's product over
// all the rows gives them, and the one-thread pass may call the library once.
constexpr int kPassTileRows = 256;

// Y := alpha A X + beta Y for the m x n matrix A (leading dimension lda) and
// the nrhs columns of X (ldx) and Y (ldy), on one thread or on the run's as
// the size of the product pays for.
void gemm_rows(int m, int n, int nrhs, double alpha, const double* a, int lda, const double* x, int ldx,
               double beta, double* y, int ldy);

// y := alpha a x + beta y: one column.
inline void gemv_rows(int m, int n, double alpha, const double* a, int lda, const double* x, double beta,
                      double* y) {
  gemm_rows(m, n, 1, alpha, a, lda, x, n, beta, y, m);
}

// Y := T X for the n x n triangle T of a (leading dimension lda): the lower
// one with a unit diagonal (lower), else the upper one with its diagonal;
// the nrhs columns of X (ldx) and Y (ldy) apart. Each tile takes the
// triangle of its rows and then the rectangle beside it, on any number of
// threads.
void trmm_rows(bool lower, int n, int nrhs, const double* a, int lda, const double* x, int ldx, double* y,
               int ldy);

}  // namespace tarvik

// Matrix-vector passes on the run's threads whose results are the same bits
// for any number of threads. The library's own threads share such a pass
// out by columns and add the shares in an order that depends on how many
// there are; here the rows go in tiles of a fixed size, each tile made by
// the library on one thread, so that every entry of the result sums the
// same terms in the same order whichever thread makes it.
#pragma once

namespace tarvik {

// Rows of a tile. A multiple of the library's row blocking: a tile's rows
// of a product then come out as the library's product over all the rows
// gives them, and the one-thread pass may call the library once.
constexpr int kPassTileRows = 256;

// y := alpha a x + beta y for the m x n matrix a (leading dimension lda),
// on one thread or on the run's as the size of the pass pays for.
void gemv_rows(int m, int n, double alpha, const double* a, int lda, const double* x, double beta, double* y);

// y := T x for the n x n triangle T of a (leading dimension lda): the lower
// one with a unit diagonal (lower), else the upper one with its diagonal;
// x and y apart. Each tile takes the triangle of its rows and then the
// rectangle beside it, on any number of threads.
void trmv_rows(bool lower, int n, const double* a, int lda, const double* x, double* y);

}  // namespace tarvik

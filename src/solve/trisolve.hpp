// Solves with the LU factors of xGETRF for a single right-hand side on the
// threads of the run. The library's triangular solve of one vector runs on
// one thread, a pass bound by memory bandwidth that a team reads several
// times faster.
#pragma once

namespace tarvik {

// b := (P L U)^-1 b for the factors lu (n x n, column-major, leading
// dimension n) and the pivots of xGETRF, on a team of up to `team` threads.
// The unknowns go in blocks: block i is owned by thread i mod T, which
// subtracts the columns of every block solved before it, in block order, as
// soon as that block is published, then solves its diagonal block and
// publishes it. Every unknown sums the same terms in the same order on any
// number of threads, so the result is the same for any team.
void solve_factored(const double* lu, int n, const int* pivots, double* b, int team);
void solve_factored(const float* lu, int n, const int* pivots, float* b, int team);

}  // namespace tarvik

namespace tarvik {

// The same for the nrhs columns of b (leading dimension ld), a block column
// at a time, with the library's matrix products on tiles of a fixed size,
// one tile to a thread: the same result for any team.
void solve_factored(const double* lu, int n, const int* pivots, double* b, int ld, int nrhs, int team);
void solve_factored(const float* lu, int n, const int* pivots, float* b, int ld, int nrhs, int team);

}  // namespace tarvik

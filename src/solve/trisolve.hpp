// Solves with the LU factors of xGETRF on the threads of the run. The
// library's triangular solve of one vector runs on one thread, and its solve
// of a few vectors shares the vectors out among its threads: passes bound by
// memory bandwidth that a team sharing the rows reads several times faster.
#pragma once

namespace tarvik {

// b := (P L U)^-1 b for the factors lu (n x n, column-major, leading
// dimension n) and the pivots of xGETRF, on a team of up to `team` threads.
// The unknowns go a block at a time: thread 0 solves the block, and the
// block's columns, in groups shared out among the team, update the rows
// after it (before it, for U). Every unknown sums the same terms in the
// same order on any number of threads, so the result is the same for any
// team. With upper given (n entries), it receives U x of the solution x,
// made from the sums of the backward pass and the diagonal blocks: the
// first half of A x, without a second pass over U.
void solve_factored(const double* lu, int n, const int* pivots, double* b, int team, double* upper = nullptr);
void solve_factored(const float* lu, int n, const int* pivots, float* b, int team, float* upper = nullptr);

// The same for the nrhs columns of b (leading dimension ld), with the
// library's matrix products on tiles of a fixed size, one tile to a thread:
// the same result for any team.
void solve_factored(const double* lu, int n, const int* pivots, double* b, int ld, int nrhs, int team);
void solve_factored(const float* lu, int n, const int* pivots, float* b, int ld, int nrhs, int team);

}  // namespace tarvik

// LU factorisation with partial pivoting, A = P L U, on the threads of a
// team, whose factors are the same bits whatever the team: the library's
// threaded factorisation blocks the matrix after its thread count, and so
// rounds apart from its one-thread factorisation.
#pragma once

namespace tarvik {

// Factorises the n x n matrix a (column-major, leading dimension lda >= n)
// in place as xGETRF does: L below the diagonal (unit diagonal implied), U on
// and above it, row i interchanged with row ipiv[i-1] (1-based). Returns 0,
// or i > 0 for the first exactly zero U(i,i); the factorisation is then
// completed all the same. Right-looking and blocked after n alone: panels of
// a fixed width factored by the library, then the panel's rows of U solved
// and the trailing matrix updated on a grid of tiles set by its order. Each
// library call runs on one thread, the team shares out the tiles, and no
// tile depends on the thread that makes it, so any team gives the same
// factors.
// The next panel is updated and factored by one thread while the others
// update the rest of the trailing matrix. A stop signal is honoured within a
// step: the factorisation is left unfinished and the run stops
// (check_stop_signal).
int factor_tiled(double* a, int n, int lda, int* ipiv, int team);
int factor_tiled(float* a, int n, int lda, int* ipiv, int team);

}  // namespace tarvik

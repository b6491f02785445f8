// LU factors of a dense matrix with partial pivoting, A = P L U, and the
// solves and products that use them where an explicit inverse would only be
// multiplied by: a solve costs what a product with the inverse costs, and the
// factors cost a third of the inversion.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

// A block of right-hand sides W and its solution A^-1 W, kept with the
// factors of A (solve_lu_columns).
struct SolvedColumns {
  DArray W;  // (n, m) the right-hand sides as they were given
  DArray Z;  // (n, m) A^-1 W
};

// The factors of one square matrix, as LAPACK DGETRF leaves them.
struct LUFactors {
  DArray lu;                // (n, n): L below the diagonal (unit diagonal implied), U on and above it
  std::vector<int> pivots;  // row i was interchanged with row pivots[i-1] (1-based, as LAPACK gives them)
  // The last block solved by solve_lu_columns; emptied by factor_lu.
  mutable SolvedColumns solved;
  int order() const { return static_cast<int>(lu.rows()); }
  bool factored() const { return lu.allocated(); }
};

// Factorises the n x n matrix A in place: its storage moves into F.lu (no
// copy), and A is left unallocated. Writes "LU factorization done"; a
// singular matrix stops the run as INVERTLU does (status 10, "Problem durign
// matrix LU factorization" on the screen only). The factorisation runs on
// the threads set for the run.
void factor_lu(DArray& A, LUFactors& F);

// B := A^-1 B for nrhs columns of B (leading dimension ldb >= n), by DGETRS.
// Many columns run on the threads of the run, a few on the calling thread.
void solve_lu(const LUFactors& F, double* b, int nrhs = 1, int ldb = 0);

// Z = A^-1 W for the (n, m) block W: the block solved last with these
// factors is kept with them, and a W equal to it bit for bit (the newest wake
// rows of a body that neither moves nor changes its stream, step after step)
// returns the kept Z without solving again. The reference stays valid until
// the next call or the next factorisation.
const DArray& solve_lu_columns(const LUFactors& F, const DArray& W);

// y := A x from the factors (U x, then L, then the row interchanges undone),
// on the calling thread: the product with A when only its factors are kept.
void apply_lu(const LUFactors& F, const double* x, double* y);

}  // namespace tarvik

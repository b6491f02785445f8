// LU factors of a dense matrix with partial pivoting, A = P L U, and the
// solves and products that use them where an explicit inverse would only be
// multiplied by: a solve costs what a product with the inverse costs, and the
// factors cost a third of the inversion.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

// The factors of one square matrix, as LAPACK DGETRF leaves them.
struct LUFactors {
  DArray lu;                // (n, n): L below the diagonal (unit diagonal implied), U on and above it
  std::vector<int> pivots;  // row i was interchanged with row pivots[i-1] (1-based, as LAPACK gives them)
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

// y := A x from the factors (U x, then L, then the row interchanges undone),
// on the calling thread: the product with A when only its factors are kept.
void apply_lu(const LUFactors& F, const double* x, double* y);

}  // namespace tarvik

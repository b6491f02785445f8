// LU factors of a dense matrix with partial pivoting, A = P L U, and the
// solves and products that use them where an explicit inverse would only be
// multiplied by: a solve costs what a product with the inverse costs, and the
// factors cost a third of the inversion.
//
// Mixed precision: the factors may be made in single precision, at half the
// time and half the storage of the double ones, with A itself kept in double.
// Each solve is then refined to double precision: x0 from the single factors,
// then x += (P L U)^-1 (b - A x) with the residual formed in double, until
// |b - A x|_inf <= |x|_inf |A|_inf eps sqrt(n) (eps the double rounding unit:
// the backward error of a double-precision solve). Each correction gains the
// digits that cond(A) leaves of single precision, so an influence matrix
// (cond(A) of a few hundred) converges in two or three. A solve that does not
// converge, or a matrix whose single-precision factorisation breaks down,
// falls back to the double factors of A for the rest of the run.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

using FArray = Array<float>;

// A block of right-hand sides W and its solution A^-1 W, kept with the
// factors of A (solve_lu_columns), with the residual W - A Z when asked for.
struct SolvedColumns {
  DArray W;  // (n, m) the right-hand sides as they were given
  DArray Z;  // (n, m) A^-1 W
  DArray R;  // (n, m) W - A Z; unallocated until solved_residual asks for it
};

enum class LUPrecision {
  Double,  // double factors in place of A
  Mixed,   // single factors beside A, every solve refined to double precision
};

// Wall seconds of the last single-vector solve of large order taken on one
// thread [0] and on the team [1] (negative: none yet), and the count of such
// solves. The solves go on with the faster of the two: on a machine whose
// cores are taken by other work, the team waits for its threads at every
// block and one thread is the faster. The slower is tried again now and
// then, as the load of the machine changes; the result is the same either way.
struct SolveTeams {
  double seconds[2] = {-1.0, -1.0};
  long solves = 0;
};

// The factors of one square matrix, as LAPACK xGETRF leaves them.
struct LUFactors {
  DArray lu;   // (n, n) double factors: L below the diagonal (unit diagonal implied), U on and above it
  FArray lus;  // (n, n) single-precision factors, same layout (mixed precision only)
  DArray A;    // (n, n) the matrix itself, kept beside lus for the residuals of the refinement
  double normA = 0.0;       // |A|_inf, largest row sum of |a_ij| (mixed precision only)
  std::vector<int> pivots;  // row i was interchanged with row pivots[i-1] (1-based, as LAPACK gives them)
  // The last block solved by solve_lu_columns; emptied by factor_lu.
  SolvedColumns solved;
  mutable SolveTeams teams;  // timing of the single-vector solves on one thread and on the team
  int order() const { return static_cast<int>(mixed() ? A.rows() : lu.rows()); }
  bool factored() const { return lu.allocated() || lus.allocated(); }
  bool mixed() const { return lus.allocated(); }
};

// Factorises the n x n matrix A: its storage moves into F (no copy), into
// F.lu for double factors, into F.A beside single factors F.lus for mixed
// precision; A is left unallocated. Writes "LU factorization done"; a
// singular matrix stops the run as INVERTLU does (status 10, "Problem durign
// matrix LU factorization" on the screen only). A matrix singular in single
// precision only is factorised in double. Runs on the threads of the run,
// and gives the same factors on any number of them.
void factor_lu(DArray& A, LUFactors& F, LUPrecision precision = LUPrecision::Double);

// B := A^-1 B for nrhs columns of B (leading dimension ldb >= n), by DGETRS,
// or by the refined single-precision solve. Many columns run on the threads
// of the run, a few on the calling thread. With residual given (n x nrhs,
// leading dimension n), it receives B0 - A X of the solution returned.
void solve_lu(LUFactors& F, double* b, int nrhs = 1, int ldb = 0, double* residual = nullptr);

// Z = A^-1 W for the (n, m) block W: the block solved last is kept with the
// factors, and a W equal to it bit for bit (the newest wake rows of a body
// that neither moves nor changes its stream, step after step) returns the
// kept Z without solving again. The reference stays valid until the next call
// or the next factorisation.
const DArray& solve_lu_columns(LUFactors& F, const DArray& W);

// W - A Z of the block kept by the last solve_lu_columns, formed once per
// kept block (by the refinement, or from the factors).
const DArray& solved_residual(LUFactors& F);

// y := A x, from A itself when it is kept, else from the factors (U x, then
// L, then the row interchanges undone), on the calling thread.
void apply_lu(const LUFactors& F, const double* x, double* y);

}  // namespace tarvik

// LU factorisation with partial pivoting in place of the matrix (LAPACK
// DGETRF), the solves with the factors (DGETRS) and the product with the
// factored matrix.
#include "solve/factorlu.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"
#include "run/messages.hpp"
#include "run/stop.hpp"

namespace tarvik {

void factor_lu(DArray& A, LUFactors& F) {
  int n = static_cast<int>(A.rows());
  F.lu = std::move(A);
  A.deallocate();
  F.pivots.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
  F.solved = SolvedColumns();
  int info = 0;
  const int lda = std::max(n, 1);
  const BlasThreads threads(blas_threads_for(2.0 / 3.0 * n * static_cast<double>(n) * n));
  dgetrf_(&n, &n, F.lu.data(), &lda, F.pivots.data(), &info);
  if (info != 0) stop_run("Problem durign matrix LU factorization", StopText::Screen);
  WRITEMSG("LU factorization done");
}

void solve_lu(const LUFactors& F, double* b, int nrhs, int ldb) {
  int n = F.order();
  if (n < 1 || nrhs < 1) return;
  const int ld = std::max(ldb, n);
  const BlasThreads threads(blas_threads_for(2.0 * n * static_cast<double>(n) * nrhs));
  int info = 0;
  dgetrs_("N", &n, &nrhs, F.lu.data(), &n, F.pivots.data(), b, &ld, &info);
}

const DArray& solve_lu_columns(const LUFactors& F, const DArray& W) {
  SolvedColumns& c = F.solved;
  const bool same = c.W.allocated() && W.allocated() && c.W.rows() == W.rows() && c.W.cols() == W.cols() &&
                    (W.size() == 0 || std::memcmp(c.W.data(), W.data(),
                                                  sizeof(double) * static_cast<std::size_t>(W.size())) == 0);
  if (same) return c.Z;
  c.W = W;
  c.Z = W;
  solve_lu(F, c.Z.data(), static_cast<int>(W.cols()), static_cast<int>(W.rows()));
  return c.Z;
}

void apply_lu(const LUFactors& F, const double* x, double* y) {
  int n = F.order();
  if (n < 1) return;
  std::copy(x, x + n, y);
  // y = L (U x) with the two triangular products, then A x = P (L U x): the
  // interchanges of the factorisation undone, the last first.
  const int inc = 1;
  const BlasThreads threads(blas_threads_for(2.0 * n * static_cast<double>(n)));
  dtrmv_("U", "N", "N", &n, F.lu.data(), &n, y, &inc);
  dtrmv_("L", "N", "U", &n, F.lu.data(), &n, y, &inc);
  for (int i = n - 1; i >= 0; --i) {
    const int p = F.pivots[static_cast<std::size_t>(i)] - 1;
    if (p != i) std::swap(y[i], y[p]);
  }
}

}  // namespace tarvik

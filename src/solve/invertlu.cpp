// Dense matrix inversion through the LU factors (LAPACK DGETRF, DGETRI), used
// for the global influence matrix and the Schur complements, the band LU
// factors that stand for the inverses of the free-surface operators, and the
// plain dense products kept beside them.
#include "solve/invertlu.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// LAPACK workspace size for DGETRI of order n: the optimum it reports, at least n.
int query_getri_workspace(int n, double* a, const int* pivots) {
  double q = 0.0;
  const int query = -1;
  int info = 0;
  dgetri_(&n, a, &n, pivots, &q, &query, &info);
  if (info != 0) return std::max(n, 1);
  return std::max({n, static_cast<int>(q), 1});
}

}  // namespace

void INVERTLU(int n, const DArray& A, DArray& Ainv) {
  // The factors are formed in Ainv itself: it is the working copy, so the
  // input stays untouched and A == Ainv needs no special case.
  if (&A != &Ainv) {
    if (!Ainv.allocated() || Ainv.rows() != n || Ainv.cols() != n) Ainv.allocate(n, n);
    std::copy(A.data(), A.data() + static_cast<std::int64_t>(n) * n, Ainv.data());
  }
  std::vector<int> pivots(static_cast<std::size_t>(std::max(n, 1)));
  int info = 0;
  const int lda = std::max(n, 1);
  // Factorisation and inversion on one thread: the matrices inverted here
  // are small (the Kutta block of the strips), and the library's threads
  // would round them differently on different numbers of cores.
  const BlasThreads threads(1);
  dgetrf_(&n, &n, Ainv.data(), &lda, pivots.data(), &info);
  if (info != 0) stop_run("Problem durign matrix LU factorization", StopText::Screen);
  WRITEMSG("LU factorization done");

  const int lwork = query_getri_workspace(n, Ainv.data(), pivots.data());
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgetri_(&n, Ainv.data(), &lda, pivots.data(), work.data(), &lwork, &info);
  if (info != 0) stop_run("Problem during matrix inversion DGETRI", StopText::Screen);
  WRITEMSG("Inversion done");
}

void INVERTBAND(int n, const BandMatrix& A, BandLU& F) {
  if (A.rows() != n || factor_band(A, F) != 0)
    stop_run("Problem durign matrix LU factorization", StopText::Screen);
  WRITEMSG("LU factorization done");
  WRITEMSG("Inversion done");
}

void INVERTINFLUMAT() {
  for (int b = 1; b <= cfg.nBodies; ++b) {
    Body& body = sys.bodies(b);
    const int np = body.nPanels;
    body.influMuInv.allocate(np, np);
    // Rows 1..np of the first np columns: for body 1 its self-influence, for
    // the others the influence of the first np unknowns of the global order.
    for (int j = 1; j <= np; ++j)
      std::copy(body.influMu.col(j), body.influMu.col(j) + np, body.influMuInv.col(j));
    std::vector<int> pivots(static_cast<std::size_t>(std::max(np, 1)));
    std::vector<double> work(static_cast<std::size_t>(std::max(np, 1)));
    const int lda = std::max(np, 1);
    const int lwork = lda;
    int info = 0;
    dgetrf_(&np, &np, body.influMuInv.data(), &lda, pivots.data(), &info);
    if (info == 0) dgetri_(&np, body.influMuInv.data(), &lda, pivots.data(), work.data(), &lwork, &info);
    if (info != 0)
      stop_run("Error ! INVERTINFLUMAT: the influence block of body " + std::to_string(b) +
               " cannot be inverted (LAPACK INFO = " + std::to_string(info) + ").");
  }
}

void MATPROD(const DArray& A, const DArray& B, DArray& R, int ra, int ca, int rb, int cb) {
  if (ra < 1) return;
  if (ca > rb)
    stop_run("Error ! MATPROD: the product runs over " + std::to_string(ca) + " terms but B has only " +
             std::to_string(rb) + " rows.");
  for (int k = 1; k <= cb; ++k) {
    for (int i = 1; i <= ra; ++i) R(i, k) = 0.0;
    for (int l = 1; l <= ca; ++l) {
      const double b = B.data()[(l - 1) + static_cast<std::int64_t>(k - 1) * rb];
      for (int i = 1; i <= ra; ++i) R(i, k) += A(i, l) * b;
    }
  }
}

void MATVECPROD(const DArray& A, const DArray& x, int n, int m, DArray& y) {
  if (n < 1) return;
  for (int i = 1; i <= n; ++i) y(i) = 0.0;
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= n; ++i) y(i) += x(j) * A(i, j);
}

}  // namespace tarvik

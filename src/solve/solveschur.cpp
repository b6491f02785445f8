// Schur-complement resolution of the doublet system of a time step: the
// principal unknowns are eliminated with the inverse of the global matrix
// built at set-up, the Kutta unknowns solved from the small Schur complement,
// and the non-linear trailing-edge terms iterated to a fixed point.
#include "solve/solveschur.hpp"

#include <cmath>
#include <vector>

#include "freesurface/fsiteration.hpp"
#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"
#include "solve/nlsteps.hpp"

namespace tarvik {

using namespace nonlin;

namespace {

// C(m, n) = A(m, k) B(k, n), leading dimensions the row counts.
void gemm(int m, int n, int k, const double* a, const double* b, double* c) {
  if (m < 1 || n < 1) return;
  const char no = 'N';
  const double one = 1.0, zero = 0.0;
  const int lda = m > 0 ? m : 1, ldb = k > 0 ? k : 1;
  dgemm_(&no, &no, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &lda);
}

}  // namespace

void SOLVESCHUR(int N, int Nb, int Nw, const DArray& globMatInv, const DArray& wakeRowInflu,
                const DArray& globKuttaMat, DArray& rhs, const DArray& globKuttaRHS, const DArray& globMat,
                int it) {
  // 1. Schur complement S = K A^-1 W of the Kutta block and its inverse.
  WRITEMSG("Compute Schur complement of the system");
  DArray T(Nw, N), S(Nw, Nw), Sinv(Nw, Nw);
  gemm(Nw, N, N, globKuttaMat.data(), globMatInv.data(), T.data());
  gemm(Nw, Nw, N, T.data(), wakeRowInflu.data(), S.data());
  // Without a lifting body there is no Kutta block to invert.
  if (Nw >= 1) INVERTLU(Nw, S, Sinv);

  std::vector<double> Tb(Nw), R1(Nw), gamma(Nw), J(Nw);
  std::vector<double> bw(N), x(N), Wg(N);
  IterationResiduals res(N, Nw);
  gemv(Nw, N, T.data(), rhs.data(), Tb.data());
  // The right-hand side of the step, restored at each iteration before the
  // free-surface term of that iteration is subtracted; the free-surface
  // doublet columns gathered at the first iteration.
  const DArray rhs0 = rhs;
  DArray fsMuInflu;

  WRITEMSG(" ");
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");
  const double t0 = wall_seconds();

  // 2. Picard iterations on the non-linear Kutta terms.
  int i = 0;
  double rho = kRatioStart;
  while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
    begin_iteration(i);

    // Free-surface update and the right-hand side of this iteration.
    if (fs_update_before_solve(it, i, N, Nb, fsMuInflu, rhs0, rhs))
      gemv(Nw, N, T.data(), rhs.data(), Tb.data());

    // Kutta unknowns from the constant terms of the current doublets.
    kutta_nonlinear(J);
    for (int q = 0; q < Nw; ++q) R1[q] = Tb[q] - (globKuttaRHS(q + 1) + J[q]);
    gemv(Nw, Nw, Sinv.data(), R1.data(), gamma.data());

    // Principal unknowns x = A^-1 (b - W gamma).
    gemv(N, Nw, wakeRowInflu.data(), gamma.data(), Wg.data());
    for (int r = 0; r < N; ++r) bw[r] = rhs(r + 1) - Wg[r];
    gemv(N, N, globMatInv.data(), bw.data(), x.data());
    store_solution(Nb, gamma, x);
    fs_update_after_solve();
    mirror_images();

    // Residuals with the new doublets; convergence and divergence tests.
    res.evaluate(globKuttaMat.data(), globKuttaRHS.data(), globMat.data(), rhs.data(), x, Wg);
    rho = res.convergence_ratio(i);
    if (rho > 100.0) stop_run("Divergence found in residuals !", StopText::Screen);
    res.append_row_or_stop();
    if (i >= cfg.nlMaxIter) break;
  }
  if (i > 0) res.check_step_divergence(rho);

  print_elapsed(wall_seconds() - t0);
}

}  // namespace tarvik

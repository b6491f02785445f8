// Non-linear resolution of a time step by GMRES: the principal system and
// the Kutta rows are assembled into one extended matrix, solved by restarted
// GMRES at every Picard iteration on the non-linear trailing-edge terms,
// each solve started from the previous solution. Nothing is inverted.
#include "solve/solvenonlin.hpp"

#include <cmath>
#include <vector>

#include "freesurface/fsiteration.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/nlsteps.hpp"
#include "solve/solvegmres.hpp"

namespace tarvik {

using namespace nonlin;

namespace {

// E = [A W; K 0] of order N + Nw, column-major.
void assemble_extended(int N, int Nw, const DArray& A, const DArray& W, const DArray& K, DArray& E) {
  const int n = N + Nw;
  E.allocate_for_overwrite(n, n);
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= N; ++i) E(i, j) = A(i, j);
    for (int q = 1; q <= Nw; ++q) E(N + q, j) = K(q, j);
  }
  for (int q = 1; q <= Nw; ++q) {
    for (int i = 1; i <= N; ++i) E(i, N + q) = W(i, q);
    for (int p = 1; p <= Nw; ++p) E(N + p, N + q) = 0.0;
  }
}

// u from the panels: body doublets, free-surface sources, then the newest
// wake row of each lifting body.
void gather_unknowns(int N, int Nb, DArray& u) {
  int r = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    for (int j = 1; j <= b.nPanels; ++j) u(++r) = b.panels(j).mu;
  }
  if (cfg.isFS != 0) {
    const Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int k = 1; k <= N - Nb; ++k) u(Nb + k) = fs.panels(k).sigma;
  }
  r = N;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    for (int l = 1; l <= b.nSpan; ++l) u(++r) = b.wakePanels(l).mu;
  }
}

}  // namespace

void SOLVENONLIN(int N, int Nb, int Nw, const DArray& wakeRowInflu, const DArray& globKuttaMat, DArray& rhs,
                 const DArray& globKuttaRHS, const DArray& globMat, int it) {
  // 1-3. The extended matrix, assembled once for the step, and the unknowns
  // from the panels, which start the first solve.
  const double t0 = wall_seconds();
  const int n = N + Nw;
  DArray E, u(n), f(n);
  assemble_extended(N, Nw, globMat, wakeRowInflu, globKuttaMat, E);
  gather_unknowns(N, Nb, u);
  // The right-hand side of the step, restored at each iteration before the
  // free-surface term of that iteration is subtracted; the free-surface
  // doublet columns gathered at the first iteration.
  const DArray rhs0 = rhs;
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");

  std::vector<double> J(Nw), x(N), gamma(Nw), Wg(N);
  IterationResiduals res(N, Nw);
  int i = 0;
  double rho = kRatioStart;
  // A ratio that is not a number ends the loop as if converged.
  while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
    begin_iteration(i);

    // Free-surface update and the right-hand side of this iteration; the
    // Kutta constant terms from the current doublets; one GMRES solve.
    fs_update_before_solve(it, i, N, Nb, rhs0, rhs);
    kutta_nonlinear(J);
    for (int r = 1; r <= N; ++r) f(r) = rhs(r);
    for (int q = 1; q <= Nw; ++q) f(N + q) = globKuttaRHS(q) + J[q - 1];
    SOLVEGMRES(n, E, f, u);

    // Into the panels, the free-surface potential (isFS 5) and the image bodies.
    for (int r = 1; r <= N; ++r) x[r - 1] = u(r);
    for (int q = 1; q <= Nw; ++q) gamma[q - 1] = u(N + q);
    store_solution(Nb, gamma, x);
    fs_update_after_solve();
    mirror_images();

    // Residuals with the new doublets: the Kutta rows, and how far the solve
    // left the principal rows unsatisfied. No divergence test here.
    gemv(N, Nw, wakeRowInflu.data(), gamma.data(), Wg.data());
    res.evaluate(
        globKuttaMat.data(), globKuttaRHS.data(),
        [&](double* rp) {
          gemv(N, N, globMat.data(), x.data(), rp);
          for (int r = 0; r < N; ++r) rp[r] = rhs(r + 1) - rp[r] - Wg[r];
        },
        x);
    rho = res.convergence_ratio(i);
    res.append_row_or_stop();
    if (i >= cfg.nlMaxIter) break;
  }
  if (i > 0) res.check_step_divergence(rho);

  print_elapsed(wall_seconds() - t0);
}

}  // namespace tarvik

// Non-linear resolution of a time step by GMRES: the principal system and
// the Kutta rows are assembled into one extended matrix, solved by restarted
// GMRES at every Picard iteration on the non-linear trailing-edge terms,
// each solve started from the previous solution. Nothing is inverted.
#include "solve/solvenonlin.hpp"

#include <cmath>
#include <vector>

#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/nonlinpieces.hpp"
#include "solve/solvegmres.hpp"

namespace tarvik {

namespace {

// E = [A W; K 0] of order N + Nw, column-major.
void assemble_extended(int N, int Nw, const DArray& A, const DArray& W, const DArray& K, DArray& E) {
  const int n = N + Nw;
  E.allocate(n, n);
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= N; ++i) E(i, j) = A(i, j);
    for (int q = 1; q <= Nw; ++q) E(N + q, j) = K(q, j);
  }
  for (int q = 1; q <= Nw; ++q)
    for (int i = 1; i <= N; ++i) E(i, N + q) = W(i, q);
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

// y(m) = A(m, n) x(n), A with leading dimension m.
void gemv(int m, int n, const double* a, const double* x, double* y) {
  if (m < 1) return;
  const int one = 1;
  const double unit = 1.0, zero = 0.0;
  if (n < 1) {
    for (int i = 0; i < m; ++i) y[i] = 0.0;
    return;
  }
  dgemv_("N", &m, &n, &unit, a, &m, x, &one, &zero, y, &one);
}

double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

}  // namespace

void SOLVENONLIN(int N, int Nb, int Nw, const DArray& wakeRowInflu, const DArray& globKuttaMat, DArray& rhs,
                 const DArray& globKuttaRHS, const DArray& globMat, int it) {
  (void)it;
  // 1-3. Set-up: the extended matrix and the unknowns from the panels.
  const double t0 = wall_seconds();
  const int n = N + Nw;
  DArray E, u(n), f(n);
  assemble_extended(N, Nw, globMat, wakeRowInflu, globKuttaMat, E);
  gather_unknowns(N, Nb, u);
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");

  std::vector<double> J(Nw), Ku(Nw), Rk(Nw), Ax(N), Wg(N), rp(N);
  int i = 0;
  double K1 = 0.0;
  double rho = 1.0000000150474662e30;
  while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
    // 4.1 Counters.
    ++state.nlIter;
    ++i;
    WRITEMSG(" ");
    WRITEMSGLINE("  iteration" + ff::I(i, 2));

    // 4.3-4.4 Kutta constant terms from the current doublets; one GMRES solve.
    kutta_nonlinear_terms(J);
    for (int r = 1; r <= N; ++r) f(r) = rhs(r);
    for (int q = 1; q <= Nw; ++q) f(N + q) = globKuttaRHS(q) + J[q - 1];
    SOLVEGMRES(n, E, f, u);

    // 4.5-4.6 Into the panels and the image bodies.
    store_nonlinear_solution(Nb, &u(1), Nw > 0 ? &u(N + 1) : nullptr);
    mirror_image_doublets();

    // 4.7-4.9 Residuals with the new doublets.
    kutta_nonlinear_terms(J);
    gemv(Nw, N, globKuttaMat.data(), &u(1), Ku.data());
    for (int q = 0; q < Nw; ++q) Rk[q] = globKuttaRHS(q + 1) + J[q] - Ku[q];
    gemv(N, N, globMat.data(), &u(1), Ax.data());
    gemv(N, Nw, wakeRowInflu.data(), Nw > 0 ? &u(N + 1) : nullptr, Wg.data());
    for (int r = 0; r < N; ++r) rp[r] = rhs(r + 1) - Ax[r] - Wg[r];
    const double resKutta = norm2(Rk);
    print_nonlinear_residuals(resKutta, norm2(rp));

    // 4.11-4.15 Convergence ratio, residual row, NaN stop.
    if (i == 1) K1 = resKutta;
    rho = relative_residual(resKutta, K1);
    append_residual_row(resKutta);
    if (std::isnan(resKutta)) stop_run("NaN found in residuals", StopText::Screen);
    if (i >= cfg.nlMaxIter) break;
  }

  // 5. Elapsed time.
  print_nonlinear_time(wall_seconds() - t0);
}

}  // namespace tarvik

// Schur-complement resolution of the doublet system of a time step: the
// principal unknowns are eliminated with the inverse of the global matrix
// built at set-up, the Kutta unknowns solved from the small Schur complement,
// and the non-linear trailing-edge terms iterated to a fixed point.
#include "solve/solveschur.hpp"

#include <cmath>
#include <vector>

#include "freesurface/fsiteration.hpp"
#include "panels/compgradcoeff.hpp"
#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "solve/invertlu.hpp"
#include "solve/kuttajump.hpp"

namespace tarvik {

namespace {

// C(m, n) = A(m, k) B(k, n), leading dimensions the row counts.
void gemm(int m, int n, int k, const double* a, const double* b, double* c) {
  if (m < 1 || n < 1) return;
  const char no = 'N';
  const double one = 1.0, zero = 0.0;
  const int lda = m > 0 ? m : 1, ldb = k > 0 ? k : 1;
  dgemm_(&no, &no, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &lda);
}

// y(m) = A(m, n) x(n).
void gemv(int m, int n, const double* a, const double* x, double* y) {
  if (m < 1) return;
  const char no = 'N';
  const double one = 1.0, zero = 0.0;
  const int inc = 1, lda = m;
  dgemv_(&no, &m, &n, &one, a, &lda, x, &inc, &zero, y, &inc);
}

double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// Residual relative to its first-iteration reference. A zero reference (the
// first iterate already satisfies the condition) gives 0 rather than 0/0 or
// r/0, which would end the iterations on a not-a-number comparison or read as
// a divergence.
double relative(double r, double ref) { return ref == 0.0 ? 0.0 : r / ref; }

// J(x), the non-linear part of the Kutta constant terms, from the doublets in
// the panels, in the order of the Kutta unknowns.
void kutta_nonlinear(std::vector<double>& J) {
  int off = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    if (cfg.kuttaType == 0) {
      COMPKUTTAJUMP(ib, b.nSpan, J.data() + off);
    } else {
      for (int j = 1; j <= b.nSpan; ++j) {
        Vec3 gF, gL;
        COMPGRADMU(ib, b.panels(b.teFirst(j)), gF);
        COMPGRADMU(ib, b.panels(b.teLast(j)), gL);
        const double nL = VECNORM(gL), nF = VECNORM(gF);
        J[off + j - 1] = nL * nL - nF * nF;
      }
    }
    off += b.nSpan;
  }
}

// gamma into the newest wake row of each lifting body; x into the body
// doublets and the free-surface sources.
void store_solution(int Nb, const std::vector<double>& gamma, const std::vector<double>& x) {
  int off = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    for (int l = 1; l <= b.nSpan; ++l) b.wakePanels(l).mu = gamma[off + l - 1];
    off += b.nSpan;
  }
  int r = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    Body& b = sys.bodies(ib);
    for (int j = 1; j <= b.nPanels; ++j) b.panels(j).mu = x[r++];
  }
  if (cfg.isFS != 0) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int k = 1; k <= fs.nPanels; ++k) fs.panels(k).sigma = x[Nb + k - 1];
  }
}

// Image bodies take the doublets of their bodies, negated for the
// antisymmetric image problem, on their panels and their newest wake row.
void mirror_images() {
  if (cfg.isDB != 1) return;
  const double s = cfg.isAntiSym == 1 ? -1.0 : 1.0;
  for (int m = state.firstImage; m <= state.lastImage; ++m) {
    const int p = m - state.firstImage + 1;
    Body& img = sys.bodies(m);
    const Body& b = sys.bodies(p);
    for (int j = 1; j <= b.nPanels; ++j) img.panels(sys.imagePanel(p, j)).mu = s * b.panels(j).mu;
    if (img.isLifting == 1)
      for (int l = 1; l <= b.nSpan; ++l) img.wakePanels(sys.imageWakePanel(p, l)).mu = s * b.wakePanels(l).mu;
  }
}

// Row of "residuals_Tarvik.dat": the running iteration number and the Kutta
// residual norm, with the free-surface residual norms when the model checks them.
void append_residual_row(double resKutta, bool fsChecked, double reseta, double resphi) {
  ff::FreeRecord rec;
  rec << state.nlIter << resKutta;
  if (fsChecked) rec << reseta << resphi;
  TextFile f(paths.workDir + "residuals_Tarvik.dat", TextFile::Mode::Append);
  f.lines(rec.lines());
  f.close();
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
  INVERTLU(Nw, S, Sinv);

  std::vector<double> Tb(Nw), R1(Nw), gamma(Nw), Rk(Nw), Kx(Nw), J(Nw);
  std::vector<double> bw(N), x(N), Wg(N), Ax(N), rp(N);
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
  double K1 = 0.0, E1 = 0.0;
  double rho = 1.0000000150474662e30;
  while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
    ++state.nlIter;
    ++i;
    WRITEMSG(" ");
    WRITEMSGLINE("  iteration" + ff::I(i, 2));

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

    // Residuals with the new doublets.
    kutta_nonlinear(J);
    gemv(Nw, N, globKuttaMat.data(), x.data(), Kx.data());
    for (int q = 0; q < Nw; ++q) Rk[q] = globKuttaRHS(q + 1) + J[q] - Kx[q];
    gemv(N, N, globMat.data(), x.data(), Ax.data());
    for (int r = 0; r < N; ++r) rp[r] = rhs(r + 1) - Ax[r] - Wg[r];
    const double resKutta = norm2(Rk);
    WRITEMSGLINE("L2 norm of residual for Kutta" + ff::D(resKutta, 10, 3));
    WRITEMSGLINE("L2 norm of residual for principal system" + ff::D(norm2(rp), 10, 3));

    double reseta = 0.0, resphi = 0.0;
    const bool fsChecked = fs_residual_check(reseta, resphi);

    // Convergence on the Kutta residual and the kinematic free-surface
    // residual, each relative to the first iteration.
    if (i == 1) {
      K1 = resKutta;
      E1 = reseta;
    }
    rho = relative(resKutta, K1);
    if (fsChecked && !(rho > relative(reseta, E1))) rho = relative(reseta, E1);
    if (rho > 100.0) stop_run("Divergence found in residuals !", StopText::Screen);
    append_residual_row(resKutta, fsChecked, reseta, resphi);
    if (std::isnan(resKutta) || (fsChecked && (std::isnan(reseta) || std::isnan(resphi))))
      stop_run("NaN found in residuals", StopText::Screen);
    if (i >= cfg.nlMaxIter) break;
  }

  WRITEMSG(" ");
  WRITEMSGLINE("Time = " + ff::F(wall_seconds() - t0, 6, 3) + " seconds.");
  WRITEMSG(" ");
}

}  // namespace tarvik

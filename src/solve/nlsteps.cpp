// Steps shared by the non-linear resolutions: Kutta terms from the panel
// doublets, storage of the unknowns, the residuals of an iteration, the
// convergence ratio, residual file rows and the not-a-number stop.
#include "solve/nlsteps.hpp"

#include <algorithm>
#include <cmath>

#include "freesurface/fsiteration.hpp"
#include "panels/compgradcoeff.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/passes.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "solve/kuttajump.hpp"

namespace tarvik::nonlin {

namespace {

// Residual relative to its first-iteration reference. A zero reference (the
// first iterate already satisfies the condition) gives 0 rather than 0/0 or
// r/0, which would end the iterations on a not-a-number comparison or read as
// a divergence.
double relative(double r, double ref) { return ref == 0.0 ? 0.0 : r / ref; }

}  // namespace

void gemv(int m, int n, const double* a, const double* x, double* y) {
  if (m < 1) return;
  if (n < 1) {
    for (int i = 0; i < m; ++i) y[i] = 0.0;
    return;
  }
  gemv_rows(m, n, 1.0, a, m, x, 0.0, y);
}

double norm2(const double* v, std::int64_t n) {
  double s = 0.0;
  for (std::int64_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

void begin_iteration(int& i) {
  check_stop_signal();
  ++state.nlIter;
  ++i;
  WRITEMSG(" ");
  WRITEMSGLINE("  iteration" + ff::I(i, 2));
}

void kutta_nonlinear(double* J, bool doubleBody) {
  int off = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    if (cfg.kuttaType == 0) {
      if (doubleBody)
        COMPKUTTAJUMPDB(ib, b.nSpan, J + off);
      else
        COMPKUTTAJUMP(ib, b.nSpan, J + off);
    } else {
      for (int j = 1; j <= b.nSpan; ++j) {
        Vec3 gF, gL;
        if (doubleBody) {
          COMPGRADMUDB(ib, b.panels(b.teFirst(j)), gF);
          COMPGRADMUDB(ib, b.panels(b.teLast(j)), gL);
        } else {
          COMPGRADMU(ib, b.panels(b.teFirst(j)), gF);
          COMPGRADMU(ib, b.panels(b.teLast(j)), gL);
        }
        const double nL = VECNORM(gL), nF = VECNORM(gF);
        J[off + j - 1] = nL * nL - nF * nF;
      }
    }
    off += b.nSpan;
  }
}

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

IterationResiduals::IterationResiduals(int N, int Nw) : J(Nw), Kx(Nw), Rk(Nw), rp(N), N_(N), Nw_(Nw) {}

void IterationResiduals::evaluate(const double* K, const double* k, const Principal& principal,
                                  const std::vector<double>& x) {
  kutta_nonlinear(J);
  gemv(Nw_, N_, K, x.data(), Kx.data());
  for (int q = 0; q < Nw_; ++q) Rk[q] = k[q] + J[q] - Kx[q];
  principal(rp.data());
  resKutta = norm2(Rk);
  WRITEMSGLINE("L2 norm of residual for Kutta" + ff::D(resKutta, 10, 3));
  WRITEMSGLINE("L2 norm of residual for principal system" + ff::D(norm2(rp), 10, 3));
  fsChecked = fs_residual_check(reseta, resphi);
}

double IterationResiduals::convergence_ratio(int iteration) {
  if (iteration == 1) {
    K1 = resKutta;
    E1 = reseta;
  }
  double rho = relative(resKutta, K1);
  if (fsChecked && !(rho > relative(reseta, E1))) rho = relative(reseta, E1);
  return rho;
}

void IterationResiduals::append_row_or_stop() {
  ff::FreeRecord rec;
  rec << state.nlIter << resKutta;
  if (fsChecked) rec << reseta << resphi;
  TextFile f(paths.workDir + "residuals_Tarvik.dat", TextFile::Mode::Append);
  f.lines(rec.lines());
  f.close();
  if (std::isnan(resKutta) || (fsChecked && (std::isnan(reseta) || std::isnan(resphi))))
    stop_run("NaN found in residuals", StopText::Screen);
}

void IterationResiduals::check_step_divergence(double rho) const {
  const double v2 = VECDOT(cfg.vInf, cfg.vInf);
  if (v2 == 0.0 || Nw_ < 1) return;
  if (state.kuttaResRef < 0.0) {
    state.kuttaResRef = K1 / v2;
    return;
  }
  if (!(rho > cfg.nlTol)) return;
  const double ref = std::max(state.kuttaResRef, 1e-6 * std::sqrt(static_cast<double>(Nw_)));
  if (resKutta / v2 > 100.0 * ref) stop_run("Divergence found in residuals !", StopText::Screen);
}

void print_elapsed(double seconds) {
  WRITEMSG(" ");
  WRITEMSGLINE("Time = " + ff::F(seconds, 6, 3) + " seconds.");
  WRITEMSG(" ");
}

}  // namespace tarvik::nonlin

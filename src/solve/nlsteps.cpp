// Steps shared by the non-linear resolutions: Kutta terms from the panel
// doublets, storage of the unknowns, residuals, convergence ratio, residual
// file rows and the not-a-number stop.
#include "solve/nlsteps.hpp"

#include <cmath>

#include "panels/compgradcoeff.hpp"
#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "solve/kuttajump.hpp"

namespace tarvik::nonlin {

void gemv(int m, int n, const double* a, const double* x, double* y) {
  if (m < 1) return;
  if (n < 1) {
    for (int i = 0; i < m; ++i) y[i] = 0.0;
    return;
  }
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

double relative(double r, double ref) { return ref == 0.0 ? 0.0 : r / ref; }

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

void print_residuals(double resKutta, double resPrincipal) {
  WRITEMSGLINE("L2 norm of residual for Kutta" + ff::D(resKutta, 10, 3));
  WRITEMSGLINE("L2 norm of residual for principal system" + ff::D(resPrincipal, 10, 3));
}

double convergence_ratio(double resKutta, double K1, bool fsChecked, double reseta, double E1) {
  double rho = relative(resKutta, K1);
  if (fsChecked && !(rho > relative(reseta, E1))) rho = relative(reseta, E1);
  return rho;
}

void append_residual_row(double resKutta, bool fsChecked, double reseta, double resphi) {
  ff::FreeRecord rec;
  rec << state.nlIter << resKutta;
  if (fsChecked) rec << reseta << resphi;
  TextFile f(paths.workDir + "residuals_Tarvik.dat", TextFile::Mode::Append);
  f.lines(rec.lines());
  f.close();
}

void stop_on_nan(double resKutta, bool fsChecked, double reseta, double resphi) {
  if (std::isnan(resKutta) || (fsChecked && (std::isnan(reseta) || std::isnan(resphi))))
    stop_run("NaN found in residuals", StopText::Screen);
}

void print_elapsed(double seconds) {
  WRITEMSG(" ");
  WRITEMSGLINE("Time = " + ff::F(seconds, 6, 3) + " seconds.");
  WRITEMSG(" ");
}

}  // namespace tarvik::nonlin

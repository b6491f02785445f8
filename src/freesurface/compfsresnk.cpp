// Residual check of the Neumann-Kelvin conditions: how well the current
// elevation, potential and solved normal derivative of the free surface
// satisfy the discrete kinematic and dynamic conditions.
#include "freesurface/compfsresnk.hpp"

#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

void residuals_on_own_operator(double& reseta, double& resphi, fs::Scheme s) {
  const Body& g = fs::grid();
  const int n = g.nPanels;
  const double dt = cfg.dt;
  BandMatrix D = fs::grid_operator(g);
  // This assigns rather than adds, so it must come before add_advection; afterwards it would erase
  // the advection share of the diagonal.
  for (int p = 1; p <= n; ++p) D(p, p) = 1.0 / dt;
  fs::add_advection(D, g, s, fs::Closure::Clamp);
  const std::vector<double> eta = fs::gather(g, &Panel::etaFS);
  const std::vector<double> mu = fs::gather(g, &Panel::mu);
  std::vector<double> rEta, rPhi;
  fs::apply(D, eta, rEta);
  for (int p = 1; p <= n; ++p) rEta[p - 1] = rEta[p - 1] + g.panels(p).sigma - g.panels(p).etaOld1 / dt;
  reseta = fs::norm2(rEta);
  fs::apply(D, mu, rPhi);
  // The gravity term ties the two conditions together: the dynamic residual of a panel uses the
  // same gathered elevation as the kinematic one.
  for (int p = 1; p <= n; ++p) rPhi[p - 1] = rPhi[p - 1] + 9.81 * eta[p - 1] - g.panels(p).muOld1 / dt;
  resphi = fs::norm2(rPhi);
}

}  // namespace

// Relies on sys.fsKinMat and sys.fsDynMat having been built with the present time step and order.
// The history terms below use cfg.dt and cfg.timeOrder, and a mismatch with the matrices would
// appear as residual.
void COMPFSRESNK(double& reseta, double& resphi) {
  const Body& g = fs::grid();
  const int n = g.nPanels;
  const double dt = cfg.dt;
  const int order = cfg.timeOrder;
  const std::vector<double> nu = fs::damping(g, fs::uniform_spacing(g));
  const std::vector<double> eta = fs::gather(g, &Panel::etaFS);
  const std::vector<double> phi = fs::gather(g, &Panel::mu);
  std::vector<double> rK, rD;

  fs::apply(sys.fsKinMat, eta, rK);
  for (int p = 1; p <= n; ++p) {
    const Panel& q = g.panels(p);
    rK[p - 1] += q.sigma - fs::time_history(order, dt, q.etaOld1, q.etaOld2, q.etaOld3);
    // The quadratic damping term acts on the potential, not the elevation: nu = 2 and phi = 0.5
    // subtract 4 / 9.81 * 0.5, about 0.204. Values of isDamping other than 1 leave it out.
    if (cfg.isDamping == 1) rK[p - 1] -= (nu[p - 1] * nu[p - 1] / 9.81) * phi[p - 1];
  }
  reseta = fs::norm2(rK);
  WRITEMSGLINE("norme 2 for eta" + ff::D(reseta, 10, 3));

  fs::apply(sys.fsDynMat, phi, rD);
  for (int p = 1; p <= n; ++p) {
    const Panel& q = g.panels(p);
    rD[p - 1] += 9.81 * eta[p - 1] - fs::time_history(order, dt, q.muOld1, q.muOld2, q.muOld3);
  }
  resphi = fs::norm2(rD);
  WRITEMSGLINE("norme 2 for doublets" + ff::D(resphi, 10, 3));
}

// A solution that satisfies the stored matrices need not satisfy this operator, so the norm also
// contains the difference between the two discretisations and need not vanish after an exact
// solve.
void COMPFSRESNK2(double& reseta, double& resphi) {
  residuals_on_own_operator(reseta, resphi, fs::Scheme::LocalSecond);
}

void COMPFSRESNK3(double& reseta, double& resphi) {
  residuals_on_own_operator(reseta, resphi, fs::Scheme::UniformThird);
}

void COMPFSRESNK4(double& reseta, double& resphi) {
  residuals_on_own_operator(reseta, resphi, fs::Scheme::LocalFirst);
}

}  // namespace tarvik

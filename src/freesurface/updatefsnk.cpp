// Neumann-Kelvin free-surface update: the linearised kinematic and dynamic
// conditions about the uniform stream, discretised implicitly in time with
// backward differences and in space with upwind differences along the grid
// lines, solved with the stored band LU factors of the two discrete
// operators.
#include "freesurface/updatefsnk.hpp"

#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

bool has_extent(const BandLU& a, int n) { return a.allocated() && a.rows() == n; }

// Operators of UPDATEFSNK with the configured orders and damping layers.
void build_nk_operators(const Body& g, const fs::Spacing& h, const std::vector<double>& nu) {
  const int n = g.nPanels;
  fs::reset_grid_operator(sys.fsKinMat, g);
  fs::reset_grid_operator(sys.fsDynMat, g);
  const double c0 = fs::time_coef(cfg.timeOrder, cfg.dt);
  for (int p = 1; p <= n; ++p) {
    sys.fsKinMat(p, p) += c0;
    sys.fsDynMat(p, p) += c0;
  }
  const double U = cfg.vInf.x(), V = cfg.vInf.y();
  fs::add_nk_convection(sys.fsKinMat, g, h, U, V, cfg.upwindOrder, fs::NkCondition::Kinematic);
  fs::add_nk_convection(sys.fsDynMat, g, h, U, V, cfg.upwindOrder, fs::NkCondition::Dynamic);
  if (cfg.isDamping == 1)
    for (int p = 1; p <= n; ++p) sys.fsKinMat(p, p) += 2.0 * nu[p - 1];
  sys.fsKinMat.shrink_to_fit();
  sys.fsDynMat.shrink_to_fit();
  INVERTBAND(n, sys.fsDynMat, sys.fsDynInv);
  INVERTBAND(n, sys.fsKinMat, sys.fsKinInv);
  sys.fsOperStream = cfg.vInf;
}

// The operators advect with the stream they were built from: they are built
// at the first iteration of the first free-surface step and again whenever
// the stream has changed since (every step of a velocity ramp and the step
// at which it ends), and only then.
bool build_due(int it, int iter) {
  return (iter == 1 && it == state.fsStartStep) || !(sys.fsOperStream == cfg.vInf);
}

// Kinematic step with the first-order time difference, then the dynamic step
// with the new elevation, through the given factors.
void first_order_update(Body& g, const BandLU& dynInv, const BandLU& kinInv) {
  const int n = g.nPanels;
  const double dt = cfg.dt;
  std::vector<double> eta(n), phi(n);
  for (int p = 1; p <= n; ++p) eta[p - 1] = -g.panels(p).sigma + g.panels(p).etaOld1 / dt;
  kinInv.solve(eta);
  for (int p = 1; p <= n; ++p) g.panels(p).etaFS = eta[p - 1];
  for (int p = 1; p <= n; ++p) phi[p - 1] = g.panels(p).muOld1 / dt - 9.81 * eta[p - 1];
  dynInv.solve(phi);
  for (int p = 1; p <= n; ++p) g.panels(p).mu = phi[p - 1];
}

void update_variant(int it, int nfs, BandLU& dynInv, BandLU& kinInv, fs::Scheme s) {
  Body& g = fs::grid();
  if (it == 1 || !has_extent(dynInv, nfs) || !has_extent(kinInv, nfs)) {
    BandMatrix kin = fs::grid_operator(g), dyn = fs::grid_operator(g);
    for (int p = 1; p <= nfs; ++p) kin(p, p) = dyn(p, p) = 1.0 / cfg.dt;
    fs::add_advection(kin, g, s, fs::Closure::Drop);
    fs::add_advection(dyn, g, s, fs::Closure::Clamp);
    INVERTBAND(nfs, dyn, dynInv);
    INVERTBAND(nfs, kin, kinInv);
  }
  first_order_update(g, dynInv, kinInv);
}

}  // namespace

void UPDATEFSNK(int it, int iter, int nfs) {
  if (cfg.upwindOrder < 1 || cfg.upwindOrder > 3) stop_run("", StopText::None);
  Body& g = fs::grid();
  const fs::Spacing h = fs::uniform_spacing(g);
  const std::vector<double> nu = fs::damping(g, h);
  // Without stored inverses of the right order there is nothing to reuse.
  if (build_due(it, iter) || !has_extent(sys.fsKinInv, nfs) || !has_extent(sys.fsDynInv, nfs))
    build_nk_operators(g, h, nu);

  const double dt = cfg.dt;
  const int order = cfg.timeOrder;
  const fs::Iterate before = fs::save_iterate(g);
  std::vector<double> eta(nfs, 0.0), phi(nfs, 0.0);
  for (int p = 1; p <= nfs; ++p) {
    const Panel& q = g.panels(p);
    eta[p - 1] = -q.sigma + fs::time_history(order, dt, q.etaOld1, q.etaOld2, q.etaOld3);
    if (cfg.isDamping == 1) eta[p - 1] += (nu[p - 1] * nu[p - 1] / 9.81) * q.mu;
  }
  sys.fsKinInv.solve(eta);
  for (int p = 1; p <= nfs; ++p) g.panels(p).etaFS = eta[p - 1];
  for (int p = 1; p <= nfs; ++p) {
    const Panel& q = g.panels(p);
    phi[p - 1] = -9.81 * eta[p - 1] + fs::time_history(order, dt, q.muOld1, q.muOld2, q.muOld3);
  }
  sys.fsDynInv.solve(phi);
  for (int p = 1; p <= nfs; ++p) g.panels(p).mu = phi[p - 1];
  // The iteration between this update and the doublet system diverges on
  // long steps; later iterations are relaxed towards its fixed point.
  fs::relax_iterate(g, iter, before, 1.0 / fs::time_coef(order, dt));
}

void UPDATEFSNK2(int it, int nfs, BandLU& dynInv, BandLU& kinInv) {
  update_variant(it, nfs, dynInv, kinInv, fs::Scheme::LocalSecond);
}

void UPDATEFSNK3(int it, int nfs, BandLU& dynInv, BandLU& kinInv) {
  update_variant(it, nfs, dynInv, kinInv, fs::Scheme::UniformThird);
}

void UPDATEFSNK4(int it, int nfs, BandLU& dynInv, BandLU& kinInv) {
  update_variant(it, nfs, dynInv, kinInv, fs::Scheme::LocalFirst);
}

}  // namespace tarvik

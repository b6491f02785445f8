// Non-linear free-surface update: the kinematic and dynamic conditions merged
// into one equation for the surface potential, second order in time; the
// product of the two frozen free-stream operators (with the damping of the
// absorbing layers) is factored once, and the filtered non-linear terms of
// the current iterate go to the right-hand side.
#include "freesurface/updatefsnl.hpp"

#include <utility>

#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/state.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

template <class Band>
bool has_extent(const Band& a, int n) {
  return a.allocated() && a.rows() == n;
}

// The two factors of the squared operator from the stream of this moment,
// with the stencil of the linearised model's upwind order 3 (the
// upwind-biased five-point difference): fsDx, the convective derivative of
// the dynamic condition, continues the potential linearly beyond the
// upstream edge of the grid; fsKinMat, that of the kinematic condition,
// takes the edge cell's value there, and carries that model's damping 2 nu
// on its diagonal in the damping layers. Beyond the downstream edge both
// take the edge cell's value. fsDynMat = fsKinMat fsDx is then the
// linearised model's operator with first-order time differences, and
// fsDynInv its band LU factors, so that the model reduces to the linearised one as
// the wave slope goes to zero.
void build_operators(const Body& g) {
  const int n = g.nPanels;
  fs::reset_grid_operator(sys.fsDx, g);
  fs::reset_grid_operator(sys.fsKinMat, g);
  const fs::Spacing h = fs::uniform_spacing(g);
  using fs::NkCondition;
  for (auto [M, c] : {std::pair{&sys.fsDx, NkCondition::Dynamic}, std::pair{&sys.fsKinMat, NkCondition::Kinematic}}) {
    for (int p = 1; p <= n; ++p) (*M)(p, p) = 1.0 / cfg.dt;
    fs::add_nk_convection(*M, g, h, cfg.vInf.x(), cfg.vInf.y(), 3, c);
  }
  const std::vector<double> nu = fs::damping(g, h);
  for (int p = 1; p <= n; ++p) sys.fsKinMat(p, p) += 2.0 * nu[static_cast<std::size_t>(p - 1)];
  sys.fsDx.shrink_to_fit();
  sys.fsKinMat.shrink_to_fit();
  sys.fsDynMat = band_product(sys.fsKinMat, sys.fsDx);
  INVERTBAND(n, sys.fsDynMat, sys.fsDynInv);
  sys.fsOperStream = cfg.vInf;
}

// y := y + alpha A x.
void add_product(double alpha, const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y) {
  band_apply_add(alpha, A, x.data(), y.data());
}

// A panel on the outline of the grid (first or last column or row).
bool on_outline(const Body& g, int p) {
  const fs::GridPos q = fs::grid_pos(g, p);
  return q.i == 1 || q.i == g.nx || q.j == 1 || q.j == g.ny;
}

// Right-hand side of the squared operator, stages 3 to 10 of the update: the
// history of the two factors, K mu1/dt + D mu1/dt - mu2/dt^2 (K = fsKinMat,
// D = fsDx), the source term, the damping term of the layers and the
// filtered non-linear terms.
std::vector<double> right_hand_side(const Body& g, const fs::SurfaceState& f) {
  const int n = g.nPanels;
  const double dt = cfg.dt;
  const BandMatrix& A = sys.fsDx;
  std::vector<double> R(f.mu2.size());
  for (std::size_t k = 0; k < R.size(); ++k) R[k] = -f.mu2[k] / (dt * dt);
  add_product(1.0 / dt, A, f.mu1, R);
  add_product(1.0 / dt, sys.fsKinMat, f.mu1, R);
  std::vector<double> Q = f.vv, T1 = f.mu, T2 = f.uz;
  APPLYFSOPER(n, A, Q, f.vv1);
  APPLYFSOPER(n, A, T1, f.mu1);
  APPLYFSOPERSQ(n, A, T2, f.uz1, f.uz2);
  const fs::Spacing h = fs::uniform_spacing(g);
  // The non-linear terms, low-pass filtered. They are lagged by one
  // iteration: with the Taylor terms (T1 o T2)/9.81 - T1 o L a wave of
  // wavenumber k obeys (1 + eta k) (K - B/dt)(D - B/dt) mu = ..., with eta =
  // -T1/9.81, so in a trough deeper than 1/k it grows from iteration to
  // iteration. Behind a body near the surface the squared upwind differences
  // of w give T2 and Q a large two-panel wave, which is the first to grow;
  // the filter removes it and keeps a wave of ten panels within 1 %. The
  // terms vanish with the wave slope, and the filter's effect with them.
  // On the outline of the grid they are not formed. There the doublet sheet
  // of the surface ends: the solve answers the potential of an edge panel
  // with the source of a sheet cut off beside it, not of the surface going
  // on, and the second differences L take the missing neighbour as the panel
  // itself. The Taylor pair T2/9.81 - L, which nearly cancels inside (it
  // vanishes for a free wave), is then tens of times larger on the outflow
  // edge, its product with T1 raises the potential of the edge column from
  // step to step as the train arrives, quadratically in the wave height, and
  // the iterations of the step diverge once the edge trough is deep enough.
  // Left out there, the terms fade over the two panels the filter spreads.
  std::vector<double> N(R.size(), 0.0);
  for (int p = 1; p <= n; ++p) {
    if (on_outline(g, p)) continue;
    const std::size_t k = static_cast<std::size_t>(p - 1);
    N[k] = -Q[k] + T1[k] * (0.1019367991845056 * T2[k] - fs::laplacian(g, f.mu, p, h));
  }
  fs::smooth5(g, N);
  // The damping layers of the linearised model: its kinematic source
  // (nu^2/9.81) phi of the iterate, times -9.81 once the elevation is
  // eliminated.
  const std::vector<double> nu = fs::damping(g, h);
  for (std::size_t k = 0; k < R.size(); ++k) R[k] += 9.81 * f.sigma[k] + N[k] - nu[k] * nu[k] * f.mu[k];
  return R;
}

}  // namespace

void APPLYFSOPER(int /*n*/, const BandMatrix& A, std::vector<double>& x, const std::vector<double>& v) {
  std::vector<double> y(x.size());
  for (std::size_t k = 0; k < y.size(); ++k) y[k] = -v[k] / cfg.dt;
  add_product(1.0, A, x, y);
  x.swap(y);
}

void APPLYFSOPERSQ(int /*n*/, const BandMatrix& A, std::vector<double>& x, const std::vector<double>& q,
                   const std::vector<double>& v) {
  const double dt = cfg.dt;
  // A (A x) in two passes over the band rather than A A formed.
  std::vector<double> Ax, y(x.size());
  band_apply(A, x, Ax);
  for (std::size_t k = 0; k < y.size(); ++k) y[k] = v[k] / (dt * dt);
  add_product(1.0, A, Ax, y);
  add_product(-2.0 / dt, A, q, y);
  x.swap(y);
}

void UPDATEFSNL(int it, int iterNL, int /*nfs*/) {
  Body& g = fs::grid();
  const int n = g.nPanels;
  // Built at the first iteration of the first free-surface step and again
  // whenever the stream has changed since (a velocity ramp), or when no
  // operator of the grid's order exists.
  if ((it == state.fsStartStep && iterNL == 1) || !(sys.fsOperStream == cfg.vInf) ||
      !has_extent(sys.fsDx, n) || !has_extent(sys.fsDynInv, n))
    build_operators(g);
  COMPSURFVEL();
  const fs::SurfaceState f = fs::gather_state(g);
  const std::vector<double> R = right_hand_side(g, f);
  std::vector<double> mu = R;
  sys.fsDynInv.solve(mu);
  // The first iteration of a step starts the new time level from the
  // previous one; the later ones relax towards the fixed point.
  const double omega = iterNL > 1 ? fs::iteration_relaxation(g, cfg.dt) : 1.0;
  for (int p = 1; p <= n; ++p) {
    double& m = g.panels(p).mu;
    m += omega * (mu[static_cast<std::size_t>(p - 1)] - m);
  }
}

}  // namespace tarvik

// Explicit free-surface step: the kinematic and dynamic conditions advanced by
// one forward-Euler step on the grid padded with a ghost layer, first-order
// upwind differences, no operator and no solve.
#include "freesurface/stepfsexplicit.hpp"

#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

// A grid function on columns 0..nx+1 and rows 0..ny+1, column index fastest;
// zero in the ghost layer unless set.
struct Padded {
  int nx, ny;
  std::vector<double> v;
  Padded(int nx_, int ny_) : nx(nx_), ny(ny_), v(static_cast<std::size_t>((nx_ + 2) * (ny_ + 2)), 0.0) {}
  double& operator()(int i, int j) { return v[static_cast<std::size_t>(i + (nx + 2) * j)]; }
};

// Previous-step elevation and potential and the centre coordinates, the
// coordinates continued linearly into the ghost layer.
void fill_grids(const Body& g, Padded& X, Padded& Y, Padded& E, Padded& P) {
  const int nx = g.nx, ny = g.ny;
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const Panel& q = g.panels((i - 1) * ny + j);
      X(i, j) = q.centre.x();
      Y(i, j) = q.centre.y();
      E(i, j) = q.etaOld1;
      P(i, j) = q.muOld1;
    }
  for (int i = 1; i <= nx; ++i) {
    X(i, 0) = X(i, 1);
    X(i, ny + 1) = X(i, ny);
    Y(i, 0) = 2.0 * Y(i, 1) - Y(i, 2);
    Y(i, ny + 1) = 2.0 * Y(i, ny) - Y(i, ny - 1);
  }
  for (int j = 1; j <= ny; ++j) {
    Y(0, j) = Y(1, j);
    Y(nx + 1, j) = Y(nx, j);
    X(0, j) = 2.0 * X(1, j) - X(2, j);
    X(nx + 1, j) = 2.0 * X(nx, j) - X(nx - 1, j);
  }
}

}  // namespace

void UPDATEFSNL6() {
  Body& g = fs::grid();
  const int nx = g.nx, ny = g.ny;
  const double dt = cfg.dt;
  Padded X(nx, ny), Y(nx, ny), E(nx, ny), P(nx, ny);
  fill_grids(g, X, Y, E, P);
  std::vector<double> phiNew(static_cast<std::size_t>(g.nPanels)), etaNew(phiNew.size());
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const int p = (i - 1) * ny + j;
      const Panel& q = g.panels(p);
      const double ux = q.vTotal.x(), uy = q.vTotal.y();
      const int i0 = ux > 0.0 ? i - 1 : i, i1 = i0 + 1;
      const int j0 = uy > 0.0 ? j - 1 : j, j1 = j0 + 1;
      const double hx = X(i1, j) - X(i0, j), hy = Y(i, j1) - Y(i, j0);
      const double Px = (P(i1, j) - P(i0, j)) / hx, Ex = (E(i1, j) - E(i0, j)) / hx;
      const double Py = (P(i, j1) - P(i, j0)) / hy, Ey = (E(i, j1) - E(i, j0)) / hy;
      const Vec3 grad{Px, Py, -q.sigmaOld1};
      const double gn = VECNORM(grad);
      const auto k = static_cast<std::size_t>(p - 1);
      phiNew[k] = q.muOld1 - dt * (VECDOT(cfg.vInf, grad) + 0.5 * gn * gn + 9.81 * q.etaOld1);
      etaNew[k] = q.etaOld1 - dt * (VECDOT(q.vTotal, Vec3{Ex, Ey, 0.0}) + q.sigmaOld1);
    }
  for (int p = 1; p <= g.nPanels; ++p) {
    g.panels(p).mu = phiNew[static_cast<std::size_t>(p - 1)];
    g.panels(p).etaFS = etaNew[static_cast<std::size_t>(p - 1)];
  }
}

}  // namespace tarvik

// Two-equation updates of the non-linear free surface: an implicit kinematic
// step for the elevation, then an implicit dynamic step for the potential
// with the new elevation, on dense upwind operators of the free-surface grid.
#include "freesurface/updatefsnl2.hpp"

#include <string>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/blas.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

using fs::Axis;

bool has_extent(const DArray& a, int n) { return a.allocated() && a.rows() == n && a.cols() == n; }

// 1/dt + Ux d/dx + Uy d/dy, second-order upwind on the local spacings.
void free_stream_operator(DArray& A, const Body& g) {
  A.fill(0.0);
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y();
  for (int p = 1; p <= g.nPanels; ++p) {
    A(p, p) = 1.0 / cfg.dt;
    fs::add_local_row(A, g, p, Axis::X, Ux, Ux, 2);
    fs::add_local_row(A, g, p, Axis::Y, Uy, Uy, 2);
  }
}

// Both inverses of the free-stream operator (the same matrix twice).
void invert_free_stream(const Body& g, DArray& dynInv, DArray& kinInv) {
  const int n = g.nPanels;
  DArray dyn(n, n), kin(n, n);
  free_stream_operator(dyn, g);
  free_stream_operator(kin, g);
  INVERTLU(n, dyn, dynInv);
  INVERTLU(n, kin, kinInv);
}

// b := A^-1 b by LU factorisation of A (overwritten by its factors).
void lu_solve(const char* routine, DArray& A, std::vector<double>& b) {
  const int n = static_cast<int>(b.size()), one = 1;
  std::vector<int> ipiv(b.size());
  int info = 0;
  dgesv_(&n, &one, A.data(), &n, ipiv.data(), b.data(), &n, &info);
  if (info != 0)
    stop_run(std::string(routine) + ": singular free-surface operator, DGESV info = " + std::to_string(info));
}

void store(Body& g, double Panel::*field, const std::vector<double>& x) {
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).*field = x[static_cast<std::size_t>(p - 1)];
}

}  // namespace

void UPDATEFSNL2(int iterNL, int nfs, DArray& dynInv, DArray& kinInv) {
  Body& g = fs::grid();
  if (iterNL == 1 || !has_extent(dynInv, nfs) || !has_extent(kinInv, nfs)) {
    COMPSURFVEL();
    invert_free_stream(g, dynInv, kinInv);
  }
  const fs::Spacing h = fs::uniform_spacing(g);
  const fs::SurfaceState f = fs::gather_state(g);
  const int n = g.nPanels;
  std::vector<double> bK(f.eta.size()), bD(f.eta.size()), eta, mu;
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double dsx = fs::centred_zero(g, f.sigma, p, Axis::X, h.dx);
    const double dsy = fs::centred_zero(g, f.sigma, p, Axis::Y, h.dy);
    const double Rx = f.ux[k] - f.sigma[k] + dsx, Ry = f.uy[k] - f.sigma[k] + dsy;
    bK[k] = f.eta1[k] / cfg.dt - f.sigma[k] + f.eta[k] * (dsx + dsy) +
            Rx * fs::upwind2_zero(g, f.eta, p, Axis::X, h.dx, Rx) +
            Ry * fs::upwind2_zero(g, f.eta, p, Axis::Y, h.dy, Ry);
  }
  fs::apply(kinInv, bK, eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = eta[k];
    const double divU =
        fs::centred_zero(g, f.ux, p, Axis::X, h.dx) + fs::centred_zero(g, f.uy, p, Axis::Y, h.dy);
    bD[k] = -9.81 * e - 0.5 * f.usq[k] + f.mu1[k] / cfg.dt - (f.uz[k] - f.uz1[k]) * e / cfg.dt +
            f.sigma[k] * e * divU + e * f.ux[k] * fs::upwind2_zero(g, f.sigma, p, Axis::X, h.dx, f.ux[k]) +
            e * f.uy[k] * fs::upwind2_zero(g, f.sigma, p, Axis::Y, h.dy, f.uy[k]);
  }
  fs::apply(dynInv, bD, mu);
  store(g, &Panel::mu, mu);
}

void UPDATEFSNL3() {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  const fs::Spacing h = fs::uniform_spacing(g);
  const fs::SurfaceState f = fs::gather_state(g);
  const std::vector<double> mu0 = fs::gather(g, &Panel::mu);
  std::vector<double> Lmu(f.eta.size());
  DArray AD(n, n), AK(n, n), ADinv(n, n), AKinv(n, n);
  AD.fill(0.0);
  AK.fill(0.0);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    Lmu[k] = 0.5 * fs::laplacian(g, mu0, p, h);
    AD(p, p) = 1.0 / cfg.dt;
    fs::add_third_row(AD, g, p, Axis::X, f.Vx[k], h.dx, f.Vx[k] > 0.0);
    fs::add_third_row(AD, g, p, Axis::Y, f.Vy[k], h.dy, f.Vy[k] > 0.0);
    const double ax = f.Vx[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::X, h.dx);
    const double ay = f.Vy[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::Y, h.dy);
    AK(p, p) = 1.0 / cfg.dt + Lmu[k];
    fs::add_third_row(AK, g, p, Axis::X, ax, h.dx, ax > 0.0);
    fs::add_third_row(AK, g, p, Axis::Y, ay, h.dy, ay > 0.0);
  }
  INVERTLU(n, AK, AKinv);
  INVERTLU(n, AD, ADinv);
  std::vector<double> bK(f.eta.size()), bD(f.eta.size()), eta, mu;
  for (std::size_t k = 0; k < bK.size(); ++k) bK[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  fs::apply(AKinv, bK, eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = eta[k];
    const double wx = fs::third_diff(g, f.uz, p, Axis::X, h.dx, e * f.Vx[k] >= 0.0);
    const double wy = fs::third_diff(g, f.uz, p, Axis::Y, h.dy, e * f.Vy[k] >= 0.0);
    bD[k] = 0.5 * f.usq[k] - 9.81 * e + f.mu1[k] / cfg.dt - (f.uz[k] - f.uz1[k]) * e / cfg.dt +
            e * f.Vz[k] * Lmu[k] - e * f.Vx[k] * wx - e * f.Vy[k] * wy;
  }
  fs::apply(ADinv, bD, mu);
  store(g, &Panel::mu, mu);
}

void UPDATEFSNL4(int iterNL, int nfs, DArray& dynInv, DArray& kinInv) {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  if (iterNL == 1 || !has_extent(dynInv, nfs) || !has_extent(kinInv, nfs))
    invert_free_stream(g, dynInv, kinInv);
  // The systems are solved with the free-stream operator itself, which the
  // inverses of iteration 1 stand for over the whole step.
  DArray AK(n, n), AD(n, n);
  free_stream_operator(AK, g);
  free_stream_operator(AD, g);
  const fs::SurfaceState f = fs::gather_state(g);
  std::vector<double> eta(f.eta.size()), mu(f.eta.size());
  for (std::size_t k = 0; k < eta.size(); ++k) eta[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  lu_solve("UPDATEFSNL4", AK, eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double G = fs::free_stream_advection(g, f.uz, p, cfg.vInf.x(), cfg.vInf.y());
    const double H =
        -f.uz[k] * (fs::centred_local(g, f.ux, p, Axis::X) + fs::centred_local(g, f.uy, p, Axis::Y)) +
        f.ux[k] * fs::centred_local(g, f.uz, p, Axis::X) + f.uy[k] * fs::centred_local(g, f.uz, p, Axis::Y);
    mu[k] = -(9.81 + G + H) * eta[k] + 0.5 * f.usq[k] + f.mu1[k] / cfg.dt -
            (f.uz[k] - f.uz1[k]) * eta[k] / cfg.dt;
  }
  lu_solve("UPDATEFSNL4", AD, mu);
  store(g, &Panel::mu, mu);
}

void UPDATEFSNL5() {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  const fs::SurfaceState f = fs::gather_state(g);
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y(), Uz = cfg.vInf.z();
  DArray AK(n, n), AD(n, n);
  AK.fill(0.0);
  AD.fill(0.0);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    AK(p, p) = AD(p, p) = 1.0 / cfg.dt;
    fs::add_local_row(AK, g, p, Axis::X, f.Vx[k], f.Vx[k], 1);
    fs::add_local_row(AD, g, p, Axis::X, Ux, f.Vx[k], 1);
    fs::add_local_row(AK, g, p, Axis::Y, f.Vy[k], f.Vy[k], 1);
    fs::add_local_row(AD, g, p, Axis::Y, Uy, f.Vy[k], 1);
  }
  std::vector<double> eta(f.eta.size()), mu(f.eta.size());
  for (std::size_t k = 0; k < eta.size(); ++k) eta[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  lu_solve("UPDATEFSNL5", AK, eta);
  store(g, &Panel::etaFS, eta);
  for (std::size_t k = 0; k < mu.size(); ++k)
    mu[k] = -9.81 * eta[k] - 0.5 * f.usq[k] + Uz * f.sigma[k] + f.mu1[k] / cfg.dt;
  lu_solve("UPDATEFSNL5", AD, mu);
  store(g, &Panel::mu, mu);
}

}  // namespace tarvik

// Two-equation updates of the non-linear free surface: an implicit kinematic
// step for the elevation, then an implicit dynamic step for the potential
// with the new elevation, on band upwind operators of the free-surface grid.
#include "freesurface/updatefsnl2.hpp"

#include <string>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

using fs::Axis;

// A default or differently sized factor set fails this test, so callers passing factors from
// another grid get a rebuild instead of a solve of the wrong order.
bool has_extent(const BandLU& a, int n) { return a.allocated() && a.rows() == n; }

// 1/dt + Ux d/dx + Uy d/dy, second-order upwind on the local spacings.
BandMatrix free_stream_operator(const Body& g) {
  BandMatrix A = fs::grid_operator(g);
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y();
  for (int p = 1; p <= g.nPanels; ++p) {
    A(p, p) = 1.0 / cfg.dt;
    fs::add_local_row(A, g, p, Axis::X, Ux, Ux, 2);
    fs::add_local_row(A, g, p, Axis::Y, Uy, Uy, 2);
  }
  return A;
}

// Both factors of the free-stream operator (the same matrix twice).
void invert_free_stream(const Body& g, BandLU& dynInv, BandLU& kinInv) {
  // The operator depends on the configured stream and time step and on the grid, not on the
  // iterate, which is why its factors can serve several iterations.
  const int n = g.nPanels;
  const BandMatrix A = free_stream_operator(g);
  INVERTBAND(n, A, dynInv);
  INVERTBAND(n, A, kinInv);
}

// b := A^-1 b by band LU factorisation of A.
void lu_solve(const char* routine, const BandMatrix& A, std::vector<double>& b) {
  // The factors live for this call alone; b enters as the right-hand side and leaves as the
  // solution.
  BandLU F;
  const int info = factor_band(A, F);
  // In DGBTRF a positive info is the index of an exactly zero pivot, so 7 means the seventh; the
  // run stops before b is divided by it.
  if (info != 0)
    stop_run(std::string(routine) + ": singular free-surface operator, DGBTRF info = " + std::to_string(info));
  F.solve(b);
}

// Panels count from 1 and vectors from 0, so panel 1 takes x[0]; x must hold an entry for each
// panel.
void store(Body& g, double Panel::*field, const std::vector<double>& x) {
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).*field = x[static_cast<std::size_t>(p - 1)];
}

}  // namespace

void UPDATEFSNL2(int iterNL, int nfs, BandLU& dynInv, BandLU& kinInv) {
  Body& g = fs::grid();
  // Iteration 1 of every step rebuilds the factors, so a changed stream or time step is picked up
  // there; later iterations reuse them if their order is nfs.
  if (iterNL == 1 || !has_extent(dynInv, nfs) || !has_extent(kinInv, nfs)) {
    COMPSURFVEL();
    invert_free_stream(g, dynInv, kinInv);
  }
  const fs::Spacing h = fs::uniform_spacing(g);
  // This snapshot precedes both writes to the panels, so f.eta below stays the elevation on entry
  // even after etaFS has been stored.
  const fs::SurfaceState f = fs::gather_state(g);
  const int n = g.nPanels;
  std::vector<double> bK(f.eta.size()), bD(f.eta.size()), eta, mu;
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double dsx = fs::centred_zero(g, f.sigma, p, Axis::X, h.dx);
    const double dsy = fs::centred_zero(g, f.sigma, p, Axis::Y, h.dy);
    const double Rx = f.ux[k] - f.sigma[k] + dsx, Ry = f.uy[k] - f.sigma[k] + dsy;
    // Only eta1 belongs to the previous step. The products with f.eta are lagged by one iteration
    // and kept on the right, which leaves the matrix independent of the iterate.
    bK[k] = f.eta1[k] / cfg.dt - f.sigma[k] + f.eta[k] * (dsx + dsy) +
            Rx * fs::upwind2_zero(g, f.eta, p, Axis::X, h.dx, Rx) +
            Ry * fs::upwind2_zero(g, f.eta, p, Axis::Y, h.dy, Ry);
  }
  eta = bK;
  kinInv.solve(eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = eta[k];
    const double divU =
        fs::centred_zero(g, f.ux, p, Axis::X, h.dx) + fs::centred_zero(g, f.uy, p, Axis::Y, h.dy);
    // The new elevation e is used, not f.eta, so the kinematic solve must come first. With dt =
    // 0.05, uz rising from 0.10 to 0.12 and e = 0.2, the rate term is -0.4 * 0.2 = -0.08 beside
    // -1.962 from gravity.
    bD[k] = -9.81 * e - 0.5 * f.usq[k] + f.mu1[k] / cfg.dt - (f.uz[k] - f.uz1[k]) * e / cfg.dt +
            f.sigma[k] * e * divU + e * f.ux[k] * fs::upwind2_zero(g, f.sigma, p, Axis::X, h.dx, f.ux[k]) +
            e * f.uy[k] * fs::upwind2_zero(g, f.sigma, p, Axis::Y, h.dy, f.uy[k]);
  }
  mu = bD;
  dynInv.solve(mu);
  store(g, &Panel::mu, mu);
}

// Both matrices contain velocities of the current iterate, so they are built and factored on every
// call and no factors pass between calls.
void UPDATEFSNL3() {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  const fs::Spacing h = fs::uniform_spacing(g);
  const fs::SurfaceState f = fs::gather_state(g);
  const std::vector<double> mu0 = fs::gather(g, &Panel::mu);
  std::vector<double> Lmu(f.eta.size());
  BandMatrix AD = fs::grid_operator(g), AK = fs::grid_operator(g);
  BandLU ADinv, AKinv;
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    // Half the second differences of the potential on entry; the same values enter the kinematic
    // diagonal and the dynamic right-hand side.
    Lmu[k] = 0.5 * fs::laplacian(g, mu0, p, h);
    AD(p, p) = 1.0 / cfg.dt;
    fs::add_third_row(AD, g, p, Axis::X, f.Vx[k], h.dx, f.Vx[k] > 0.0);
    fs::add_third_row(AD, g, p, Axis::Y, f.Vy[k], h.dy, f.Vy[k] > 0.0);
    // The elevation on entry times the slope of uz corrects the advecting velocity, and the
    // corrected value also picks the side. With Vx = 0.1, eta = -0.5 and slope 0.4, ax = -0.1, so
    // AK differences on the opposite side to AD.
    const double ax = f.Vx[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::X, h.dx);
    const double ay = f.Vy[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::Y, h.dy);
    AK(p, p) = 1.0 / cfg.dt + Lmu[k];
    fs::add_third_row(AK, g, p, Axis::X, ax, h.dx, ax > 0.0);
    fs::add_third_row(AK, g, p, Axis::Y, ay, h.dy, ay > 0.0);
  }
  INVERTBAND(n, AK, AKinv);
  INVERTBAND(n, AD, ADinv);
  std::vector<double> bK(f.eta.size()), bD(f.eta.size()), eta, mu;
  for (std::size_t k = 0; k < bK.size(); ++k) bK[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  eta = bK;
  AKinv.solve(eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = eta[k];
    // The side follows the sign of e times the velocity, so it switches between crest and trough:
    // Vx = 2 gives true for e = 0.2 and false for e = -0.2.
    const double wx = fs::third_diff(g, f.uz, p, Axis::X, h.dx, e * f.Vx[k] >= 0.0);
    const double wy = fs::third_diff(g, f.uz, p, Axis::Y, h.dy, e * f.Vy[k] >= 0.0);
    // The half square is positive because AD advects with the local velocity; UPDATEFSNL5, whose
    // dynamic operator carries the free stream, subtracts it.
    bD[k] = 0.5 * f.usq[k] - 9.81 * e + f.mu1[k] / cfg.dt - (f.uz[k] - f.uz1[k]) * e / cfg.dt +
            e * f.Vz[k] * Lmu[k] - e * f.Vx[k] * wx - e * f.Vy[k] * wy;
  }
  mu = bD;
  ADinv.solve(mu);
  store(g, &Panel::mu, mu);
}

void UPDATEFSNL4(int iterNL, int nfs, BandLU& dynInv, BandLU& kinInv) {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  if (iterNL == 1 || !has_extent(dynInv, nfs) || !has_extent(kinInv, nfs))
    invert_free_stream(g, dynInv, kinInv);
  // The systems are solved with the free-stream operator itself, which the
  // factors of iteration 1 stand for over the whole step.
  const BandMatrix A = free_stream_operator(g);
  const fs::SurfaceState f = fs::gather_state(g);
  std::vector<double> eta(f.eta.size()), mu(f.eta.size());
  for (std::size_t k = 0; k < eta.size(); ++k) eta[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  lu_solve("UPDATEFSNL4", A, eta);
  store(g, &Panel::etaFS, eta);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    // G and H act as additions to gravity on the new elevation: G = 0.3 and H = -0.1 make the
    // factor 10.01.
    const double G = fs::free_stream_advection(g, f.uz, p, cfg.vInf.x(), cfg.vInf.y());
    const double H =
        -f.uz[k] * (fs::centred_local(g, f.ux, p, Axis::X) + fs::centred_local(g, f.uy, p, Axis::Y)) +
        f.ux[k] * fs::centred_local(g, f.uz, p, Axis::X) + f.uy[k] * fs::centred_local(g, f.uz, p, Axis::Y);
    mu[k] = -(9.81 + G + H) * eta[k] + 0.5 * f.usq[k] + f.mu1[k] / cfg.dt -
            (f.uz[k] - f.uz1[k]) * eta[k] / cfg.dt;
  }
  lu_solve("UPDATEFSNL4", A, mu);
  store(g, &Panel::mu, mu);
}

void UPDATEFSNL5() {
  Body& g = fs::grid();
  const int n = g.nPanels;
  COMPSURFVEL();
  const fs::SurfaceState f = fs::gather_state(g);
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y(), Uz = cfg.vInf.z();
  BandMatrix AK = fs::grid_operator(g), AD = fs::grid_operator(g);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    AK(p, p) = AD(p, p) = 1.0 / cfg.dt;
    fs::add_local_row(AK, g, p, Axis::X, f.Vx[k], f.Vx[k], 1);
    // The dynamic row keeps the free stream as its coefficient but takes its side from the local
    // velocity, as the kinematic row does. With Ux = -2 and Vx = 0.3 it differences on the side of
    // 0.3.
    fs::add_local_row(AD, g, p, Axis::X, Ux, f.Vx[k], 1);
    fs::add_local_row(AK, g, p, Axis::Y, f.Vy[k], f.Vy[k], 1);
    fs::add_local_row(AD, g, p, Axis::Y, Uy, f.Vy[k], 1);
  }
  std::vector<double> eta(f.eta.size()), mu(f.eta.size());
  for (std::size_t k = 0; k < eta.size(); ++k) eta[k] = f.eta1[k] / cfg.dt - f.sigma[k];
  lu_solve("UPDATEFSNL5", AK, eta);
  store(g, &Panel::etaFS, eta);
  // Each entry needs the new elevation, so this follows the AK solve; the Uz term drops out for a
  // horizontal stream.
  for (std::size_t k = 0; k < mu.size(); ++k)
    mu[k] = -9.81 * eta[k] - 0.5 * f.usq[k] + Uz * f.sigma[k] + f.mu1[k] / cfg.dt;
  lu_solve("UPDATEFSNL5", AD, mu);
  store(g, &Panel::mu, mu);
}

}  // namespace tarvik

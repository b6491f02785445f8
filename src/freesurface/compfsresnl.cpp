// Residual check of the non-linear free-surface model: kinematic and dynamic
// residuals of the current elevation, potential and surface velocities on
// every free-surface panel, their norms, and the per-panel residual file.
#include "freesurface/compfsresnl.hpp"

#include <cmath>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

using fs::Axis;

// First-order upwind difference of w along the axis, towards lower indices
// for a >= 0; no term where the upwind neighbour lies beyond the grid.
double upwind1(const Body& g, const std::vector<double>& w, int p, Axis axis, double a) {
  const fs::GridPos q = fs::grid_pos(g, p);
  const int l = axis == Axis::X ? q.i : q.j, len = axis == Axis::X ? g.nx : g.ny;
  const int step = axis == Axis::X ? g.ny : 1;
  const auto at = [&](int k) { return w[static_cast<std::size_t>(k - 1)]; };
  if (a >= 0.0) return l > 1 ? at(p) - at(p - step) : 0.0;
  return l < len ? at(p + step) - at(p) : 0.0;
}

}  // namespace

namespace fs {

void write_residual_file(const Body& g, const std::vector<double>& rEta, const std::vector<double>& rPhi) {
  TextFile f(paths.workDir + "residuals_FS.dat", TextFile::Mode::Replace);
  f.lines((ff::FreeRecord() << "VARIABLES = X,Y,Z,reseta,resphi").lines());
  for (int p = 1; p <= g.nPanels; ++p) {
    const Vec3& c = g.panels(p).centre;
    const auto k = static_cast<std::size_t>(p - 1);
    f.lines((ff::FreeRecord() << c.x() << c.y() << c.z() << rEta[k] << rPhi[k]).lines());
  }
  f.close();
}

}  // namespace fs

void COMPFSRESNL(double& resEta, double& resPhi) {
  COMPSURFVEL();
  const Body& g = fs::grid();
  const int n = g.nPanels;
  const auto nn = static_cast<std::size_t>(n);
  const double dt = cfg.dt;
  const fs::Spacing h = fs::uniform_spacing(g);
  const std::vector<double> eta = fs::gather(g, &Panel::etaFS), mu = fs::gather(g, &Panel::mu);
  std::vector<double> w(nn);
  for (int p = 1; p <= n; ++p) w[static_cast<std::size_t>(p - 1)] = g.panels(p).vPert.z();

  // Operators: B1 on the stream, B2 on the local surface velocity.
  BandMatrix B1 = fs::grid_operator(g), B2 = fs::grid_operator(g);
  fs::third_upwind_operator(B1, g, h, cfg.vInf.x(), cfg.vInf.y(), dt);
  std::vector<double> Lh(nn);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const Panel& q = g.panels(p);
    Lh[k] = fs::laplacian(g, mu, p, h);
    const double ut = q.vTotal.x() + eta[k] * fs::centred_onesided(g, w, p, Axis::X, h.dx);
    const double vt = q.vTotal.y() + eta[k] * fs::centred_onesided(g, w, p, Axis::Y, h.dy);
    B2(p, p) = 1.0 / dt + 0.5 * Lh[k];
    fs::add_third_row(B2, g, p, Axis::X, ut, h.dx, ut >= 0.0);
    fs::add_third_row(B2, g, p, Axis::Y, vt, h.dy, vt >= 0.0);
  }
  std::vector<double> B2eta, B1mu;
  fs::apply(B2, eta, B2eta);
  fs::apply(B1, mu, B1mu);

  std::vector<double> rEta(nn), rPhi(nn);
  for (int p = 1; p <= n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const Panel& q = g.panels(p);
    const double e = eta[k];
    rEta[k] = q.etaOld1 / dt - q.sigma - B2eta[k];
    const double a = e * q.vTotal.x(), b = e * q.vTotal.y();
    const double vp = VECNORM(q.vPert);
    rPhi[k] = -9.81 * e - 0.5 * vp * vp + q.muOld1 / dt - B1mu[k] - e * (w[k] - q.vPertOld1.z()) / dt +
              0.5 * e * q.vTotal.z() * Lh[k] - a * upwind1(g, w, p, Axis::X, a) / h.dx -
              b * upwind1(g, w, p, Axis::Y, b) / h.dy;
  }
  resEta = fs::norm2(rEta);
  resPhi = fs::norm2(rPhi);
  fs::write_residual_file(g, rEta, rPhi);
}

}  // namespace tarvik

// Alternative residual checks of the non-linear free surface: per member an
// operator on the elevation and one on the potential, the remaining terms of
// the kinematic and dynamic conditions panel by panel, and the norms.
#include "freesurface/compfsresnl2.hpp"

#include <vector>

#include "freesurface/compfsresnl.hpp"
#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

using fs::Axis;

// Refreshed velocities, the fields, and the two operators with 1/dt on the
// diagonal.
struct Check {
  const Body& g;
  fs::SurfaceState f;
  // A acts on the elevation in the kinematic condition, B on the potential in the dynamic one.
  // They are separate matrices because three of the four checks give them different entries.
  BandMatrix A, B;
  int n;
};

// Common opening of the checks. COMPSURFVEL has to come before gather_state, otherwise the
// gathered velocities would be those from before the refresh. Each check then adds its advection
// rows to A and B.
Check start_check() {
  COMPSURFVEL();
  const Body& g = fs::grid();
  const int n = g.nPanels;
  Check c{g, fs::gather_state(g), fs::grid_operator(g), fs::grid_operator(g), n};
  // A plain assignment, so it must come before the advection rows, which add to the same diagonal
  // entries.
  for (int p = 1; p <= n; ++p) c.A(p, p) = c.B(p, p) = 1.0 / cfg.dt;
  return c;
}

std::vector<double> times(const BandMatrix& M, const std::vector<double>& x) {
  std::vector<double> y;
  fs::apply(M, x, y);
  return y;
}

}  // namespace

// The residuals are built in place: rEta and rPhi first receive the products A eta and B mu, then
// each entry is replaced by the remaining terms minus that product.
void COMPFSRESNL2(double& resEta, double& resPhi) {
  Check c = start_check();
  const fs::SurfaceState& f = c.f;
  const Body& g = c.g;
  const fs::Spacing h = fs::uniform_spacing(g);
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y(), dt = cfg.dt;
  for (int p = 1; p <= c.n; ++p) {
    fs::add_local_row(c.A, g, p, Axis::X, Ux, Ux, 2);
    fs::add_local_row(c.A, g, p, Axis::Y, Uy, Uy, 2);
  }
  // Both conditions share the free-stream advection here, so B is copied once A is complete, time
  // diagonal included.
  c.B = c.A;
  std::vector<double> rEta = times(c.A, f.eta), rPhi = times(c.B, f.mu);
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double dsx = fs::centred_zero(g, f.sigma, p, Axis::X, h.dx);
    const double dsy = fs::centred_zero(g, f.sigma, p, Axis::Y, h.dy);
    const double ut = f.ux[k] - f.sigma[k] + dsx, vt = f.uy[k] - f.sigma[k] + dsy;
    rEta[k] = f.eta1[k] / dt - f.sigma[k] + f.eta[k] * (dsx + dsy) +
              ut * fs::upwind2_zero(g, f.eta, p, Axis::X, h.dx, ut) +
              vt * fs::upwind2_zero(g, f.eta, p, Axis::Y, h.dy, vt) - rEta[k];
  }
  resEta = fs::norm2(rEta);
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = f.eta[k];
    const double divU =
        fs::centred_zero(g, f.ux, p, Axis::X, h.dx) + fs::centred_zero(g, f.uy, p, Axis::Y, h.dy);
    // B advects mu by the free stream alone, so the half square of the perturbation velocity
    // enters with a minus sign. In COMPFSRESNL3 the total velocity advects mu and already brings
    // in the full square, hence the plus sign there.
    rPhi[k] = -9.81 * e - 0.5 * f.usq[k] + f.mu1[k] / dt - e * (f.uz[k] - f.uz1[k]) / dt +
              f.sigma[k] * e * divU + e * f.ux[k] * fs::upwind2_zero(g, f.sigma, p, Axis::X, h.dx, f.ux[k]) +
              e * f.uy[k] * fs::upwind2_zero(g, f.sigma, p, Axis::Y, h.dy, f.uy[k]) - rPhi[k];
  }
  resPhi = fs::norm2(rPhi);
}

// All rows of A and B must be in place before the products are taken. Smu is kept from the first
// loop because the dynamic residual needs it again.
void COMPFSRESNL3(double& resEta, double& resPhi) {
  Check c = start_check();
  const fs::SurfaceState& f = c.f;
  const Body& g = c.g;
  const fs::Spacing h = fs::uniform_spacing(g);
  const double dt = cfg.dt;
  std::vector<double> Smu(f.mu.size());
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    fs::add_third_row(c.B, g, p, Axis::X, f.Vx[k], h.dx, f.Vx[k] > 0.0);
    fs::add_third_row(c.B, g, p, Axis::Y, f.Vy[k], h.dy, f.Vy[k] > 0.0);
    // Here e and a are the corrected advecting velocities, and the sign of each picks its own
    // upwind side in A, which can differ from that in B. With Vx = 0.1, eta = 0.5 and a uz slope
    // of -0.4, e is -0.1 and A looks the other way from B. In the later loop e is the elevation.
    const double e = f.Vx[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::X, h.dx);
    const double a = f.Vy[k] + f.eta[k] * fs::centred_onesided(g, f.uz, p, Axis::Y, h.dy);
    Smu[k] = 0.5 * fs::laplacian(g, f.mu, p, h);
    c.A(p, p) += Smu[k];
    fs::add_third_row(c.A, g, p, Axis::X, e, h.dx, e > 0.0);
    fs::add_third_row(c.A, g, p, Axis::Y, a, h.dy, a > 0.0);
  }
  std::vector<double> rEta = times(c.A, f.eta), rPhi = times(c.B, f.mu);
  for (std::size_t k = 0; k < rEta.size(); ++k) rEta[k] = f.eta1[k] / dt - f.sigma[k] - rEta[k];
  resEta = fs::norm2(rEta);
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    const double e = f.eta[k];
    // The side follows the sign of elevation times velocity, not of the velocity alone: e = -0.2
    // and Vx = 3 give -0.6, so the flag is false. A zero product counts as positive.
    const double wx = fs::third_diff(g, f.uz, p, Axis::X, h.dx, e * f.Vx[k] >= 0.0);
    const double wy = fs::third_diff(g, f.uz, p, Axis::Y, h.dy, e * f.Vy[k] >= 0.0);
    rPhi[k] = 0.5 * f.usq[k] - 9.81 * e + f.mu1[k] / dt - e * (f.uz[k] - f.uz1[k]) / dt +
              e * f.Vz[k] * Smu[k] - e * f.Vx[k] * wx - e * f.Vy[k] * wy - rPhi[k];
  }
  resPhi = fs::norm2(rPhi);
  // Has to wait until both vectors hold residuals instead of operator products.
  fs::write_residual_file(g, rEta, rPhi);
}

// The residuals are the condition minus the known terms, opposite in sign to COMPFSRESNL2 and
// COMPFSRESNL3, which leaves the norms unaffected.
void COMPFSRESNL4(double& resEta, double& resPhi) {
  Check c = start_check();
  const fs::SurfaceState& f = c.f;
  const Body& g = c.g;
  const double dt = cfg.dt;
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    for (BandMatrix* M : {&c.A, &c.B}) {
      fs::add_local_row(*M, g, p, Axis::X, f.Vx[k], f.Vx[k], 1);
      fs::add_local_row(*M, g, p, Axis::Y, f.Vy[k], f.Vy[k], 1);
    }
    // By the product rule this turns V . grad eta into the divergence of eta V. Only A gets it, as
    // the potential is not advected in conservative form.
    c.A(p, p) += fs::centred_local(g, f.Vx, p, Axis::X) + fs::centred_local(g, f.Vy, p, Axis::Y);
  }
  std::vector<double> rEta = times(c.A, f.eta), rPhi = times(c.B, f.mu);
  for (std::size_t k = 0; k < rEta.size(); ++k) rEta[k] = rEta[k] + f.sigma[k] - f.eta1[k] / dt;
  resEta = fs::norm2(rEta);
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    // Part of the factor on the elevation in the dynamic condition: the horizontal advection of uz
    // minus uz times the horizontal divergence.
    const double c2 =
        -f.uz[k] * (fs::centred_local(g, f.ux, p, Axis::X) + fs::centred_local(g, f.uy, p, Axis::Y)) +
        f.ux[k] * fs::centred_local(g, f.uz, p, Axis::X) + f.uy[k] * fs::centred_local(g, f.uz, p, Axis::Y);
    rPhi[k] = (fs::free_stream_advection(g, f.uz, p, cfg.vInf.x(), cfg.vInf.y()) + c2 + 9.81) * f.eta[k] +
              (-0.5 * f.usq[k] - f.mu1[k] / dt + rPhi[k] + f.eta[k] * (f.uz[k] - f.uz1[k]) / dt);
  }
  resPhi = fs::norm2(rPhi);
}

void COMPFSRESNL5(double& resEta, double& resPhi) {
  Check c = start_check();
  const fs::SurfaceState& f = c.f;
  const Body& g = c.g;
  const double Ux = cfg.vInf.x(), Uy = cfg.vInf.y(), Uz = cfg.vInf.z(), dt = cfg.dt;
  for (int p = 1; p <= c.n; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    fs::add_local_row(c.A, g, p, Axis::X, f.Vx[k], f.Vx[k], 1);
    fs::add_local_row(c.A, g, p, Axis::Y, f.Vy[k], f.Vy[k], 1);
    // The first velocity is the weight and the second picks the upwind side. With Ux = 2 and Vx =
    // -0.1 the weight stays 2 but the difference is taken on the side of a negative velocity.
    fs::add_local_row(c.B, g, p, Axis::X, Ux, f.Vx[k], 1);
    fs::add_local_row(c.B, g, p, Axis::Y, Uy, f.Vy[k], 1);
  }
  std::vector<double> rEta = times(c.A, f.eta), rPhi = times(c.B, f.mu);
  for (std::size_t k = 0; k < rEta.size(); ++k) rEta[k] = rEta[k] + f.sigma[k] - f.eta1[k] / dt;
  resEta = fs::norm2(rEta);
  // B holds only the horizontal free stream, so the vertical part enters separately as -Uz sigma.
  for (std::size_t k = 0; k < rPhi.size(); ++k)
    rPhi[k] = 0.5 * f.usq[k] + 9.81 * f.eta[k] - Uz * f.sigma[k] - f.mu1[k] / dt + rPhi[k];
  resPhi = fs::norm2(rPhi);
}

}  // namespace tarvik

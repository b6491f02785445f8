// Loads on the panelled surfaces: the pressure coefficient of the unsteady
// Bernoulli equation, Cp = 1 - |V|^2/U^2 - (d mu/dt)/U^2 with a second-order
// backward difference, its dynamic pressure and the hydrostatic part, summed
// into the pressure, viscous and total forces and moments of each surface.
#include "output/comppressforces.hpp"

#include <cmath>

#include "run/state.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

// Adds v to row it of a (nSteps, 3) history.
void add_row(DArray& h, int it, const Vec3& v) {
  for (int c = 1; c <= 3; ++c) h(it, c) += v(c);
}

void zero_rows(Body& b, int it) {
  for (DArray* h : {&b.F, &b.FPres, &b.FVisc, &b.F2D, &b.M, &b.MPres, &b.MVisc})
    for (int c = 1; c <= 3; ++c) (*h)(it, c) = 0.0;
}

// Cp, presDyn and pres of one panel; hydroSign is -1 on real surfaces, +1 on
// image bodies and 0 without hydrostatics.
void panel_pressure(Panel& p, double U2, double hydroSign) {
  const double V = VECNORM(p.vTotal);
  double cp = 1.0 - V * V / U2;
  if (!cfg.isSteady) cp -= (3.0 * p.mu - 4.0 * p.muOld1 + p.muOld2) / cfg.dt / U2;
  p.Cp = cp;
  p.presDyn = cp * (0.5 * U2) * cfg.rho;
  p.pres = hydroSign == 0.0 ? p.presDyn : p.presDyn + hydroSign * p.centre.z() * 9.81 * cfg.rho;
}

// Midspan strip force of the dynamic pressure, scaled to the whole surface area.
void midspan_force(Body& b, int it, double areaTotal) {
  const int s = b.nSpan / 2 + 1;
  double areaStrip = 0.0;
  Vec3 f;
  for (int j = (s - 1) * b.nChord + 1; j <= s * b.nChord; ++j) {
    const Panel& p = b.panels(j);
    f -= p.presDyn * p.area * p.normal;
    areaStrip += p.area;
  }
  for (int c = 1; c <= 3; ++c) b.F2D(it, c) = f(c) / areaStrip * areaTotal;
}

void surface_loads(Body& b, int it, double U2, double hydroSign) {
  zero_rows(b, it);
  double areaTotal = 0.0;
  for (int j = 1; j <= b.nPanels; ++j) areaTotal += b.panels(j).area;

  for (int j = 1; j <= b.nPanels; ++j) {
    Panel& p = b.panels(j);
    panel_pressure(p, U2, hydroSign);
    const Vec3 r = p.centre - cfg.refPoint;
    const Vec3 c = VECCROSS(r, p.normal);
    // A positive pressure pushes against the outward normal.
    add_row(b.FPres, it, -(p.presDyn * p.area) * p.normal);
    add_row(b.MPres, it, -(p.presDyn * p.area) * c);
    add_row(b.F, it, -(p.pres * p.area) * p.normal);
    add_row(b.M, it, -(p.pres * p.area) * c);
    if (cfg.isBL) {
      const Vec3 fv = p.area * Vec3(p.tauViscX, p.tauViscY, p.tauViscZ);
      const Vec3 mv = VECCROSS(r, fv);
      add_row(b.FVisc, it, fv);
      add_row(b.MVisc, it, mv);
      add_row(b.F, it, fv);
      add_row(b.M, it, mv);
    }
  }
  if (cfg.save2D == 1 && b.nSpan >= 1) midspan_force(b, it, areaTotal);
}

}  // namespace

void COMPPRESSFORCES(int it) {
  const double U = VECNORM(cfg.vRef);
  const double U2 = U * U;
  const bool withFS = cfg.isFS >= 1 && cfg.isFS <= 5;
  const bool hydrostatic = withFS || cfg.isDB == 1;
  const double realSign = hydrostatic ? -1.0 : 0.0;

  for (int k = 1; k <= cfg.nBodies; ++k) surface_loads(sys.bodies(k), it, U2, realSign);
  if (withFS) surface_loads(sys.bodies(cfg.nBodies + 1), it, U2, realSign);
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) surface_loads(sys.bodies(k), it, U2, 1.0);
}

}  // namespace tarvik

// Unsteady Bernoulli pressure of the double-body base flow on every body and
// double-body copy, and the force of its dynamic pressure. A copy's doublets
// mirror the body's (equal for isFS 2, opposite for isFS 3), and so does the
// time derivative of its potential: the copy takes the body's formula, which
// gives equal Cp at mirrored points of a symmetric flow.
#include "output/comppressdb.hpp"

#include "run/state.hpp"

namespace tarvik {

namespace {

// CpDB, presDynDB of every panel and row it of FDB of one surface.
void surface_pressure(Body& b, int it, double U2) {
  for (int c = 1; c <= 3; ++c) b.FDB(it, c) = 0.0;
  for (int j = 1; j <= b.nPanels; ++j) {
    Panel& p = b.panels(j);
    const double v = VECNORM(p.vTotalDB);
    double cp = 1.0 - v * v / U2;
    if (it != 1) cp -= (3.0 * p.muDB - 4.0 * p.muDBOld1 + p.muDBOld2) / cfg.dt / U2;
    p.CpDB = cp;
    p.presDynDB = cp * (0.5 * U2) * cfg.rho;
    for (int c = 1; c <= 3; ++c) b.FDB(it, c) -= p.presDynDB * p.area * p.normal(c);
  }
}

}  // namespace

void COMPPRESSDB(int it) {
  const double vr = VECNORM(cfg.vRef);
  const double U2 = vr * vr;
  for (int k = 1; k <= cfg.nBodies; ++k) surface_pressure(sys.bodies(k), it, U2);
  for (int k = 1; k <= cfg.nBodies; ++k) surface_pressure(sys.dbBodies(k), it, U2);
}

}  // namespace tarvik

// Kutta rows of type 1: equal pressure at the centres of the two trailing-edge
// panels of each strip, the doublet part of their velocity being the surface
// gradient of the doublet strength, linearised about the known velocity.
#include "solve/kuttacell.hpp"

#include "run/state.hpp"
#include "solve/kuttastencil.hpp"

namespace tarvik {

void COMPKUTTACELL(int iBody, int Nw, int it) {
  Body& b = sys.bodies(iBody);
  const bool withDB = cfg.isFS == 2 || cfg.isFS == 3;
  b.kuttaMat.fill(0.0);
  b.kuttaRHS.fill(0.0);
  if (withDB) b.kuttaRHSDB.fill(0.0);
  const double kt = 2.0 / cfg.dt;
  const Array<Panel>& p = b.panels;

  for (int j = 1; j <= b.nSpan; ++j) {
    const int F = b.teFirst(j);
    const int L = b.teLast(j);
    const Vec3 uF = kutta_known_velocity(p(F));
    const Vec3 uL = kutta_known_velocity(p(L));

    // Own weights, the unsteady diagonal, then the neighbours' weights.
    b.kuttaMat(j, F) += 2.0 * VECDOT(uF, p(F).gradCoef);
    b.kuttaMat(j, L) += -2.0 * VECDOT(uL, p(L).gradCoef);
    if (!cfg.isSteady && it != 1) {
      b.kuttaMat(j, F) += kt;
      b.kuttaMat(j, L) -= kt;
    }
    for (int k = 1; k <= 4; ++k) {
      const int mF = p(F).neighbour(k);
      if (mF > 0) b.kuttaMat(j, mF) += 2.0 * VECDOT(uF, p(F).gradNb(k));
      const int mL = p(L).neighbour(k);
      if (mL > 0) b.kuttaMat(j, mL) += -2.0 * VECDOT(uL, p(L).gradNb(k));
    }

    const double base = VECDOT(uL, uL) - VECDOT(uF, uF);
    b.kuttaRHS(j) = base;
    if (!cfg.isSteady) b.kuttaRHS(j) -= kt * (p(L).muOld1 - p(F).muOld1);
    const bool underFS = cfg.isFS >= 1 && cfg.isFS <= 5;
    const double hydro = 19.62 * (p(L).centre.z() - p(F).centre.z());
    if (underFS) b.kuttaRHS(j) -= hydro;
    if (withDB) {
      b.kuttaRHSDB(j) = base;
      if (!cfg.isSteady) b.kuttaRHSDB(j) -= kt * (p(L).muDBOld1 - p(F).muDBOld1);
      b.kuttaRHSDB(j) += hydro;
    }
  }
}

}  // namespace tarvik

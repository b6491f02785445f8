// Perturbation and total surface velocities of the principal and of the
// double-body flow from the surface gradients of the doublet strengths.
#include "panels/compsurfvel.hpp"

#include "panels/compgradcoeff.hpp"
#include "panels/surfaces.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Velocities of the panels of surface s: from mu into vPert and vTotal, or
// (db) from muDB into vPertDB and vTotalDB.
void surface_velocities(Body& s, bool db) {
  for (int j = 1; j <= s.nPanels; ++j) {
    Panel& p = s.panels(j);
    Vec3 g;
    if (db)
      COMPGRADMUDB(s, p, g);
    else
      COMPGRADMU(s, p, g);
    Vec3& vPert = db ? p.vPertDB : p.vPert;
    vPert = g + p.sigma * p.normal;
    (db ? p.vTotalDB : p.vTotal) = p.vOnset + vPert;
  }
}

}  // namespace

void COMPSURFVEL() {
  const int n = all_surfaces_count();
  for (int k = 1; k <= n; ++k) surface_velocities(sys.bodies(k), false);
}

void COMPSURFVELDB() {
  for (int b = 1; b <= cfg.nBodies; ++b) {
    surface_velocities(sys.bodies(b), true);
    surface_velocities(sys.dbBodies(b), true);
  }
}

}  // namespace tarvik

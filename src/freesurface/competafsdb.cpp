// Elevation of the plane of symmetry of the image-body model, read as a free
// surface: the induced velocity at each output-grid panel centre and the
// linearised dynamic condition eta = -(v . U)/g.
#include "freesurface/competafsdb.hpp"

#include "panels/compindvel.hpp"
#include "run/blasthreads.hpp"
#include "run/state.hpp"

namespace tarvik {

void COMPETAFSDB(Body& grid) {
  const Vec3 U = cfg.vInf;
  const int n = grid.nPanels;
  Panel* panels = grid.panels.data();
  // Every grid panel sees every body, free-surface and wake panel.
  const int team = loop_threads(static_cast<double>(n) * (state.N + state.nWakeTot));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int k = 0; k < n; ++k) {
    Panel& p = panels[k];
    Vec3 v;
    COMPINDVEL3(p.centre.x(), p.centre.y(), p.centre.z(), 1, 1, v);
    p.vTotal = v + U;
    p.etaFS = -(v.x() * U.x() + v.y() * U.y() + v.z() * U.z()) * 0.1019367991845056;
  }
}

}  // namespace tarvik

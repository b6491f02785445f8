// Checks of the mesh conventions at set-up: outward normals of every body and
// lifting strips that start at their trailing edge.
#include "run/meshchecks.hpp"

#include <cmath>
#include <string>

#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

// Normals that point into a body enclose a negative volume. A surface that
// encloses nothing (a plate: the volume is below 1e-3 of what the normals'
// distances from the centroid allow) tells nothing.
void check_normals(int ib, const Body& b) {
  double area = 0.0;
  Vec3 c;
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    if (!(p.area > 0.0)) continue;
    area += p.area;
    c += p.area * p.centre;
  }
  if (!(area > 0.0)) return;
  c = c / area;
  double vol = 0.0, span = 0.0, reach = 0.0;
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    if (!(p.area > 0.0)) continue;
    const double h = VECDOT(p.centre - c, p.normal);
    vol += p.area * h;
    span += p.area * std::fabs(h);
    reach += p.area * VECNORM(p.centre - c);
  }
  if (!(span > 1e-3 * reach)) return;
  if (vol < -0.5 * span)
    stop_run(
        "Error ! The panel normals of body " + std::to_string(ib) + " point into the body (mesh file " +
        b.meshFile +
        "): the normal (corner 3 - corner 1) x (corner 4 - corner 2) must point into the fluid. Give the "
        "corners of each panel in the opposite turn, keeping the trailing-edge convention (docs/meshes.md).");
}

// The trailing edge of a lifting strip is its downstream end.
void check_trailing_edge(int ib, const Body& b) {
  const double u = VECNORM(cfg.vInf);
  if (!(u > 0.0)) return;
  const Vec3 e = cfg.vInf / u;
  int bad = 0, firstBad = 0;
  for (int j = 1; j <= b.nSpan; ++j) {
    double area = 0.0;
    Vec3 c;
    for (int i = b.teFirst(j); i <= b.teLast(j); ++i) {
      area += b.panels(i).area;
      c += b.panels(i).area * b.panels(i).centre;
    }
    if (!(area > 0.0)) continue;
    c = c / area;
    if (VECDOT(b.teMid(j) - c, e) < 0.0) {
      if (bad++ == 0) firstBad = j;
    }
  }
  if (bad > 0)
    stop_run(
        "Error ! " + std::to_string(bad) + " of the " + std::to_string(b.nSpan) + " strips of lifting body " +
        std::to_string(ib) + " (the first: strip " + std::to_string(firstBad) +
        ") do not start at the trailing edge (mesh file " + b.meshFile +
        "): the first and the last panel of each strip must lie at the trailing edge, corners 1 and 2 of "
        "the first panel on it, but there they lie upstream of the strip. Number the panels of each strip "
        "from the trailing edge (docs/meshes.md).");
}

}  // namespace

void check_mesh_conventions() {
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    check_normals(ib, b);
    if (b.isLifting == 1 && b.nChord >= 3) check_trailing_edge(ib, b);
  }
}

}  // namespace tarvik

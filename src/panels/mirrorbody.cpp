// Image bodies and double-body copies: the body mirrored about z = zFS with
// its strips reversed, so that the trailing edge of the mirror still runs from
// corner 1 to corner 2 as the strip number grows.
#include "panels/mirrorbody.hpp"

#include <cmath>
#include <utility>

#include "run/state.hpp"

namespace tarvik {

namespace {

Vec3 mirror_point(const Vec3& x, double zFS) { return {x[0], x[1], 2.0 * zFS - x[2]}; }

// Strip j runs from panel nChord (j - 1) + 1 (teFirst) to nChord j (teLast);
// the arc length along the trailing-edge segments (corners 1 to 2 of the
// first panels) is normalised by its total. A trailing edge of no length
// keeps the arc lengths as copied from the body.
void rebuild_trailing_edge(Body& t) {
  const int ns = t.nSpan;
  if (t.teFirst.size() != ns) t.teFirst.allocate(ns);
  if (t.teLast.size() != ns) t.teLast.allocate(ns);
  if (t.teMid.size() != ns) t.teMid.allocate(ns);
  double len = 0.0;
  for (int s = 1; s <= ns; ++s) {
    t.teFirst(s) = t.nChord * (s - 1) + 1;
    t.teLast(s) = t.nChord * s;
    const Panel& p = t.panels(t.teFirst(s));
    t.teMid(s) = 0.5 * (p.corner(1) + p.corner(2));
    len += VECDIST(p.corner(2), p.corner(1));
  }
  if (!(len > 0.0)) return;
  t.sTE.allocate(ns + 1);
  t.sTEMid.allocate(ns);
  for (int s = 1; s <= ns; ++s) {
    const Panel& p = t.panels(t.teFirst(s));
    t.sTEMid(s) = t.sTE(s) + VECDIST(t.teMid(s), p.corner(1)) / len;
    t.sTE(s + 1) = t.sTE(s) + VECDIST(p.corner(2), p.corner(1)) / len;
  }
}

// The copy leaves out the body's wake terms: only the bodies and the free
// surface have their wake influence computed and read.
void copy_without_wake_influence(Body& src, Body& t) {
  DArray wake, wakeDB, phi, phiDB;
  auto swap_out = [&] {
    std::swap(wake, src.influWake);
    std::swap(wakeDB, src.influWakeDB);
    std::swap(phi, src.phiWake);
    std::swap(phiDB, src.phiWakeDB);
  };
  swap_out();
  t = src;
  swap_out();
}

}  // namespace

void mirror_body_geometry(int k, Body& t) {
  const Body& src = sys.bodies(k);
  const double zFS = cfg.zFS;
  // The strips in reverse order, so that the trailing edge of the mirror
  // still runs from corner 1 to corner 2 as the strip number grows.
  for (int s = 1; s <= src.nSpan; ++s)
    for (int c = 1; c <= src.nChord; ++c) {
      const int pt = src.nChord * (s - 1) + c;
      const int ps = src.nPanels - src.nChord * s + c;
      mirror_corners(src.panels(ps), t.panels(pt), zFS);
      sys.imagePanel(k, ps) = pt;
    }
  rebuild_trailing_edge(t);
  for (int i : {0, 1, 3, 4}) t.box[i] = src.box[i];
  t.box[2] = 2.0 * zFS - src.box[5];
  t.box[5] = 2.0 * zFS - src.box[2];
}

void mirror_corners(const Panel& src, Panel& dst, double zFS) {
  static constexpr int from[4] = {2, 1, 4, 3};
  for (int c = 1; c <= 4; ++c) dst.corner(c) = mirror_point(src.corner(from[c - 1]), zFS);
}

bool on_symmetry_plane(const Panel& p, int l) {
  if (cfg.isDB != 1 || cfg.isAntiSym != 0) return false;
  const double tol = 1e-6 * VECNORM(p.edgeVec(l));
  return std::fabs(p.corner(l)[2] - cfg.zFS) <= tol && std::fabs(p.corner(l % 4 + 1)[2] - cfg.zFS) <= tol;
}

void MIRRORBODYSYM(int k) {
  const int t = (cfg.isFS >= 1 && cfg.isFS <= 5) ? cfg.nBodies + k + 1 : cfg.nBodies + k;
  copy_without_wake_influence(sys.bodies(k), sys.bodies(t));
  mirror_body_geometry(k, sys.bodies(t));
}

void MIRRORBODYDB(int k) {
  copy_without_wake_influence(sys.bodies(k), sys.dbBodies(k));
  mirror_body_geometry(k, sys.dbBodies(k));
}

}  // namespace tarvik

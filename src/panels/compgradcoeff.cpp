// Surface gradients of panel values. The Stokes method sums edge values
// (interpolated between centres, or extrapolated through the opposite edge at
// a free or sharp edge) times the outward edge normals over the area; the
// parabolic method takes three-point derivatives along the two mesh lines
// through the panel and combines them through the dual basis of the lines.
// An edge in the plane of symmetry of an image problem has the panel's own
// mirror image across it.
#include "panels/compgradcoeff.hpp"

#include "panels/mirrorbody.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

int opposite_edge(int k) { return (k + 1) % 4 + 1; }  // 1<->3, 2<->4

// Stokes method on one panel.
void stokes_weights(const Array<Panel>& panels, Panel& p) {
  for (int l = 1; l <= 4; ++l) {
    const int nb = p.neighbour(l);
    if (nb == -1) continue;  // collapsed edge: no length, no contribution
    const Vec3 w = -1.0 * VECCROSS(p.normal, p.edgeVec(l)) / p.area;
    const double d = VECNORM(p.edgeMidRelVec(l));
    if (nb > 0) {
      // Edge value interpolated between the two centres.
      const double D = d + VECDIST(p.edgeMidPt(l), panels(nb).centre);
      const double r = D > 0.0 ? d / D : 0.0;
      p.gradCoef += (1.0 - r) * w;
      p.gradNb(l) += r * w;
      continue;
    }
    // The mirror image across the plane of symmetry: the edge value is the
    // mean of the two equal values.
    if (nb == 0 && on_symmetry_plane(p, l)) {
      p.gradCoef += w;
      continue;
    }
    // Free or sharp edge: linear extrapolation from the panel across the
    // opposite edge; without one the edge takes the panel's own value, which
    // keeps the gradient of a constant zero.
    const int o = opposite_edge(l);
    const int m = p.neighbour(o);
    const double Dp = m > 0 ? VECNORM(p.edgeMidRelVec(o)) + VECDIST(p.edgeMidPt(o), panels(m).centre) : 0.0;
    if (Dp > 0.0) {
      p.gradCoef += (1.0 + d / Dp) * w;
      p.gradNb(o) -= (d / Dp) * w;
    } else {
      p.gradCoef += w;
    }
  }
}

// Distance between the centres of panel p and the panel q across its edge e,
// measured through the two facing edge midpoints (edge e of p faces the
// opposite edge of q on a structured mesh).
double centre_distance(const Panel& p, int e, const Panel& q) {
  return VECNORM(p.edgeMidRelVec(e)) + VECNORM(q.edgeMidRelVec(opposite_edge(e)));
}

// One-sided three-point derivative of panel i whose edge eMark is marked -1
// or -2: through the panel q across the other edge eFar and the panel m beyond
// q. sign is +1 when the line's direction points from eMark to eFar, -1
// otherwise. m is recorded in place of the mark and its weight goes with that
// entry. Nothing is written when q or m is not a panel or a distance is zero.
void one_sided(Array<Panel>& panels, int i, int eMark, int eFar, double sign, const Vec3& dual) {
  Panel& p = panels(i);
  const int q = p.neighbour(eFar);
  if (q <= 0) return;
  const int m = panels(q).neighbour(eFar);
  if (m <= 0) return;
  const double h1 = centre_distance(p, eFar, panels(q)), h2 = centre_distance(panels(q), eFar, panels(m));
  if (!(h1 > 0.0 && h2 > 0.0)) return;
  p.neighbour(eMark) = m;
  p.gradCoef += (-sign * (2.0 * h1 + h2) / (h1 * (h1 + h2))) * dual;
  p.gradNb(eFar) = (sign * (h1 + h2) / (h1 * h2)) * dual;
  p.gradNb(eMark) = (-sign * h1 / (h2 * (h1 + h2))) * dual;
}

// Parabolic method along one mesh direction of panel i, from the panel across
// edge eB (behind) to the panel across edge eA (ahead), with dual vector dual:
// forward one-sided at a mark behind, backward at a mark ahead, central with
// panels on both sides, a free edge in the plane of symmetry counting as the
// side of the panel's mirror image (whose weight joins the panel's own). A
// free edge on one side and no mark on the other gives no term along this
// line.
void parabolic_direction(Array<Panel>& panels, int i, int eB, int eA, const Vec3& dual) {
  Panel& p = panels(i);
  const int qB = p.neighbour(eB), qA = p.neighbour(eA);
  const bool mirrorB = qB == 0 && on_symmetry_plane(p, eB);
  const bool mirrorA = qA == 0 && on_symmetry_plane(p, eA);
  if (qB < 0) {
    one_sided(panels, i, eB, eA, 1.0, dual);
  } else if (qA < 0) {
    one_sided(panels, i, eA, eB, -1.0, dual);
  } else if ((qB > 0 || mirrorB) && (qA > 0 || mirrorA)) {
    const double h1 = mirrorB ? 2.0 * VECNORM(p.edgeMidRelVec(eB)) : centre_distance(p, eB, panels(qB));
    const double h3 = mirrorA ? 2.0 * VECNORM(p.edgeMidRelVec(eA)) : centre_distance(p, eA, panels(qA));
    if (!(h1 > 0.0 && h3 > 0.0)) return;
    const Vec3 wB = (-h3 / (h1 * (h1 + h3))) * dual;
    const Vec3 wA = (h1 / (h3 * (h1 + h3))) * dual;
    if (mirrorB) {
      p.gradCoef += wB;
    } else {
      p.gradNb(eB) = wB;
    }
    p.gradCoef += ((h3 - h1) / (h1 * h3)) * dual;
    if (mirrorA) {
      p.gradCoef += wA;
    } else {
      p.gradNb(eA) = wA;
    }
  }
}

// Parabolic method on panel i: mesh line a across edges 1 -> 3, line b
// across edges 4 -> 2.
void parabolic_weights(Array<Panel>& panels, int i) {
  const Panel& p = panels(i);
  Vec3 a = p.edgeMidPt(3) - p.edgeMidPt(1);
  Vec3 b = p.edgeMidPt(2) - p.edgeMidPt(4);
  const double la = VECNORM(a), lb = VECNORM(b);
  if (!(la > 0.0 && lb > 0.0)) return;
  a = a / la;
  b = b / lb;
  const double c = VECDOT(a, b);
  const double s = 1.0 - c * c;
  if (!(s > 0.0)) return;
  parabolic_direction(panels, i, 1, 3, (a - c * b) / s);
  parabolic_direction(panels, i, 4, 2, (b - c * a) / s);
}

template <class Value>
Vec3 surface_gradient(const Body& surface, const Panel& panel, Value value) {
  Vec3 g = value(panel) * panel.gradCoef;
  for (int k = 1; k <= 4; ++k) {
    const int nb = panel.neighbour(k);
    if (nb > 0) g += value(surface.panels(nb)) * panel.gradNb(k);
  }
  return g;
}

}  // namespace

void COMPGRADCOEFF(int iBody, Body& body) {
  Array<Panel>& panels = body.panels;
  for (int i = 1; i <= body.nPanels; ++i) {
    panels(i).gradCoef = Vec3{};
    for (int k = 1; k <= 4; ++k) panels(i).gradNb(k) = Vec3{};
  }
  for (int i = 1; i <= body.nPanels; ++i) {
    if (!(panels(i).area > 0.0)) continue;  // no area: no gradient
    if (cfg.gradMethod == 0) {
      stokes_weights(panels, panels(i));
    } else if (cfg.gradMethod == 1) {
      parabolic_weights(panels, i);
    }
  }
}

void recompute_gradient_coefficients(int iBody, Body& body) {
  for (int i = 1; i <= body.nPanels; ++i)
    for (int k = 0; k < 4; ++k) body.panels(i).neighbours[k] = body.panels(i).meshNeighbours[k];
  COMPGRADCOEFF(iBody, body);
}

void COMPGRADMU(const Body& surface, const Panel& panel, Vec3& grad) {
  grad = surface_gradient(surface, panel, [](const Panel& q) { return q.mu; });
}

void COMPGRADMUDB(const Body& surface, const Panel& panel, Vec3& grad) {
  grad = surface_gradient(surface, panel, [](const Panel& q) { return q.muDB; });
}

void COMPGRADETA(const Body& surface, Panel& panel, Vec3& grad) {
  grad = -1.0 * surface_gradient(surface, panel, [](const Panel& q) { return q.etaOld1; });
  panel.gradEta = grad;
}

void COMPGRADMU(int iBody, const Panel& panel, Vec3& grad) { COMPGRADMU(sys.bodies(iBody), panel, grad); }

void COMPGRADMUDB(int iBody, const Panel& panel, Vec3& grad) { COMPGRADMUDB(sys.bodies(iBody), panel, grad); }

void COMPGRADETA(int iBody, Panel& panel, Vec3& grad) { COMPGRADETA(sys.bodies(iBody), panel, grad); }

}  // namespace tarvik

// Potential and velocity of a flat quadrilateral panel of unit source and
// doublet strength: exact edge terms near the panel (in-plane distances,
// logarithm and arc-tangent terms of each edge), point singularities at the
// centre beyond seven radii, and a second, frame-based form of the potentials.
#include "panels/influq.hpp"

#include <cmath>
#include <type_traits>

namespace tarvik {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFourPi = 4.0 * kPi;
constexpr double kDegenerateEdge = 1e-6;  // edge length below this times radius
constexpr double kNearEdge = 2e-4;        // r1 + r2 - l below this times l loses its digits

// Sign of the height above the plane; a point of the plane counts as above.
inline double side_sign(double z) { return z < 0.0 ? -1.0 : 1.0; }

// Gradient of edgeAtan(k) with respect to the point; 0 on the edge itself.
inline Vec3 atan_gradient(const EdgeTerms& t, int k) {
  const double den = t.atanNum[k] * t.atanNum[k] + t.atanDen[k] * t.atanDen[k];
  if (t.onEdge[k] || !(den > 0.0)) return Vec3();
  return (1.0 / den) * (t.atanDen[k] * t.edgeN2[k] - t.atanNum[k] * t.edgeVelTerm[k]);
}

// Step 3 of edge_terms: the velocity terms, gradients of atanNum and atanDen,
// from the corner offsets w.
void add_velocity_terms(const Panel& panel, double zLocal, const Vec3 (&w)[4], EdgeTerms& t) {
  const double absZ = std::fabs(zLocal);
  const double s = side_sign(zLocal);
  for (int k = 0; k < 4; ++k) {
    t.edgeN2[k] = 2.0 * t.edgeN[k];
    t.cornerUnit[k] = t.cornerDist[k] > 0.0 ? (1.0 / t.cornerDist[k]) * w[k] : Vec3();
  }
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const double r12 = t.cornerDist[k] + t.cornerDist[k2];
    t.cornerUnitSum[k] = t.cornerUnit[k] + t.cornerUnit[k2];
    t.edgeVelTerm[k] = 2.0 * ((r12 + absZ) * t.cornerUnitSum[k] + (s * r12) * panel.normal);
  }
}

// The potential part of EdgeTerms alone, for the influence coefficients: the
// same fields without the velocity terms and the panel's own edge data (read
// from PanelEdges), which spares their construction in the most frequent
// near-field call.
struct PotentialTerms {
  double edgeDist[4], cornerDist[4], atanNum[4];
  double rPlus[4], rMinus[4], atanDen[4], edgeAtan[4], edgeLog[4];
  bool onEdge[4];
};

// INFLUQ into EdgeTerms, or its potential part into PotentialTerms (the same
// operations); without logs (the doublet potential alone) edgeLog is left at
// 0, which spares the four logarithms of a call.
template <class Terms>
void edge_terms(double x, double y, double z, const Panel& panel, const PanelEdges& pe, double zLocal,
                int velA, int velB, bool logs, Terms& t) {
  const bool* degenerate = pe.degenerate;
  // P - corner k, as plain numbers: the call is frequent enough for the
  // clearing of a Vec3 array to show.
  double w[4][3];

  // 1. In-plane distance of the point from each edge line and corner distances
  // (the operations of VECDOT and VECNORM).
  for (int k = 0; k < 4; ++k) {
    if constexpr (std::is_same_v<Terms, EdgeTerms>) {
      t.edgeLen[k] = pe.edgeLen[k];
      t.edgeN[k] = pe.edgeN[k];
    }
    const Vec3& c = panel.corners[k];
    const Vec3& n = pe.edgeN[k];
    w[k][0] = x - c[0];
    w[k][1] = y - c[1];
    w[k][2] = z - c[2];
    t.edgeDist[k] = (n[0] * w[k][0] + n[1] * w[k][1] + n[2] * w[k][2]) / pe.edgeLen[k];
    t.cornerDist[k] = std::sqrt(w[k][0] * w[k][0] + w[k][1] * w[k][1] + w[k][2] * w[k][2]);
    t.atanNum[k] = 2.0 * t.edgeDist[k] * pe.edgeLen[k];
  }

  // 2. Logarithm and arc-tangent terms. Near the edge segment r1 + r2 - l is
  // replaced by its asymptotic form; on the segment itself (h = 0, or a corner)
  // it vanishes and the edge's singular terms are taken as 0.
  const double absZ = std::fabs(zLocal);
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const double l = pe.edgeLen[k];
    const double r1 = t.cornerDist[k], r2 = t.cornerDist[k2];
    t.rPlus[k] = r1 + l + r2;
    t.rMinus[k] = r1 - l + r2;
    if (t.rMinus[k] < kNearEdge * l) {
      const Vec3& e = panel.edge[k];
      const Vec3 wk(w[k][0], w[k][1], w[k][2]);
      const double s = VECDOT(e, wk) / (l * l);
      const double h = VECNORM(wk - s * e);
      const double r12 = r1 * r2;
      t.rMinus[k] = r12 > 0.0 ? 0.5 * l * h * h / r12 : 0.0;
    }
    t.onEdge[k] = !(t.rMinus[k] > 0.0);
    t.edgeLog[k] = (!logs || degenerate[k] || t.onEdge[k]) ? 0.0 : std::log(t.rPlus[k] / t.rMinus[k]);
    t.atanDen[k] = t.rPlus[k] * t.rMinus[k] + 2.0 * absZ * (r1 + r2);
    t.edgeAtan[k] = (t.onEdge[k] || !(t.atanDen[k] > 0.0)) ? 0.0 : std::atan(t.atanNum[k] / t.atanDen[k]);
  }

  if constexpr (std::is_same_v<Terms, EdgeTerms>) {
    if (velA == 1 || velB == 1) {
      const Vec3 wv[4] = {{w[0][0], w[0][1], w[0][2]},
                          {w[1][0], w[1][1], w[1][2]},
                          {w[2][0], w[2][1], w[2][2]},
                          {w[3][0], w[3][1], w[3][2]}};
      add_velocity_terms(panel, zLocal, wv, t);
    }
  }
}

}  // namespace

PanelEdges::PanelEdges(const Panel& panel) {
  const double degenerateLen = kDegenerateEdge * panel.radius;
  for (int k = 0; k < 4; ++k) {
    const Vec3& e = panel.edge[k];
    const double L = VECNORM(e);
    degenerate[k] = L < degenerateLen || L == 0.0;
    edgeLen[k] = degenerate[k] ? 1.0 : L;
    edgeN[k] = VECCROSS(panel.normal, e);
  }
}

void INFLUQ(double x, double y, double z, const Panel& panel, double zLocal, int velA, int velB,
            EdgeTerms& t) {
  edge_terms(x, y, z, panel, PanelEdges(panel), zLocal, velA, velB, true, t);
}

InfluCoeff influcoeff_near(double x, double y, double z, const Panel& panel, double zLocal, int doSrc,
                           int doDbl) {
  return influcoeff_near(x, y, z, panel, PanelEdges(panel), zLocal, doSrc, doDbl);
}

InfluCoeff influcoeff_near(double x, double y, double z, const Panel& panel, const PanelEdges& edges,
                           double zLocal, int doSrc, int doDbl) {
  InfluCoeff r;
  r.zLocal = zLocal;
  PotentialTerms t;
  edge_terms(x, y, z, panel, edges, r.zLocal, 0, 0, doSrc == 1, t);
  double sumLog = 0.0, sumAtan = 0.0;
  for (int k = 0; k < 4; ++k) {
    sumLog += t.edgeDist[k] * t.edgeLog[k];
    sumAtan += t.edgeAtan[k];
  }
  if (doSrc == 1) r.srcCoeff = -(1.0 / kFourPi) * (sumLog - 2.0 * std::fabs(r.zLocal) * sumAtan);
  if (doDbl == 1) r.dblCoeff = (2.0 * side_sign(r.zLocal) * sumAtan) / kFourPi;
  return r;
}

VelKernel velq_near(double x, double y, double z, const Panel& panel, double zLocal, int doSrc, int doDbl) {
  VelKernel r;
  r.zLocal = zLocal;
  EdgeTerms t;
  INFLUQ(x, y, z, panel, r.zLocal, doSrc, doDbl, t);
  const double s = side_sign(r.zLocal);
  const double absZ = std::fabs(r.zLocal);
  for (int k = 0; k < 4; ++k) {
    const Vec3 G = atan_gradient(t, k);
    if (doSrc == 1) {
      // Gradient of a log(rPlus / rMinus) - 2 |z| atan(...) of this edge.
      r.velSrc += (t.edgeLog[k] / t.edgeLen[k]) * t.edgeN[k] - (2.0 * s * t.edgeAtan[k]) * panel.normal;
      if (!t.onEdge[k])
        r.velSrc +=
            (t.edgeDist[k] * (t.rMinus[k] - t.rPlus[k]) / (t.rMinus[k] * t.rPlus[k])) * t.cornerUnitSum[k];
      r.velSrc -= (2.0 * absZ) * G;
    }
    if (doDbl == 1) r.velDbl += (2.0 * s) * G;
  }
  return r;
}

InfluCoeff INFLUQAPAM(double x, double y, double z, const Panel& panel, int doSrc, int doDbl) {
  InfluCoeff r;
  // Frame of the panel: l from the midpoint of edge 1 to that of edge 3, the
  // normal n and m = n x l; coordinates relative to the centre.
  Vec3 lv = (panel.corners[2] + panel.corners[3]) - (panel.corners[0] + panel.corners[1]);
  lv = (1.0 / VECNORM(lv)) * lv;
  const Vec3 n = (1.0 / VECNORM(panel.normal)) * panel.normal;
  const Vec3 m = VECCROSS(n, lv);
  const Vec3 P(x, y, z);
  const Vec3 rel = P - panel.centre;
  const double px = VECDOT(rel, lv), py = VECDOT(rel, m), pz = VECDOT(rel, n);

  double sumSrc = 0.0, sumAtan = 0.0;
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const Vec3& e = panel.edge[k];
    const double l = VECNORM(e);
    if (l < 1e-14) continue;
    const Vec3 w1 = P - panel.corners[k];
    const Vec3 w2 = P - panel.corners[k2];
    const double r1 = VECNORM(w1), r2 = VECNORM(w2);

    // Source term -a L / (4 pi); on the edge segment itself the term is 0.
    const double a = VECDOT(VECCROSS(n, e), w1) / l;
    double rMinus = r1 + r2 - l;
    if (rMinus < kNearEdge * l) {
      const double s = VECDOT(e, w1) / (l * l);
      const double h = VECNORM(w1 - s * e);
      rMinus = 0.5 * l * h * h / (r1 * r2 + 1.0);
    }
    if (rMinus > 0.0) sumSrc += -a * std::log((r1 + r2 + l) / rMinus) / kFourPi;

    // Arc-tangent term of the solid angle, in frame coordinates.
    const Vec3 c1 = panel.corners[k] - panel.centre, c2 = panel.corners[k2] - panel.centre;
    const double x1 = VECDOT(c1, lv), y1 = VECDOT(c1, m);
    const double x2 = VECDOT(c2, lv), y2 = VECDOT(c2, m);
    const double dx = x2 - x1, dy = y2 - y1;
    const double F1 = ((px - x1) * (px - x1) + pz * pz) * dy - dx * (px - x1) * (py - y1);
    const double F2 = ((px - x2) * (px - x2) + pz * pz) * dy - dx * (px - x2) * (py - y2);
    sumAtan += std::atan2(pz * dx * (r2 * F1 - r1 * F2), r1 * r2 * pz * pz * dx * dx + F1 * F2);
  }

  double dbl = 0.0;
  if (std::fabs(pz) >= 1e-14) dbl = -(1.0 / kFourPi) * sumAtan;
  if (doDbl == 1) r.dblCoeff = dbl;
  if (doSrc == 1) r.srcCoeff = sumSrc + pz * dbl;
  return r;
}

}  // namespace tarvik

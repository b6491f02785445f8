// Potential and velocity induced at a field point by one flat quadrilateral
// panel carrying a unit constant source and a unit constant doublet: the exact
// edge formulas near the panel; beyond seven panel radii, for the potentials,
// the expansion about its centre to the second moments of its area and, for
// the velocities, a point source and a point doublet at its centre. Every influence coefficient and induced
// velocity of the panel method is built from these kernels.
#pragma once

#include <cmath>

#include "run/records.hpp"

namespace tarvik {

// Sign conventions. The unit source has the potential -1/(4 pi r) per unit
// area (a positive strength is an outflow); the unit doublet's potential is
// positive on the side the normal points to, +1/2 just above the centre and
// -1/2 just below. The velocity kernels carry no 1/(4 pi): a panel of source
// strength sigma and doublet strength mu induces (-sigma velSrc + mu velDbl) / (4 pi).
//
// The kernels return their results as values, so concurrent calls from the
// threads of a parallel loop share nothing. A result that was not asked for
// (doSrc or doDbl 0) is returned as 0.

// A point farther than this many panel radii from the centre is in the far
// field (exactly this far is still near).
constexpr double kFarFieldRadii = 7.0;

// Result of INFLUCOEFF (and INFLUQAPAM).
struct InfluCoeff {
  double zLocal = 0;    // normal . (P - centre), the signed height above the panel plane
  double srcCoeff = 0;  // potential of the unit source
  double dblCoeff = 0;  // potential of the unit doublet
};

// Result of VELQ.
struct VelKernel {
  double zLocal = 0;
  Vec3 velSrc;  // source velocity kernel: minus 4 pi times the gradient of srcCoeff
  Vec3 velDbl;  // doublet velocity kernel: 4 pi times the gradient of dblCoeff
};

// Per-edge work terms of the near-field formulas; entry k - 1 belongs to edge
// k (corner k to corner k mod 4 + 1). r1, r2 are the distances of the point
// from the edge's two corners, l its length, a the in-plane distance of the
// point from the edge line and z the height above the panel plane.
struct EdgeTerms {
  double edgeLen[4];     // l; 1.0 for a degenerate edge (length below 1e-6 radius)
  Vec3 edgeN[4];         // normal x edge, pointing into the panel
  double edgeDist[4];    // a, positive on the panel's side of the edge line
  double cornerDist[4];  // distance from corner k
  double atanNum[4];     // 2 a l
  double rPlus[4];       // r1 + r2 + l
  double rMinus[4];      // r1 + r2 - l, or its asymptotic form 0.5 l h^2 / (r1 r2) near the edge
  double atanDen[4];     // rPlus rMinus + 2 |z| (r1 + r2)
  double edgeAtan[4];    // atan(atanNum / atanDen)
  double edgeLog[4];     // log(rPlus / rMinus)
  bool onEdge[4];        // the point lies on the edge segment (or at one of its corners)
  // Velocity terms, filled only when asked for.
  Vec3 edgeN2[4];         // 2 normal x edge, the gradient of atanNum
  Vec3 cornerUnit[4];     // unit vector from corner k towards the point (0 at the corner itself)
  Vec3 cornerUnitSum[4];  // cornerUnit of the edge's first corner plus that of its second
  Vec3 edgeVelTerm[4];    // gradient of atanDen
};

// Potential of the unit source (doSrc = 1) and of the unit doublet (doDbl = 1)
// of panel at P = (x, y, z). Near field (exact formulas) when |P - centre| <=
// 7 radius, point source and point doublet beyond. A point of the panel plane
// counts as above the panel: dblCoeff is +1/2 at the panel's own centre. On an
// edge segment or a corner the edge through the point is left out (its terms
// are singular there), so the doublet takes the mean of the values on both
// sides and everything stays finite.
inline InfluCoeff INFLUCOEFF(double x, double y, double z,  // field point P
                             const Panel& panel,            // panel with its geometry computed
                             int doSrc,                     // 1: compute srcCoeff
                             int doDbl);                    // 1: compute dblCoeff

// Velocity kernels of the unit source (doSrc = 1) and of the unit doublet
// (doDbl = 1) of panel at P, with the same near/far switch as INFLUCOEFF. On
// an edge segment or a corner the edge through the point is left out.
inline VelKernel VELQ(double x, double y, double z,  // field point P
                      const Panel& panel,            // panel with its geometry computed
                      int doSrc,                     // 1: compute velSrc
                      int doDbl);                    // 1: compute velDbl

// Near-field edge terms of panel at P, zLocal being the point's height above
// the panel plane; the velocity terms are formed only when velA or velB is 1.
void INFLUQ(double x, double y, double z,  // field point P
            const Panel& panel,            // panel with its geometry computed
            double zLocal,                 // normal . (P - centre)
            int velA,                      // 1: velocity terms wanted (source)
            int velB,                      // 1: velocity terms wanted (doublet)
            EdgeTerms& t);                 // the terms, overwritten

// Second near-field form of the potentials (no far-field switch), worked in a
// frame of the panel with the arc-tangent form of the doublet's solid angle.
// Edges shorter than 1e-14 contribute nothing; a point within 1e-14 of the
// panel plane gets dblCoeff = 0. zLocal is returned as 0. Not used by the solver.
InfluCoeff INFLUQAPAM(double x, double y, double z,  // field point P
                      const Panel& panel,            // panel with its geometry computed
                      int doSrc,                     // 1: compute srcCoeff
                      int doDbl);                    // 1: compute dblCoeff

// What the edge formulas take from the panel alone, formed once for the
// many points of an influence matrix: edgeLen (1.0 for a degenerate edge),
// edgeN (normal x edge) as in EdgeTerms, and which edges are degenerate.
struct PanelEdges {
  double edgeLen[4];
  Vec3 edgeN[4];
  bool degenerate[4];
  explicit PanelEdges(const Panel& panel);
};

// Near-field parts of INFLUCOEFF and VELQ (the exact edge formulas), zLocal
// given; the first also with the panel's edges formed beforehand (the same
// values).
InfluCoeff influcoeff_near(double x, double y, double z, const Panel& panel, double zLocal, int doSrc,
                           int doDbl);
InfluCoeff influcoeff_near(double x, double y, double z, const Panel& panel, const PanelEdges& edges,
                           double zLocal, int doSrc, int doDbl);
VelKernel velq_near(double x, double y, double z, const Panel& panel, double zLocal, int doSrc, int doDbl);

// Far field of a panel: the integrals of 1/R and z/R^3 over it expanded about
// its centre to the second moments J of its area, with d = P - centre:
//   int 1/R   = A/D + (3 d.J.d/D^5 - tr J/D^3)/2,
//   int z/R^3 = z (A/D^3 + (15 d.J.d/D^7 - 3 tr J/D^5)/2).
// The moment terms keep the relative error of a pair at the far-field switch
// near (radius/D)^4; the centre terms alone leave about (radius/D)^2 there, an
// error that does not shrink as the mesh is refined. second_moment_form gives
// d.J.d, far_moment_ratio q = d.J.d/D^2; the coefficients take A, q and tr J.
[[gnu::always_inline]] inline double second_moment_form(const double* J, double dx, double dy, double dz) {
  return J[0] * dx * dx + J[1] * dy * dy + J[2] * dz * dz +
         2.0 * (J[3] * dx * dy + J[4] * dx * dz + J[5] * dy * dz);
}
[[gnu::always_inline]] inline double far_moment_ratio(const double* J, double dx, double dy, double dz,
                                                      double D2) {
  return second_moment_form(J, dx, dy, dz) / D2;
}
[[gnu::always_inline]] inline double far_source_potential(double D, double area, double q, double trJ) {
  constexpr double kFourPi = 4.0 * 3.14159265358979323846;
  return -(area + 0.5 * (3.0 * q - trJ) / (D * D)) / (kFourPi * D);
}
[[gnu::always_inline]] inline double far_doublet_potential(double D, double zl, double area, double q,
                                                           double trJ) {
  constexpr double kFourPi = 4.0 * 3.14159265358979323846;
  const double D2 = D * D;
  return zl * (area + 1.5 * (5.0 * q - trJ) / D2) / (kFourPi * D2 * D);
}
inline double second_moment_trace(const Panel& p) {
  return p.secondMoment[0] + p.secondMoment[1] + p.secondMoment[2];
}

// The far-field test and the point singularities stay inline: they are the
// whole cost of most calls in the influence loops.
inline InfluCoeff INFLUCOEFF(double x, double y, double z, const Panel& panel, int doSrc, int doDbl) {
  const double dx = x - panel.centre[0], dy = y - panel.centre[1], dz = z - panel.centre[2];
  const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double zl = panel.normal[0] * dx + panel.normal[1] * dy + panel.normal[2] * dz;
  if (!(D > kFarFieldRadii * panel.radius)) return influcoeff_near(x, y, z, panel, zl, doSrc, doDbl);
  InfluCoeff r;
  r.zLocal = zl;
  const double q = far_moment_ratio(panel.secondMoment, dx, dy, dz, D * D), trJ = second_moment_trace(panel);
  if (doSrc == 1) r.srcCoeff = far_source_potential(D, panel.area, q, trJ);
  if (doDbl == 1) r.dblCoeff = far_doublet_potential(D, zl, panel.area, q, trJ);
  return r;
}

inline VelKernel VELQ(double x, double y, double z, const Panel& panel, int doSrc, int doDbl) {
  const Vec3 d(x - panel.centre[0], y - panel.centre[1], z - panel.centre[2]);
  const double D = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double zl = panel.normal[0] * d[0] + panel.normal[1] * d[1] + panel.normal[2] * d[2];
  if (!(D > kFarFieldRadii * panel.radius)) return velq_near(x, y, z, panel, zl, doSrc, doDbl);
  VelKernel r;
  r.zLocal = zl;
  const double D3 = D * D * D;
  if (doSrc == 1) r.velSrc = (-panel.area / D3) * d;
  if (doDbl == 1) {
    const double D5 = D3 * D * D;
    r.velDbl = panel.area * ((1.0 / D3) * panel.normal - (3.0 * zl / D5) * d);
  }
  return r;
}

}  // namespace tarvik

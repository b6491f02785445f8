// Velocity induced by a wake panel taken as a vortex ring of circulation -mu
// along its four edges, each edge's Biot-Savart term multiplied by a vortex
// core factor that vanishes on the edge line, and the core models themselves
// (Rankine, Lamb-Oseen, Politis, Vatistas).
#pragma once

#include <cmath>

#include "run/records.hpp"

namespace tarvik {

// Core models, the codes of "Body: vortex core ?" and "Wake: vortex core ?".
enum CoreModel { kCoreNone = 0, kCoreRankine = 1, kCoreLambOseen = 2, kCorePolitis = 3, kCoreVatistas = 4 };

// Core factor F = B K(B) of an edge at B = h / a (h the distance from the edge
// line, a the core radius): F tends to 1 far from the line and to 0 on it.
// eps regularises the 1/B of models 0, 2 and 3, epsRankine that of the Rankine
// outer branch (h >= a). Model 0 gives B / (B + eps). A core radius of 0
// (B infinite) means no core: F = 1.
double core_factor(int model, double B, double eps, double epsRankine);

// Core radius of a wake ring: radius itself, or, when radius is exactly 0, the
// radius grown with time sqrt(0.005 simTime lengthRef |vInf|) (0 at the start
// of a run or of a ramp from rest, which core_factor takes as no core).
double grown_core_radius(double radius, double lengthRef);

// Velocity at P of wake panel (strength panel.mu) as a ring with the body core
// (cfg.coreModel 1..4, radius cfg.coreRadius grown as above with lengthRef,
// the lengthRef of the body owning the wake). An edge through P or of zero
// length contributes nothing.
Vec3 VELRING(double x, double y, double z,  // point P
             const Panel& panel,            // wake panel: corners, edges, mu
             double lengthRef);             // lengthRef of the body that owns the wake

// Regularisation constants of a cored ring; each caller has its own.
struct RingRegularisation {
  double epsK;        // eps of the core functions (models 0, 2, 3)
  double epsRankine;  // eps of the Rankine outer branch
  double minCross2;   // an edge counts only when |r1 x r2|^2 exceeds this (negative: every edge)
  double denomEps;    // added to 4 pi |r1 x r2|^2 in the Biot-Savart denominator
};

// A ring's corners, edge lengths and strength as plain arrays, read by
// ring_velocity_at for many points in the lanes of a SIMD loop; its edges
// are the differences of its corners, as the panel's own.
struct RingGeometry {
  double cx[4], cy[4], cz[4];  // corners 1..4
  double len[4];               // |edge k|
  double mu;
  RingGeometry() = default;  // a place to copy into
  explicit RingGeometry(const Panel& p) : mu(p.mu) {
    for (int k = 0; k < 4; ++k) {
      cx[k] = p.corners[k][0];
      cy[k] = p.corners[k][1];
      cz[k] = p.corners[k][2];
    }
    for (int k = 0; k < 4; ++k) {
      const int k2 = (k + 1) % 4;
      const double ex = cx[k2] - cx[k], ey = cy[k2] - cy[k], ez = cz[k2] - cz[k];
      len[k] = std::sqrt(ex * ex + ey * ey + ez * ez);
    }
  }
};

// The core functions K(B) that are rational functions of B: model 0 (and
// any code without a model of its own) and Rankine.
inline double plain_core_function(double B, double eps) { return 1.0 / (B + eps); }
inline double rankine_core_function(double B, double epsRankine) {
  return B >= 1.0 ? 1.0 / (B + epsRankine) : B;
}

// core_factor with the model fixed at compile time for the models whose
// factor is a rational function (Model = kCoreNone or kCoreRankine), so that
// it runs in SIMD lanes; any other Model calls core_factor(model, ...).
template <int Model>
[[gnu::always_inline]] inline double ring_core_factor(int model, double B, const RingRegularisation& reg) {
  if constexpr (Model == kCoreNone) {
    const double K = plain_core_function(B, reg.epsK);
    return std::isinf(B) ? 1.0 : B * K;
  } else if constexpr (Model == kCoreRankine) {
    const double K = rankine_core_function(B, reg.epsRankine);
    return std::isinf(B) ? 1.0 : B * K;
  } else {
    return core_factor(model, B, reg.epsK, reg.epsRankine);
  }
}

// Velocity at P = (px, py, pz) of the cored ring g, as cored_ring_velocity
// (same operations in the same order, so the same bits), written as
// branch-free scalar arithmetic: an edge that cored_ring_velocity skips is
// evaluated and its term dropped. Model as in ring_core_factor.
template <int Model>
[[gnu::always_inline]] inline void ring_velocity_at(const RingGeometry& g, int model, double a,
                                                    const RingRegularisation& reg, double px, double py,
                                                    double pz, double& vx, double& vy, double& vz) {
  constexpr double kFourPi = 4.0 * 3.14159265358979323846;
  // Each corner's offset, distance and unit direction serve its two edges.
  double rx[4], ry[4], rz[4], d[4], ux[4], uy[4], uz[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    rx[k] = px - g.cx[k];
    ry[k] = py - g.cy[k];
    rz[k] = pz - g.cz[k];
    d[k] = std::sqrt(rx[k] * rx[k] + ry[k] * ry[k] + rz[k] * rz[k]);
    const double inv = 1.0 / d[k];
    const bool has = d[k] > 0.0;
    ux[k] = has ? inv * rx[k] : 0.0;
    uy[k] = has ? inv * ry[k] : 0.0;
    uz[k] = has ? inv * rz[k] : 0.0;
  }
  vx = vy = vz = 0.0;
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const double ex = g.cx[k2] - g.cx[k], ey = g.cy[k2] - g.cy[k], ez = g.cz[k2] - g.cz[k];
    const double cx = ry[k] * rz[k2] - rz[k] * ry[k2];
    const double cy = rz[k] * rx[k2] - rx[k] * rz[k2];
    const double cz = rx[k] * ry[k2] - ry[k] * rx[k2];
    const double c2 = cx * cx + cy * cy + cz * cz;
    const double eu = ex * (ux[k] - ux[k2]) + ey * (uy[k] - uy[k2]) + ez * (uz[k] - uz[k2]);
    double s = 0.0;
    bool onLine = false;
    if constexpr (Model == kCoreNone) {
      // B / (B + eps) differs from 1 by eps / B, below a part in 1e12 for
      // every edge that |c|^2 lets count: the factor is left out, and P on
      // the edge line is the vanishing |c|^2 = (h |e|)^2.
      s = g.mu * eu / (kFourPi * c2 + reg.denomEps);
      onLine = !(c2 > 0.0);
    } else {
      const double hx = ry[k] * ez - rz[k] * ey, hy = rz[k] * ex - rx[k] * ez, hz = rx[k] * ey - ry[k] * ex;
      const double h = std::sqrt(hx * hx + hy * hy + hz * hz) / g.len[k];
      const double Fa = ring_core_factor<Model>(model, h / a, reg);
      const double F = a > 0.0 ? Fa : 1.0;
      s = g.mu * F * eu / (kFourPi * c2 + reg.denomEps);
      onLine = h == 0.0;
    }
    // No direction (P at a corner, a zero edge), |c|^2 at or below the
    // threshold, or P on the edge line (core factor 0): no contribution.
    const bool counts =
        (d[k] != 0.0) & (d[k2] != 0.0) & (g.len[k] != 0.0) & (c2 > reg.minCross2) & !onLine;
    vx -= counts ? s * cx : 0.0;
    vy -= counts ? s * cy : 0.0;
    vz -= counts ? s * cz : 0.0;
  }
}

// Velocity at P of panel (strength panel.mu) as a vortex ring of circulation
// -mu with core model and core radius a (a = 0: no core). Edge k with r1 = P -
// corner k, r2 = P - corner k+1, e = edge(k), c = r1 x r2, u = r1/|r1| - r2/|r2|
// adds -mu F (e.u) c / (4 pi |c|^2 + denomEps). An edge through P (a corner, or
// the edge line) or of zero length contributes nothing.
Vec3 cored_ring_velocity(const Vec3& P, const Panel& panel, int model, double a,
                         const RingRegularisation& reg);

}  // namespace tarvik

// Velocity induced by a wake panel taken as a vortex ring of circulation -mu
// along its four edges, each edge's Biot-Savart term multiplied by a vortex
// core factor that vanishes on the edge line, and the core models themselves
// (Rankine, Lamb-Oseen, Politis, Vatistas).
#pragma once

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

// Velocity at P of panel (strength panel.mu) as a vortex ring of circulation
// -mu with core model and core radius a (a = 0: no core). Edge k with r1 = P -
// corner k, r2 = P - corner k+1, e = edge(k), c = r1 x r2, u = r1/|r1| - r2/|r2|
// adds -mu F (e.u) c / (4 pi |c|^2 + denomEps). An edge through P (a corner, or
// the edge line) or of zero length contributes nothing.
Vec3 cored_ring_velocity(const Vec3& P, const Panel& panel, int model, double a,
                         const RingRegularisation& reg);

}  // namespace tarvik

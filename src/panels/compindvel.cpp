// Velocity induced at a point by the source and doublet panels of the surfaces
// and by the doublet wakes: far wake panels act as point doublets, near ones
// as vortex rings with a core; image and double-body wakes as bare rings.
#include "panels/compindvel.hpp"

#include <cmath>

#include "panels/influq.hpp"
#include "panels/surfaces.hpp"
#include "panels/velring.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

constexpr double kFourPi = 4.0 * 3.14159265358979323846;

// Wake rings of the principal flow and of the probe plane, with their own constants.
constexpr RingRegularisation kWakeRing{1e-12, 0.0, 1e-15, 1e-12};
constexpr RingRegularisation kPlaneRing{1e-15, 1e-15, 1e-15, 1e-15};

// Adds (-sigma velSrc + mu velDbl) / (4 pi) of every panel of surfaces
// first..last of list; mu is muDB when useMuDB.
void add_panels(const Array<Body>& list, int first, int last, const Vec3& P, bool useMuDB, Vec3& vel) {
  for (int s = first; s <= last; ++s) {
    const Body& b = list(s);
    for (int j = 1; j <= b.nPanels; ++j) {
      const Panel& p = b.panels(j);
      const VelKernel k = VELQ(P[0], P[1], P[2], p, 1, 1);
      const double mu = useMuDB ? p.muDB : p.mu;
      for (int i = 0; i < 3; ++i) vel[i] += (-p.sigma * k.velSrc[i] + mu * k.velDbl[i]) / kFourPi;
    }
  }
}

// Bare vortex ring of circulation -mu: an edge counts only when both corner
// distances exceed minR and |r1 x r2|^2 exceeds minC2.
void add_bare_ring(const Vec3& P, const Panel& p, double mu, double minR, double minC2, Vec3& vel) {
  for (int k = 0; k < 4; ++k) {
    const Vec3 r1 = P - p.corners[k];
    const Vec3 r2 = P - p.corners[(k + 1) % 4];
    const double n1 = VECNORM(r1), n2 = VECNORM(r2);
    const Vec3 c = VECCROSS(r1, r2);
    const double c2 = VECDOT(c, c);
    if (!(n1 > minR && n2 > minR && c2 > minC2)) continue;
    const Vec3 u = (1.0 / n1) * r1 - (1.0 / n2) * r2;
    vel -= (mu * VECDOT(p.edge[k], u) / (kFourPi * c2)) * c;
  }
}

// Calls f(body, wake panel) for the wake panels in use of the lifting
// elements first..last of list, in order.
template <class F>
void each_wake_panel(const Array<Body>& list, int first, int last, F&& f) {
  for (int k = first; k <= last; ++k) {
    const Body& b = list(k);
    if (b.isLifting != 1) continue;
    for (int l = 1; l <= b.nWakePanels; ++l) f(b, b.wakePanels(l));
  }
}

// Image bodies' wakes as bare rings (isDB = 1).
void add_image_wakes(const Vec3& P, Vec3& vel) {
  if (cfg.isDB != 1) return;
  each_wake_panel(sys.bodies, state.firstImage, state.lastImage,
                  [&](const Body&, const Panel& p) { add_bare_ring(P, p, p.mu, 2e-6, 1.6e-23, vel); });
}

// Point doublet of a far wake panel: mu A (n / D^3 - 3 z d / D^5) / (4 pi).
void add_point_doublet(const Panel& p, const Vec3& d, double D, Vec3& vel) {
  const double z = VECDOT(p.normal, d);
  const double D3 = D * D * D, D5 = D3 * D * D;
  const Vec3 velDbl = p.area * ((1.0 / D3) * p.normal - (3.0 * z / D5) * d);
  for (int i = 0; i < 3; ++i) vel[i] += p.mu * velDbl[i] / kFourPi;
}

}  // namespace

void COMPINDVEL3(double x, double y, double z, int sw1, int sw2, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, all_surfaces_count(), P, false, vel);

  // Wakes of the real bodies: point doublet from 7 radius on, else a cored ring.
  each_wake_panel(sys.bodies, 1, cfg.nBodies, [&](const Body& b, const Panel& p) {
    const Vec3 d = P - p.centre;
    const double D = VECNORM(d);
    if (D >= kFarFieldRadii * p.radius && D > 0.0)
      add_point_doublet(p, d, D, vel);
    else
      vel += cored_ring_velocity(P, p, cfg.wakeCoreModel, grown_core_radius(cfg.wakeCoreRadius, b.lengthRef),
                                 kWakeRing);
  });
  add_image_wakes(P, vel);
}

void COMPINDVELDB(double x, double y, double z, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, cfg.nBodies, P, true, vel);
  add_panels(sys.dbBodies, 1, cfg.nBodies, P, true, vel);
  for (const Array<Body>* list : {&sys.bodies, &sys.dbBodies})
    each_wake_panel(*list, 1, cfg.nBodies,
                    [&](const Body&, const Panel& p) { add_bare_ring(P, p, p.muDB, 0.0, 0.0, vel); });
}

void COMPINDVEL2(double x, double y, double z, int sw1, int sw2, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, all_surfaces_count(), P, false, vel);
  each_wake_panel(sys.bodies, 1, cfg.nBodies,
                  [&](const Body&, const Panel& p) { add_bare_ring(P, p, p.mu, 0.0, 0.0, vel); });
  add_image_wakes(P, vel);
}

void PLANEVELOCITIES(double x, double y, double z, int sw, Vec3& vel) {
  const Vec3 P(x, y, z);
  Vec3 v;
  add_panels(sys.bodies, 1, all_surfaces_count(), P, false, v);

  // Real wakes as rings with the body core; keep the height of P above the
  // wake panel whose centre is nearest (the later one on a tie).
  bool haveWake = false;
  double nearest = 0.0, h = 0.0;
  each_wake_panel(sys.bodies, 1, cfg.nBodies, [&](const Body& b, const Panel& p) {
    v += cored_ring_velocity(P, p, cfg.coreModel, grown_core_radius(cfg.coreRadius, b.lengthRef), kPlaneRing);
    const double dist = VECDIST(p.centre, P);
    if (!haveWake || dist <= nearest) {
      nearest = dist;
      h = std::fabs(VECDOT(p.normal, p.centre - P));
      haveWake = true;
    }
  });

  // Gaussian deficit of the viscous wake, of width g grown with time; none
  // before the wake exists or at time 0.
  const double vInf = VECNORM(cfg.vInf);
  const double g = 0.5 * std::sqrt(0.0012 * state.simTime * vInf);
  const double U = state.simTime * vInf;
  const double vSum = VECNORM(v) + vInf;
  vel = v + cfg.vInf;
  if (haveWake && g > 0.0 && U > 0.0 && vSum > 0.0 && h <= 5.0 * g) {
    const double f = std::exp(-0.5 * h * h / (g * g)) * g * (0.5 * VECDOT(v, cfg.vInf) / vSum) / U;
    vel -= f * cfg.vInf;
  }
}

}  // namespace tarvik

// Velocity induced at a point by the source and doublet panels of the surfaces
// and by the doublet wakes: far wake panels act as point doublets, near ones
// as vortex rings with a core, the image bodies' wakes as the wakes they
// mirror; double-body wakes as bare rings.
#include "panels/compindvel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "panels/influq.hpp"
#include "panels/surfaces.hpp"
#include "panels/velring.hpp"
#include "run/blasthreads.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

constexpr double kFourPi = 4.0 * 3.14159265358979323846;

// Wake rings of the principal flow and of the probe plane, with their own constants.
constexpr RingRegularisation kWakeRing{1e-12, 0.0, 1e-15, 1e-12};
constexpr RingRegularisation kPlaneRing{1e-15, 1e-15, 1e-15, 1e-15};

// Far field of a panel of source sigma and doublet mu, with A = area, n its
// normal, d = P - centre, s = |d|^2, D = |d|, z = n.d:
//   (-sigma velSrc + mu velDbl) / (4 pi) = t (c d + mA n),
//   t = 1 / D^3, mA = mu A / (4 pi), c = sigma A / (4 pi) - 3 mA z / D^2,
// one division per pair, the strengths scaled once per panel (FarPanel).
// The pieces are scalar functions so that the SIMD loop below keeps every
// value in a register lane (an aggregate there would be spilled to memory).
[[gnu::always_inline]] inline double far_t(double s, double D) { return 1.0 / (s * D); }
[[gnu::always_inline]] inline double far_c(const FarPanel& f, double z, double D, double t) {
  return f.sA - 3.0 * f.mA * z * (D * t);
}
[[gnu::always_inline]] inline double far_component(const FarPanel& f, int k, double dk, double t, double c) {
  return t * (c * dk + f.mAn[k]);
}

// The far-field switches: a surface panel beyond its reach (7 radius), a wake
// panel from its reach on (a point at the centre itself stays near).
template <bool Wake>
[[gnu::always_inline]] inline bool is_far(double D, double reach) {
  return Wake ? (D >= reach) & (D > 0.0) : D > reach;
}

// Near field of a surface panel: the exact edge terms of VELQ.
Vec3 surface_near_velocity(const FarPanel& f, const Vec3& P, double z) {
  const VelKernel k = velq_near(P[0], P[1], P[2], *f.panel, z, 1, 1);
  Vec3 v;
  for (int i = 0; i < 3; ++i) v[i] = (-f.sigma * k.velSrc[i] + f.mu * k.velDbl[i]) / kFourPi;
  return v;
}

// Near field of a real wake panel: the ring with the wake core.
Vec3 wake_near_velocity(const FarPanel& f, const Vec3& P) {
  return cored_ring_velocity(P, *f.panel, cfg.wakeCoreModel, f.coreRadius, kWakeRing);
}

// Velocity of one surface or wake panel at P, near or far.
template <bool Wake>
Vec3 panel_velocity(const FarPanel& f, const Vec3& P) {
  const double dx = P[0] - f.c[0], dy = P[1] - f.c[1], dz = P[2] - f.c[2];
  const double s = dx * dx + dy * dy + dz * dz, D = std::sqrt(s);
  const double z = f.n[0] * dx + f.n[1] * dy + f.n[2] * dz;
  if (!is_far<Wake>(D, f.reach)) return Wake ? wake_near_velocity(f, P) : surface_near_velocity(f, P, z);
  const double t = far_t(s, D), c = far_c(f, z, D, t);
  return Vec3(far_component(f, 0, dx, t, c), far_component(f, 1, dy, t, c), far_component(f, 2, dz, t, c));
}

// Points whose coordinates and sums stay in the first-level cache: the
// batch of induced_velocities, and the most points add_panel_set takes.
constexpr int kBlock = kInducedBlock;

// Adds the cored-ring velocity of wake panel f at the m points (x, y, z)[idx[k]]
// to (vx, vy, vz)[idx[k]]: the points are gathered so that the rings run in
// SIMD lanes for the core models of rational core factor.
template <int Model>
[[gnu::always_inline]] inline void add_near_rings(const FarPanel& f, const RingGeometry& g, int model, int m,
                                                  const int* idx, const double* x, const double* y,
                                                  const double* z, double* vx, double* vy, double* vz) {
  const double a = f.coreRadius;
  double px[kBlock], py[kBlock], pz[kBlock], ux[kBlock], uy[kBlock], uz[kBlock];
  for (int k = 0; k < m; ++k) {
    px[k] = x[idx[k]];
    py[k] = y[idx[k]];
    pz[k] = z[idx[k]];
  }
  if constexpr (Model == kCoreNone || Model == kCoreRankine) {
    // Whole vectors of points: the last one filled with copies of the first
    // point, whose results are not kept, so that no point is left to a
    // scalar remainder loop (as costly as a vector of them).
    const int mFull = whole_lanes(m);
    for (int k = m; k < mFull; ++k) {
      px[k] = px[0];
      py[k] = py[0];
      pz[k] = pz[0];
    }
    for_lanes(mFull, [&](int k) __attribute__((always_inline)) {
      ring_velocity_at<Model>(g, model, a, kWakeRing, px[k], py[k], pz[k], ux[k], uy[k], uz[k]);
    });
  } else {
    for (int k = 0; k < m; ++k)
      ring_velocity_at<Model>(g, model, a, kWakeRing, px[k], py[k], pz[k], ux[k], uy[k], uz[k]);
  }
  for (int k = 0; k < m; ++k) {
    vx[idx[k]] += ux[k];
    vy[idx[k]] += uy[k];
    vz[idx[k]] += uz[k];
  }
}

// Adds the velocity of panels[0..m) at the n <= kBlock points (x, y, z)[i]
// to (vx, vy, vz)[i]. The far field runs across the points in SIMD lanes
// (evaluated in every lane, kept in the far ones); the few near pairs of a
// panel follow before the next panel, so every point sums its panels in
// order whatever the lanes, as panel_velocity does. coreModel is the wake
// core model, rings the wake panels' geometry if at hand (Wake only).
template <bool Wake, int Model = kCoreNone>
[[gnu::always_inline]] inline void add_panel_set(const FarPanel* panels, std::size_t m, int n,
                                                 const double* x, const double* y, const double* z,
                                                 double* __restrict vx, double* __restrict vy,
                                                 double* __restrict vz, int coreModel = kCoreNone,
                                                 const RingGeometry* rings = nullptr) {
  double nearMark[kBlock], chunkNear[kBlock / kInducedLanes + 1];
  int idx[kBlock];
  for (std::size_t j = 0; j < m; ++j) {
    const FarPanel& f = panels[j];
    double nearCount = 0.0;
    const auto far_pair = [&](int i) __attribute__((always_inline)) {
      const double dx = x[i] - f.c[0], dy = y[i] - f.c[1], dz = z[i] - f.c[2];
      const double s = dx * dx + dy * dy + dz * dz, D = std::sqrt(s);
      const double zl = f.n[0] * dx + f.n[1] * dy + f.n[2] * dz;
      const bool far = is_far<Wake>(D, f.reach);
      const double t = far_t(s, D), c = far_c(f, zl, D, t);
      const double ux = far_component(f, 0, dx, t, c), uy = far_component(f, 1, dy, t, c),
                   uz = far_component(f, 2, dz, t, c);
      vx[i] += far ? ux : 0.0;
      vy[i] += far ? uy : 0.0;
      vz[i] += far ? uz : 0.0;
      nearMark[i] = far ? 0.0 : 1.0;
      return far ? 0.0 : 1.0;
    };
    // Whole vectors of points, then the rest (as for_lanes), each vector's
    // count of near points kept.
    const int whole = n / kInducedLanes * kInducedLanes;
    for (int i0 = 0; i0 < whole; i0 += kInducedLanes) {
      double count = 0.0;
#pragma omp simd reduction(+ : count)
      for (int i = i0; i < i0 + kInducedLanes; ++i) count += far_pair(i);
      chunkNear[i0 / kInducedLanes] = count;
      nearCount += count;
    }
    double count = 0.0;
#pragma omp simd reduction(+ : count)
    for (int i = whole; i < n; ++i) count += far_pair(i);
    chunkNear[whole / kInducedLanes] = count;
    nearCount += count;
    if (nearCount == 0.0) continue;
    if constexpr (Wake && (Model == kCoreNone || Model == kCoreRankine)) {
      // Near at least half of the points: the ring in every lane, kept in
      // the near ones, costs less than gathering them and adding back
      // (measured on long wakes); the same sums in the same order.
      if (2.0 * nearCount >= n) {
        const RingGeometry g = rings ? rings[j] : RingGeometry(*f.panel);
        const double a = f.coreRadius;
        for_lanes(n, [&](int i) __attribute__((always_inline)) {
          double ux, uy, uz;
          ring_velocity_at<Model>(g, coreModel, a, kWakeRing, x[i], y[i], z[i], ux, uy, uz);
          const bool near = nearMark[i] != 0.0;
          vx[i] += near ? ux : 0.0;
          vy[i] += near ? uy : 0.0;
          vz[i] += near ? uz : 0.0;
        });
        continue;
      }
    }
    // The near points' indices, gathered without a branch per point, in the
    // vectors that have any.
    int nNear = 0;
    for (int i0 = 0; i0 < n; i0 += kInducedLanes) {
      if (chunkNear[i0 / kInducedLanes] == 0.0) continue;
      for (int i = i0; i < std::min(n, i0 + kInducedLanes); ++i) {
        idx[nNear] = i;
        nNear += nearMark[i] != 0.0 ? 1 : 0;
      }
    }
    if constexpr (Wake) {
      if (rings)
        add_near_rings<Model>(f, rings[j], coreModel, nNear, idx, x, y, z, vx, vy, vz);
      else
        add_near_rings<Model>(f, RingGeometry(*f.panel), coreModel, nNear, idx, x, y, z, vx, vy, vz);
    } else {
      for (int k = 0; k < nNear; ++k) {
        const int i = idx[k];
        const Vec3 P(x[i], y[i], z[i]);
        const double zl = f.n[0] * (x[i] - f.c[0]) + f.n[1] * (y[i] - f.c[1]) + f.n[2] * (z[i] - f.c[2]);
        const Vec3 v = surface_near_velocity(f, P, zl);
        vx[i] += v[0];
        vy[i] += v[1];
        vz[i] += v[2];
      }
    }
  }
}

// Adds every panel of surfaces first..last of list; mu is muDB when useMuDB.
void add_panels(const Array<Body>& list, int first, int last, const Vec3& P, bool useMuDB, Vec3& vel) {
  for (int s = first; s <= last; ++s) {
    const Body& b = list(s);
    for (int j = 1; j <= b.nPanels; ++j) {
      const Panel& p = b.panels(j);
      vel += panel_velocity<false>(FarPanel(p, p.sigma, useMuDB ? p.muDB : p.mu, 0.0), P);
    }
  }
}

// Bare vortex ring of circulation -mu: an edge counts unless P lies on its
// line (a corner included).
void add_bare_ring(const Vec3& P, const Panel& p, double mu, Vec3& vel) {
  for (int k = 0; k < 4; ++k) {
    const Vec3 r1 = P - p.corners[k];
    const Vec3 r2 = P - p.corners[(k + 1) % 4];
    const double n1 = VECNORM(r1), n2 = VECNORM(r2);
    const Vec3 c = VECCROSS(r1, r2);
    const double c2 = VECDOT(c, c);
    if (!(n1 > 0.0 && n2 > 0.0 && c2 > 0.0)) continue;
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

// Calls f(body, wake panel) for the wakes that move the flow: those of the
// real lifting bodies, then, with image bodies (isDB = 1), those of their
// images. An image wake takes the treatment of the wake it mirrors, so that
// where the two meet, on the plane of symmetry of a half wing with its root
// on it, their edges coincide and cancel instead of leaving the image's half
// of a vortex pair alone.
template <class F>
void each_flow_wake_panel(F&& f) {
  each_wake_panel(sys.bodies, 1, cfg.nBodies, f);
  if (cfg.isDB == 1) each_wake_panel(sys.bodies, state.firstImage, state.lastImage, f);
}

}  // namespace

void COMPINDVEL3(double x, double y, double z, int sw1, int sw2, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, all_surfaces_count(), P, false, vel);

  // Wakes: point doublet from 7 radius on, else a cored ring.
  each_flow_wake_panel([&](const Body& b, const Panel& p) {
    vel +=
        panel_velocity<true>(FarPanel(p, 0.0, p.mu, grown_core_radius(cfg.wakeCoreRadius, b.lengthRef)), P);
  });
}

FarPanel::FarPanel(const Panel& p, double sigma_, double mu_, double coreRadius_)
    : reach(kFarFieldRadii * p.radius),
      sA(sigma_ * p.area / kFourPi),
      mA(mu_ * p.area / kFourPi),
      sigma(sigma_),
      mu(mu_),
      coreRadius(coreRadius_),
      panel(&p) {
  for (int i = 0; i < 3; ++i) {
    c[i] = p.centre[i];
    n[i] = p.normal[i];
    mAn[i] = mA * p.normal[i];
  }
}

void build_induced_velocity_field(InducedVelocityField& field, bool copies) {
  field.surfaces.clear();
  field.wakeCoreModel = cfg.wakeCoreModel;
  for (int s = 1; s <= all_surfaces_count(); ++s) {
    const Body& b = sys.bodies(s);
    for (int j = 1; j <= b.nPanels; ++j)
      field.surfaces.emplace_back(b.panels(j), b.panels(j).sigma, b.panels(j).mu, 0.0);
  }
  // The wakes, body by body in the order of COMPINDVEL3, each copied in
  // parallel into its own places.
  struct Wake {
    const Body* body;
    std::int64_t offset;
  };
  std::vector<Wake> wakes;
  std::int64_t total = 0;
  const auto count = [&](int first, int last) {
    for (int k = first; k <= last; ++k) {
      const Body& b = sys.bodies(k);
      if (b.isLifting != 1) continue;
      wakes.push_back({&b, total});
      total += b.nWakePanels;
    }
  };
  count(1, cfg.nBodies);
  if (cfg.isDB == 1) count(state.firstImage, state.lastImage);
  field.wakeSources.resize(static_cast<std::size_t>(total));
  field.wakes.clear();
  field.wakeRings.clear();
  for (const Wake& w : wakes) {
    const double a = grown_core_radius(cfg.wakeCoreRadius, w.body->lengthRef);
    WakeSource* out = field.wakeSources.data() + w.offset;
    for (std::int64_t l = 1; l <= w.body->nWakePanels; ++l) out[l - 1] = {&w.body->wakePanels(l), a};
  }
  if (copies) build_wake_copies(field);
}

void build_wake_copies(InducedVelocityField& field) {
  const std::int64_t n = static_cast<std::int64_t>(field.wakeSources.size());
  field.wakes.resize(static_cast<std::size_t>(n));
  field.wakeRings.resize(static_cast<std::size_t>(n));
  const int team = loop_threads(static_cast<double>(n) * 200.0);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (std::int64_t i = 0; i < n; ++i) {
    const WakeSource& w = field.wakeSources[static_cast<std::size_t>(i)];
    field.wakes[static_cast<std::size_t>(i)] = FarPanel(*w.panel, 0.0, w.panel->mu, w.coreRadius);
    field.wakeRings[static_cast<std::size_t>(i)] = RingGeometry(*w.panel);
  }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_induced_velocities(
    const FarPanel* panels, std::size_t m, bool wake, int coreModel, int n, const double* x, const double* y,
    const double* z, double* vx, double* vy, double* vz, const RingGeometry* rings) {
  if (!wake)
    add_panel_set<false>(panels, m, n, x, y, z, vx, vy, vz);
  else if (coreModel == kCoreNone)
    add_panel_set<true, kCoreNone>(panels, m, n, x, y, z, vx, vy, vz, coreModel, rings);
  else if (coreModel == kCoreRankine)
    add_panel_set<true, kCoreRankine>(panels, m, n, x, y, z, vx, vy, vz, coreModel, rings);
  else
    add_panel_set<true, -1>(panels, m, n, x, y, z, vx, vy, vz, coreModel, rings);
}

void induced_velocities(const InducedVelocityField& field, int n, const double* x, const double* y,
                        const double* z, double* vx, double* vy, double* vz) {
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    const int m = std::min(kBlock, n - i0);
    for (int i = i0; i < i0 + m; ++i) vx[i] = vy[i] = vz[i] = 0.0;
    add_induced_velocities(field.surfaces.data(), field.surfaces.size(), false, kCoreNone, m, x + i0, y + i0,
                           z + i0, vx + i0, vy + i0, vz + i0);
    add_induced_velocities(field.wakes.data(), field.wakes.size(), true, field.wakeCoreModel, m, x + i0,
                           y + i0, z + i0, vx + i0, vy + i0, vz + i0, field.wakeRings.data());
  }
}

void COMPINDVELDB(double x, double y, double z, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, cfg.nBodies, P, true, vel);
  add_panels(sys.dbBodies, 1, cfg.nBodies, P, true, vel);
  for (const Array<Body>* list : {&sys.bodies, &sys.dbBodies})
    each_wake_panel(*list, 1, cfg.nBodies,
                    [&](const Body&, const Panel& p) { add_bare_ring(P, p, p.muDB, vel); });
}

void COMPINDVEL2(double x, double y, double z, int sw1, int sw2, Vec3& vel) {
  const Vec3 P(x, y, z);
  vel = Vec3();
  add_panels(sys.bodies, 1, all_surfaces_count(), P, false, vel);
  each_flow_wake_panel([&](const Body&, const Panel& p) { add_bare_ring(P, p, p.mu, vel); });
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

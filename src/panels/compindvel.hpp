// Velocity induced at a point by every panel of every surface and by every
// wake panel shed so far (the free stream excluded), for the principal flow
// and for the double-body base flow, and two older forms of the same sum.
#pragma once

#include <cstddef>
#include <vector>

#include "panels/velring.hpp"
#include "run/records.hpp"

namespace tarvik {

// Induced velocity at P from the panels of all surfaces (source sigma, doublet
// mu) and the wakes of the real lifting bodies and, with image bodies, of
// their images (a point doublet at 7 radius and beyond, else a ring with the
// wake core cfg.wakeCoreModel / wakeCoreRadius). sw1 and sw2 are not used.
// Reads the records only: safe to call from the threads of a parallel loop.
void COMPINDVEL3(double x, double y, double z,  // point P
                 int sw1, int sw2,              // unused (callers pass 1, 1)
                 Vec3& vel);                    // induced velocity, overwritten

// One panel as the induced-velocity sums see it: the far-field data packed
// with the strengths scaled by area / (4 pi), and the record for the near field.
struct FarPanel {
  double c[3];        // centre
  double n[3];        // unit normal
  double mAn[3];      // mA n
  double reach;       // kFarFieldRadii radius, where the far field starts
  double sA;          // sigma area / (4 pi)
  double mA;          // mu area / (4 pi)
  double sigma, mu;   // the strengths themselves
  double coreRadius;  // wake panels: core radius of the owning body's wake rings
  const Panel* panel;
  FarPanel() = default;  // a place to copy into
  FarPanel(const Panel& p, double sigma, double mu, double coreRadius);
};

// Compact copy of what COMPINDVEL3 reads, for evaluating it at many points
// while the records stand still (the wake nodes of one step): the surface
// panels and the wake panels in the order COMPINDVEL3 sums them. It points
// into sys.bodies and is valid until their panels or wakes change.
struct WakeSource {
  const Panel* panel;
  double coreRadius;  // of the owning body's wake rings
};
struct InducedVelocityField {
  std::vector<FarPanel> surfaces;       // all surfaces of COMPINDVEL3, in element and panel order
  std::vector<WakeSource> wakeSources;  // wake panels in use of the real lifting bodies, then of the images
  std::vector<FarPanel> wakes;          // their far-field copies (build_wake_copies)
  std::vector<RingGeometry> wakeRings;  // and their rings
  int wakeCoreModel = 0;                // cfg.wakeCoreModel, the core of the wake rings
};

// Fills field from the records as they stand now, reusing its storage; the
// wakes' far-field copies only with copies (the cluster tree makes its own
// from the wake sources).
void build_induced_velocity_field(InducedVelocityField& field, bool copies = true);

// The far-field copies of field's wake sources and their rings (wakes,
// wakeRings), for its direct sums; the cluster tree makes its own.
void build_wake_copies(InducedVelocityField& field);

// COMPINDVEL3 at the n points (x[i], y[i], z[i]) from the copy, into (vx[i],
// vy[i], vz[i]): every point sums the same terms in the same order as
// COMPINDVEL3, so the velocities are the same to the last bit. Reads field
// only and allocates nothing: safe in parallel loops.
void induced_velocities(const InducedVelocityField& field, int n, const double* x, const double* y,
                        const double* z, double* vx, double* vy, double* vz);

// Most points that add_induced_velocities takes at a time.
constexpr int kInducedBlock = 128;

// Points of a vector of the widest SIMD unit the kernels are cloned for.
constexpr int kInducedLanes = 8;
static_assert(kInducedBlock % kInducedLanes == 0);

// n rounded up to whole vectors of kInducedLanes.
constexpr int whole_lanes(int n) { return (n + kInducedLanes - 1) / kInducedLanes * kInducedLanes; }

// f(i) for i in [0, n): whole vectors of kInducedLanes first, in SIMD lanes,
// then the rest. With n a multiple of kInducedLanes no point is left to a
// remainder loop, which costs about as much as a vector of points.
template <class F>
[[gnu::always_inline]] inline void for_lanes(int n, F&& f) {
  const int whole = n / kInducedLanes * kInducedLanes;
  for (int i0 = 0; i0 < whole; i0 += kInducedLanes) {
#pragma omp simd
    for (int i = i0; i < i0 + kInducedLanes; ++i) f(i);
  }
#pragma omp simd
  for (int i = whole; i < n; ++i) f(i);
}

// Adds the velocity of panels[0..m) at the n <= kInducedBlock points (x[i],
// y[i], z[i]) to (vx[i], vy[i], vz[i]), every pair near or far as
// induced_velocities takes it: surface panels, or wake panels (wake true)
// whose rings have the core model coreModel and, when rings is not null,
// the geometry rings[0..m). Allocates nothing.
void add_induced_velocities(const FarPanel* panels, std::size_t m, bool wake, int coreModel, int n,
                            const double* x, const double* y, const double* z, double* vx, double* vy,
                            double* vz, const RingGeometry* rings = nullptr);

// Double-body velocity at P: the panels of bodies 1..nBodies and of their
// copies with muDB, and the wakes of the lifting ones and of their copies as
// bare rings of strength muDB.
void COMPINDVELDB(double x, double y, double z,  // point P
                  Vec3& vel);                    // induced velocity, overwritten

// Older form of COMPINDVEL3: every wake panel as a bare ring. Not used by the solver.
void COMPINDVEL2(double x, double y, double z, int sw1, int sw2, Vec3& vel);

// Flow velocity at P for a plane of probe points: the induced velocity of the
// panels and of the real wakes as rings with the body core (cfg.coreModel,
// coreRadius), plus vInf, less a Gaussian viscous-wake deficit about the
// nearest wake panel. sw is not used. Not used by the solver.
void PLANEVELOCITIES(double x, double y, double z, int sw, Vec3& vel);

}  // namespace tarvik

// Vortex-ring velocity of a wake panel: the core factors of the four models at
// known points of their profiles, the ring against the doublet panel's
// velocity, and the points where a Biot-Savart term is singular.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernfixtures.hpp"
#include "panels/influq.hpp"
#include "panels/velring.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;
using test::kPi;

TEST(CoreFactor, KnownValuesOfEachModel) {
  struct Row {
    const char* name;
    int model;
    double B, F, tol;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"Rankine inside", kCoreRankine, 0.5, 0.25, 1e-15},
      {"Rankine at the radius", kCoreRankine, 1.0, 1.0, 1e-15},
      {"Rankine outside", kCoreRankine, 4.0, 1.0, 1e-15},
      {"Lamb-Oseen at the radius", kCoreLambOseen, 1.0, 1.0 - std::exp(-1.2526), 1e-15},
      {"Lamb-Oseen far", kCoreLambOseen, 10.0, 1.0, 1e-15},
      {"Lamb-Oseen near the axis", kCoreLambOseen, 1e-3, 1.2526e-6, 1e-11},
      {"Politis at the radius", kCorePolitis, 1.0, 0.5, 1e-8},
      {"Vatistas at the radius", kCoreVatistas, 1.0, 0.520, 1e-4},
      {"Vatistas n = 1.06", kCoreVatistas, 1.0, std::pow(2.0, -1 / 1.06), 1e-15},
      {"Vatistas near the axis", kCoreVatistas, 1e-3, 1e-6, 1e-11},
      {"Vatistas far", kCoreVatistas, 1e3, 1.0, 1e-3},
      {"no core", kCoreNone, 1.0, 1.0, 1e-15},
      {"zero radius", kCoreLambOseen, inf, 1.0, 0.0},
      {"zero radius Vatistas", kCoreVatistas, inf, 1.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(Approx(core_factor(r.model, r.B, 1e-16, 1e-16), r.F, r.tol));
  }
}

class VelRing : public test::StateTest {};

// With a tiny core the ring is the bare vortex ring of circulation -mu, whose
// velocity is that of the doublet panel, mu velDbl / (4 pi).
TEST_F(VelRing, TinyCoreEqualsTheDoubletPanel) {
  Panel w = test::make_panel({0, 0, 0}, {1, 0.1, 0}, {1.2, 0.9, 0}, {-0.1, 1, 0});
  w.mu = 0.7;
  const Vec3 points[] = {{0.3, 0.2, 0.4}, {1.5, -0.5, 0.2}, {0.5, 0.5, -0.3}, {2, 2, 1}, {0.5, 0.4, 0.02}};
  cfg.coreRadius = 1e-9;
  for (int model = 1; model <= 4; ++model)
    for (const Vec3& P : points) {
      SCOPED_TRACE(::testing::Message() << "model " << model << " P " << P[0] << " " << P[1] << " " << P[2]);
      cfg.coreModel = model;
      const Vec3 v = VELRING(P[0], P[1], P[2], w, 2.0);
      const VelKernel k = VELQ(P[0], P[1], P[2], w, 1, 1);
      const Vec3 ref = (w.mu / (4 * kPi)) * k.velDbl;
      EXPECT_TRUE(Approx(VECNORM(v - ref), 0.0, 1e-9 * VECNORM(ref)));
    }
}

// Biot-Savart velocity of the straight segment a -> b of circulation gamma at P.
Vec3 segment_velocity(const Vec3& a, const Vec3& b, double gamma, const Vec3& P) {
  const Vec3 r1 = P - a, r2 = P - b, r0 = b - a;
  const Vec3 c = VECCROSS(r1, r2);
  const double k =
      gamma / (4 * kPi) * VECDOT(r0, (1 / VECNORM(r1)) * r1 - (1 / VECNORM(r2)) * r2) / VECDOT(c, c);
  return k * c;
}

TEST_F(VelRing, EdgesThroughThePointAreLeftOut) {
  Panel w = test::unit_square();
  w.mu = 1.3;
  cfg.coreModel = kCoreLambOseen;
  cfg.coreRadius = 1e-9;
  auto edges_except = [&](const Vec3& P, int skipA, int skipB) {
    Vec3 v;
    for (int k = 1; k <= 4; ++k)
      if (k != skipA && k != skipB) v += segment_velocity(w.corner(k), w.corner(k % 4 + 1), -w.mu, P);
    return v;
  };
  struct Row {
    const char* name;
    Vec3 P;
    int skipA, skipB;
  };
  const Row rows[] = {{"corner 1", {0, 0, 0}, 4, 1},
                      {"corner 3", {1, 1, 0}, 2, 3},
                      {"edge 1 middle", {0.5, 0, 0}, 1, 1},
                      {"edge 2 line beyond the segment", {1, 3, 0}, 2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Vec3 v = VELRING(r.P[0], r.P[1], r.P[2], w, 1.0);
    EXPECT_TRUE(Approx(VECNORM(v - edges_except(r.P, r.skipA, r.skipB)), 0.0, 1e-9));
  }

  // A collapsed edge adds nothing; a zero strength gives zero.
  Panel tri = test::make_panel({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0});
  tri.mu = 1.0;
  const Vec3 vt = VELRING(1, 1, 0, tri, 1.0);
  EXPECT_TRUE(std::isfinite(vt[0]) && std::isfinite(vt[1]) && std::isfinite(vt[2]));
  w.mu = 0.0;
  EXPECT_EQ(VECNORM(VELRING(0.2, 0.3, 0.4, w, 1.0)), 0.0);
}

// A core radius grown from 0 is 0 at time 0 (a ramp from rest): no core.
TEST_F(VelRing, GrownRadiusOfZeroIsTheBareRing) {
  Panel w = test::unit_square();
  w.mu = 0.5;
  cfg.coreModel = kCoreRankine;
  cfg.coreRadius = 0.0;
  cfg.vInf = {1, 0, 0};
  state.simTime = 0.0;
  const Vec3 P(0.5, 0.5, 0.01);
  const Vec3 v = VELRING(P[0], P[1], P[2], w, 2.0);
  const Vec3 ref = (w.mu / (4 * kPi)) * VELQ(P[0], P[1], P[2], w, 1, 1).velDbl;
  EXPECT_TRUE(Approx(VECNORM(v - ref), 0.0, 1e-9 * VECNORM(ref)));

  // Grown radius sqrt(0.005 t L |vInf|) = 0.1 at t = 1, L = 2, |vInf| = 1: a
  // point 0.05 from edge 1's middle lies inside the Rankine core.
  state.simTime = 1.0;
  EXPECT_TRUE(Approx(grown_core_radius(0.0, 2.0), 0.1, 1e-15));
  const Vec3 Q(0.5, -0.05, 0.0);
  const Vec3 vc = VELRING(Q[0], Q[1], Q[2], w, 2.0);
  Vec3 expect = 0.25 * segment_velocity(w.corner(1), w.corner(2), -w.mu, Q);
  for (int k = 2; k <= 4; ++k) expect += segment_velocity(w.corner(k), w.corner(k % 4 + 1), -w.mu, Q);
  EXPECT_TRUE(Approx(VECNORM(vc - expect), 0.0, 1e-3 * VECNORM(expect)));
}

}  // namespace
}  // namespace tarvik

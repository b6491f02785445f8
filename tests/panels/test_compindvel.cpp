// Induced velocity at a point: closed bodies of uniform doublet (no velocity)
// and uniform source (a point source from far away), far and near wake panels
// against the doublet panel's velocity, singular points of the rings, image
// wakes, and the symmetry of the double-body flow on its mirror plane.
#include <gtest/gtest.h>

#include <cmath>

#include "kernfixtures.hpp"
#include "panels/compindvel.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/influq.hpp"
#include "panels/mirrorwake.hpp"
#include "panels/velring.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;
using test::kPi;

Vec3 mirror(const Vec3& c) { return {c[0], c[1], -c[2]}; }

class CompIndVel : public test::StateTest {
 protected:
  void one_body(const std::vector<Panel>& panels, int elements = 1) {
    cfg.nBodies = 1;
    sys.bodies.allocate(elements);
    test::set_panels(sys.bodies(1), panels);
    state.firstImage = state.lastImage = 3;
  }
  // Body 1 with no panels and the single wake panel w of strength mu.
  Panel& single_wake(const Panel& w, double mu) {
    one_body({});
    Body& b = sys.bodies(1);
    b.isLifting = 1;
    b.nWakePanels = 1;
    b.wakePanels.allocate(1);
    b.wakePanels(1) = w;
    b.wakePanels(1).mu = mu;
    b.lengthRef = 1;
    return b.wakePanels(1);
  }
  static Vec3 at(const Vec3& P) {
    Vec3 v;
    COMPINDVEL3(P[0], P[1], P[2], 1, 1, v);
    return v;
  }
  // Doublet panel velocity mu velDbl / (4 pi) of the exact near-field kernel.
  static Vec3 doublet_velocity(const Panel& w, const Vec3& P) {
    EdgeTerms t;
    const double z = VECDOT(w.normal, P - w.centre);
    INFLUQ(P[0], P[1], P[2], w, z, 1, 1, t);
    Vec3 v;
    for (int k = 0; k < 4; ++k) {
      const double den = t.atanNum[k] * t.atanNum[k] + t.atanDen[k] * t.atanDen[k];
      const Vec3 G = (1 / den) * (t.atanDen[k] * t.edgeN2[k] - t.atanNum[k] * t.edgeVelTerm[k]);
      v += (z < 0 ? -2.0 : 2.0) * G;
    }
    return (w.mu / (4 * kPi)) * v;
  }
};

// A closed surface of uniform doublet strength: the solid angle is -1 inside
// and 0 outside, and it induces no velocity anywhere off the surface.
TEST_F(CompIndVel, ClosedUniformDoubletInducesNothing) {
  std::vector<Panel> cube = test::cube_panels(4, 2.0, {-1, -1, -1});
  for (Panel& p : cube) p.mu = 1.0;
  one_body(cube);
  const Vec3 points[] = {{0, 0, 0},     {0.5, -0.3, 0.8},  {0.95, 0.9, -0.92},
                         {3, 0.2, 0.1}, {1.05, 1.02, 0.3}, {-9, 4, 2}};
  for (const Vec3& P : points) {
    SCOPED_TRACE(::testing::Message() << P[0] << " " << P[1] << " " << P[2]);
    const bool inside = std::fabs(P[0]) < 1 && std::fabs(P[1]) < 1 && std::fabs(P[2]) < 1;
    double omega = 0;
    for (const Panel& p : cube) omega += INFLUCOEFF(P[0], P[1], P[2], p, 0, 1).dblCoeff;
    EXPECT_TRUE(Approx(omega, inside ? -1.0 : 0.0, 1e-3));
    EXPECT_TRUE(Approx(VECNORM(at(P)), 0.0, 1e-3));
  }
}

// A closed surface of uniform source strength seen from far away is a point
// source of its total strength: velocity sigma S d / (4 pi D^3), outwards.
TEST_F(CompIndVel, ClosedUniformSourceIsAPointSourceFarAway) {
  std::vector<Panel> cube = test::cube_panels(2);
  for (Panel& p : cube) p.sigma = 0.5;
  one_body(cube);
  const Vec3 d(15, -8, 12);
  const Vec3 v = at(Vec3(0.5, 0.5, 0.5) + d);
  const double D = VECNORM(d);
  const Vec3 ref = (0.5 * 6.0 / (4 * kPi * D * D * D)) * d;
  EXPECT_TRUE(Approx(VECNORM(v - ref), 0.0, 1e-4 * VECNORM(ref)));
}

// Wake panels: a point doublet from 7 radius on, within the far-field error
// of the ring; closer, the ring with a wake core, here of zero grown radius.
TEST_F(CompIndVel, WakePanelFarAndNear) {
  const Panel& w = single_wake(test::make_panel({0, 0, 0}, {0, 1, 0}, {1, 1, 0.1}, {1, 0, 0.1}), 0.6);
  cfg.vInf = {1, 0, 0};
  struct Row {
    Vec3 dir;
    double radii, tol;
  };
  const Row rows[] = {{{0, 0, 1}, 7.5, 0.03}, {{1, 1, 1}, 10, 0.02},     {{0.2, -1, 0.3}, 30, 1e-3},
                      {{0, 0, 1}, 0.5, 1e-9}, {{1, 0.3, -0.2}, 3, 1e-9}, {{-1, 0.5, 0.1}, 6.5, 1e-9}};
  for (int model = 0; model <= 4; ++model)
    for (const Row& r : rows) {
      SCOPED_TRACE(::testing::Message() << "model " << model << " radii " << r.radii);
      cfg.wakeCoreModel = model;
      const Vec3 P = w.centre + (r.radii * w.radius / VECNORM(r.dir)) * r.dir;
      const Vec3 ref = doublet_velocity(w, P);
      EXPECT_TRUE(Approx(VECNORM(at(P) - ref), 0.0, r.tol * VECNORM(ref)));
    }
  // At exactly 7 radius and beyond: the point doublet itself.
  for (double radii : {7.0, 7.5}) {
    const Vec3 d = (radii * w.radius) * Vec3(0, 0.6, 0.8);
    const double D = VECNORM(d), z = VECDOT(w.normal, d);
    const Vec3 ref =
        (w.mu * w.area / (4 * kPi)) * ((1 / (D * D * D)) * w.normal - (3 * z / std::pow(D, 5)) * d);
    EXPECT_TRUE(Approx(VECNORM(at(w.centre + d) - ref), 0.0, 1e-12 * VECNORM(ref))) << radii;
  }
}

// At a corner of a wake panel (every wake point is one) the two edges that
// meet there are skipped; the other two give the Biot-Savart velocity.
TEST_F(CompIndVel, WakeCornerSkipsItsTwoEdges) {
  const Panel& w = single_wake(test::unit_square(), 1.0);
  cfg.wakeCoreRadius = 1e-9;
  cfg.wakeCoreModel = kCoreRankine;
  const Vec3 P(1, 1, 0);
  const Vec3 v = at(P);
  // Edges 4 (corner 4 -> 1) and 1 (corner 1 -> 2) with circulation -mu.
  Vec3 ref;
  for (int k : {4, 1}) {
    const Vec3 a = w.corner(k), c = w.corner(k % 4 + 1);
    const Vec3 r1 = P - a, r2 = P - c, cr = VECCROSS(r1, r2);
    ref +=
        (-1.0 / (4 * kPi) * VECDOT(c - a, (1 / VECNORM(r1)) * r1 - (1 / VECNORM(r2)) * r2) / VECDOT(cr, cr)) *
        cr;
  }
  EXPECT_TRUE(Approx(VECNORM(v - ref), 0.0, 1e-9 * VECNORM(ref)));
}

// A wake whose root edge lies on the plane z = 0 of the image problem
// (isDB 1), as behind a half wing with its root on the plane of symmetry: the
// image wake acts as the wake it mirrors, so that on the plane the normal
// velocity vanishes and off it the velocity is the mirror of that at the
// mirror point: on the coincident root edges, at a point a micron from a root
// node, beyond the far-field switch, with and without a vortex core.
TEST_F(CompIndVel, ImageWakeMirrorsItsWakeOnThePlaneOfSymmetry) {
  cfg.nBodies = 1;
  cfg.isDB = 1;
  cfg.nSteps = 2;
  cfg.vInf = {1, 0, 0};
  state.simTime = 0.5;
  state.firstImage = state.lastImage = 2;
  sys.bodies.allocate(2);
  Body& b = sys.bodies(1);
  b.isLifting = 1;
  b.lengthRef = 1;
  b.nSpan = 2;
  b.nWakeRows = 2;
  b.nWakePanels = 4;
  b.wakePanels.allocate(4);
  // Node j of line q; the root line j = 0 in z = 0, the span below it.
  auto node = [](int q, int j) {
    return Vec3{1.0 + 0.3 * q + 0.02 * j * q, 0.04 * q * j, -0.4 * j + 0.03 * q * j};
  };
  for (int r = 1; r <= 2; ++r)
    for (int j = 1; j <= 2; ++j) {
      Panel& p = b.wakePanels((r - 1) * 2 + j);
      p.corner(1) = node(r, j - 1);
      p.corner(2) = node(r, j);
      p.corner(3) = node(r - 1, j);
      p.corner(4) = node(r - 1, j - 1);
      p.mu = 0.8 - 0.1 * r - 0.3 * j;
    }
  sys.imageWakePanel.allocate(1, 4);
  Body& img = sys.bodies(2);
  img.isLifting = 1;
  img.lengthRef = 1;
  MIRRORWAKESYM(1);
  COMPPANELPROP(4, b.wakePanels);
  COMPPANELPROP(4, img.wakePanels);

  const Vec3 onPlane[] = {
      node(1, 0), 0.5 * (node(1, 0) + node(2, 0)), node(1, 0) + Vec3(0, 1e-6, 0), {9.0, 0.5, 0.0}};
  const Vec3 offPlane[] = {{1.45, 0.1, -0.05}, node(1, 0) + Vec3(0, 1e-6, -1e-6)};
  struct Row {
    const char* name;
    int model;
    double radius;
  };
  for (const Row& row : {Row{"no core", kCoreNone, 0.0}, Row{"Rankine core", kCoreRankine, 0.1}}) {
    SCOPED_TRACE(row.name);
    cfg.wakeCoreModel = row.model;
    cfg.wakeCoreRadius = row.radius;
    for (const Vec3& P : onPlane) {
      const Vec3 v = at(P);
      ASSERT_TRUE(std::isfinite(VECNORM(v)));
      EXPECT_LE(std::fabs(v[2]), 1e-12 * std::max(1.0, VECNORM(v))) << P[0] << " " << P[1];
    }
    for (const Vec3& P : offPlane) {
      const Vec3 v = at(P);
      EXPECT_LE(VECNORM(at(mirror(P)) - mirror(v)), 1e-12 * std::max(1.0, VECNORM(v))) << P[0] << " " << P[1];
    }
  }
}

// The compact copy used for the wake nodes gives COMPINDVEL3 to the last bit:
// a body of sources and doublets with a free surface (isFS 1), a lifting
// wake with a grown core and an image body with its wake (isDB 1), at points
// near and far from all of them, wake corners and a point inside the core of
// a wake edge included, for the core models whose rings run in SIMD lanes
// (none, Rankine) and for one that does not (Lamb-Oseen).
TEST_F(CompIndVel, CompactCopyGivesTheSameVelocity) {
  cfg.nBodies = 1;
  cfg.isFS = 1;
  cfg.isDB = 1;
  cfg.vInf = {1.5, 0, 0};
  cfg.wakeCoreRadius = 0.0;
  state.simTime = 0.7;
  state.firstImage = state.lastImage = 3;
  sys.bodies.allocate(3);
  std::vector<Panel> cube = test::cube_panels(3, 1.0, {0, 0, -1.5});
  std::vector<Panel> fs = test::cube_panels(2, 4.0, {-1, -2, 0});
  fs.resize(4);
  for (std::size_t i = 0; i < cube.size(); ++i) {
    cube[i].sigma = 0.1 + 0.01 * i;
    cube[i].mu = 0.3 - 0.02 * i;
  }
  for (Panel& p : fs) p.sigma = p.mu = -0.05;
  test::set_panels(sys.bodies(1), cube);
  test::set_panels(sys.bodies(2), fs);
  std::vector<Panel> image = cube;
  for (Panel& p : image)
    for (Vec3& c : p.corners) c = mirror(c);
  test::set_panels(sys.bodies(3), image);
  for (int k : {1, 3}) {
    Body& b = sys.bodies(k);
    b.isLifting = 1;
    b.lengthRef = 1.0;
    b.nWakePanels = 6;
    b.wakePanels.allocate(6);
    for (int l = 1; l <= 6; ++l) {
      const double x0 = 1.0 + 0.3 * (l - 1), z = k == 1 ? -1.0 : 1.0;
      b.wakePanels(l) =
          test::make_panel({x0, 0, z}, {x0, 1, z}, {x0 + 0.3, 1, z + 0.05}, {x0 + 0.3, 0, z + 0.05});
      b.wakePanels(l).mu = 0.4 - 0.05 * l;
    }
  }
  // Points near and far: most of them far from the wake panels (whose rings
  // then run on the near points gathered), most of them near, and all near
  // (the rings then run in every lane).
  const std::vector<Vec3> mixed = {{0.5, 0.5, -1.0},    {1.3, 0.0, -1.0}, {1.45, 0.5, -0.97},
                                   {0.2, 0.1, -0.05},   {6.0, 3.0, -4.0}, {30.0, -5.0, 2.0},
                                   {1.31, 0.4, -0.999}, {1.0, 1.0, 1.0}};
  std::vector<Vec3> mostlyFar = mixed;
  mostlyFar.insert(mostlyFar.end(), {{-8, 2, 3}, {0, -9, -2}, {15, 15, 15}, {-20, 0, 0}, {5, -6, 8}});
  const std::vector<std::vector<Vec3>> pointSets = {
      mostlyFar,
      mixed,
      {{1.3, 0.0, -1.0}, {1.45, 0.5, -0.97}, {1.31, 0.4, -0.999}, {1.9, 0.7, -0.9}, {2.0, 0.2, -0.95}}};
  for (const std::vector<Vec3>& points : pointSets)
    for (int model : {kCoreNone, kCoreRankine, kCoreLambOseen}) {
      SCOPED_TRACE(::testing::Message() << "wake core model " << model << ", " << points.size() << " points");
      const int np = static_cast<int>(points.size());
      // Every point 100 times over, so that the lanes and blocks of the batch
      // take each point in every position.
      const int n = np * 100;
      std::vector<double> x(n), y(n), z(n), vx(n), vy(n), vz(n);
      for (int i = 0; i < n; ++i) {
        x[i] = points[i % np][0];
        y[i] = points[i % np][1];
        z[i] = points[i % np][2];
      }
      cfg.wakeCoreModel = model;
      InducedVelocityField field;
      build_induced_velocity_field(field);
      EXPECT_EQ(field.surfaces.size(), cube.size() + fs.size() + image.size());
      EXPECT_EQ(field.wakes.size(), 12u);  // the real wake, then the image's
      induced_velocities(field, n, x.data(), y.data(), z.data(), vx.data(), vy.data(), vz.data());
      for (int i = 0; i < n; ++i) {
        const Vec3 want = at(points[i % np]);
        ASSERT_GT(VECNORM(want), 0.0);
        ASSERT_EQ(vx[i], want[0]) << i;
        ASSERT_EQ(vy[i], want[1]) << i;
        ASSERT_EQ(vz[i], want[2]) << i;
      }
    }
}

// Symmetric double-body flow (isFS 2): a body below z = 0 and its mirror copy
// with the same strengths induce no vertical velocity on the plane z = 0.
TEST_F(CompIndVel, DoubleBodyFlowIsSymmetricOnTheMirrorPlane) {
  const Panel p1 = test::make_panel({0, 0, -1}, {1, 0, -1.1}, {1, 1, -1.3}, {0, 1, -1.2});
  const Panel p2 = test::make_panel({1, 0, -1.1}, {2, 0.2, -1.4}, {2, 1, -1.5}, {1, 1, -1.3});
  one_body({p1, p2});
  cfg.isFS = 2;
  sys.dbBodies.allocate(1);
  test::set_panels(sys.dbBodies(1), {test::make_panel(mirror(p2.corner(2)), mirror(p2.corner(1)),
                                                      mirror(p2.corner(4)), mirror(p2.corner(3))),
                                     test::make_panel(mirror(p1.corner(2)), mirror(p1.corner(1)),
                                                      mirror(p1.corner(4)), mirror(p1.corner(3)))});
  const double sigma[] = {0.3, -0.7}, muDB[] = {1.1, 0.4};
  for (int j = 1; j <= 2; ++j) {
    sys.bodies(1).panels(j).sigma = sigma[j - 1];
    sys.bodies(1).panels(j).muDB = muDB[j - 1];
    sys.dbBodies(1).panels(3 - j).sigma = sigma[j - 1];
    sys.dbBodies(1).panels(3 - j).muDB = muDB[j - 1];
  }
  // A wake behind the body and its mirror, doublets muDB alike.
  for (Body* b : {&sys.bodies(1), &sys.dbBodies(1)}) {
    b->isLifting = 1;
    b->nWakePanels = 1;
    b->wakePanels.allocate(1);
  }
  const Panel w = test::make_panel({2, 0, -1.2}, {2, 1, -1.2}, {3, 1, -1.3}, {3, 0, -1.3});
  sys.bodies(1).wakePanels(1) = w;
  sys.dbBodies(1).wakePanels(1) =
      test::make_panel(mirror(w.corner(2)), mirror(w.corner(1)), mirror(w.corner(4)), mirror(w.corner(3)));
  sys.bodies(1).wakePanels(1).muDB = sys.dbBodies(1).wakePanels(1).muDB = 0.5;
  for (const Vec3& P : {Vec3(0.5, 0.5, 0), Vec3(2.5, 0.3, 0), Vec3(-3, 2, 0)}) {
    Vec3 v;
    COMPINDVELDB(P[0], P[1], P[2], v);
    EXPECT_TRUE(Approx(v[2], 0.0, 1e-14));
    EXPECT_GT(std::fabs(v[0]) + std::fabs(v[1]), 1e-4);
  }
}

// The older forms: every real wake panel a bare ring (COMPINDVEL2), and the
// plane velocity with the free stream and no deficit before any time has passed.
TEST_F(CompIndVel, OlderFormsOfTheSum) {
  one_body({test::make_panel({0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1})});
  sys.bodies(1).panels(1).sigma = 0.2;
  sys.bodies(1).panels(1).mu = 0.3;
  Body& b = sys.bodies(1);
  b.isLifting = 1;
  b.nWakePanels = 1;
  b.wakePanels.allocate(1);
  b.wakePanels(1) = test::make_panel({1, 0, -1}, {1, 1, -1}, {2, 1, -1}, {2, 0, -1});
  b.wakePanels(1).mu = 0.3;
  cfg.vInf = {2, 0, 0};
  const Vec3 P(20, 3, 1);  // far: COMPINDVEL3 takes the wake as a point doublet
  Vec3 v2, v3, vp;
  COMPINDVEL2(P[0], P[1], P[2], 1, 1, v2);
  COMPINDVEL3(P[0], P[1], P[2], 1, 1, v3);
  PLANEVELOCITIES(P[0], P[1], P[2], 1, vp);
  EXPECT_TRUE(Approx(VECNORM(v2 - v3), 0.0, 1e-3 * VECNORM(v3)));
  EXPECT_TRUE(Approx(VECNORM(vp - cfg.vInf - v2), 0.0, 1e-12));
  state.simTime = 1.0;
  PLANEVELOCITIES(1.5, 0.5, -1.01, 1, vp);
  EXPECT_TRUE(std::isfinite(VECNORM(vp)));
}

}  // namespace
}  // namespace tarvik

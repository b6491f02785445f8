// Panel kernels against closed-form values (the unit square's centre and
// axis, in-plane potentials from the integral of 1/r over rectangles), Gauss
// quadrature of the singular integrands, finite-difference gradients, the
// near/far switch, split panels and singular points.
#include <gtest/gtest.h>

#include <cmath>

#include "kernfixtures.hpp"
#include "panels/influq.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;
using test::kPi;
using test::unit_square;

TEST(InfluCoeff, UnitSquareCentreAndAxis) {
  const Panel sq = unit_square();
  const InfluCoeff c = INFLUCOEFF(0.5, 0.5, 0.0, sq, 1, 1);
  EXPECT_EQ(c.zLocal, 0.0);
  EXPECT_TRUE(Approx(c.dblCoeff, 0.5, 1e-14));
  EXPECT_TRUE(Approx(c.srcCoeff, -std::log(1 + std::sqrt(2.0)) / kPi, 1e-14));
  EXPECT_TRUE(Approx(INFLUCOEFF(0.5, 0.5, -1e-12, sq, 1, 1).dblCoeff, -0.5, 1e-10));

  // On the axis the doublet is the solid angle over 4 pi, odd in z; the source is even.
  for (double z : {0.5, 0.1, 1.0, 3.0}) {
    SCOPED_TRACE(z);
    const double omega = 4 * std::atan(0.25 / (z * std::sqrt(0.5 + z * z)));
    const InfluCoeff up = INFLUCOEFF(0.5, 0.5, z, sq, 1, 1);
    const InfluCoeff dn = INFLUCOEFF(0.5, 0.5, -z, sq, 1, 1);
    EXPECT_TRUE(Approx(up.dblCoeff, omega / (4 * kPi), 1e-13));
    EXPECT_TRUE(Approx(dn.dblCoeff, -omega / (4 * kPi), 1e-13));
    EXPECT_TRUE(Approx(up.srcCoeff, dn.srcCoeff, 1e-15));
    EXPECT_EQ(up.zLocal, z);
  }
  EXPECT_TRUE(Approx(INFLUCOEFF(0.5, 0.5, 0.5, sq, 0, 1).dblCoeff, 1.0 / 6.0, 1e-14));
}

// Off-panel points, near field and beyond, against quadrature over the panel.
TEST(InfluCoeff, MatchesQuadrature) {
  const Panel panels[] = {
      unit_square(),
      test::make_panel({0, 0, 0}, {2, 0.2, 0}, {1.6, 1.1, 0}, {-0.3, 0.9, 0}),  // irregular, flat
      test::make_panel({0, 0, 0}, {1, 0, 0.1}, {1, 1, 0}, {0, 1, 0.1}),         // warped
      test::make_panel({0, 0, 0}, {0, 0.5, 0}, {0, 0.5, 1}, {0, 0, 1}),         // in the plane x = 0
  };
  const Vec3 points[] = {{0.3, 0.2, 0.4}, {1.5, -0.5, 0.2},  {0.5, 0.5, -0.3},
                         {3, 2, 1},       {-0.4, 0.7, 0.25}, {0.6, 0.3, 0.6}};
  for (const Panel& p : panels)
    for (const Vec3& P : points) {
      SCOPED_TRACE(::testing::Message() << "normal " << p.normal[0] << " " << p.normal[1] << " "
                                        << p.normal[2] << " P " << P[0] << " " << P[1] << " " << P[2]);
      if (std::fabs(VECDOT(p.normal, P - p.centre)) < 0.15) continue;  // quadrature needs distance
      const test::QuadPotentials q = test::quad_potentials(p, P);
      const InfluCoeff c = INFLUCOEFF(P[0], P[1], P[2], p, 1, 1);
      const bool flat = p.warp == 0.0;
      EXPECT_TRUE(Approx(c.srcCoeff, q.src, flat ? 1e-9 : 1e-2 * std::fabs(q.src)));  // warp 3.5 %
      EXPECT_TRUE(Approx(c.dblCoeff, q.dbl, flat ? 1e-9 : 5e-3));
    }
}

TEST(InfluCoeff, InPlanePointsOfTheSquare) {
  // The source potential in the plane from the integral of 1/r over the four
  // rectangles around the point; the doublet takes the mean value on an edge
  // (1/4) and at a corner (1/8), 1/2 inside and 0 outside.
  struct Row {
    const char* name;
    double x, y, dbl;
  };
  const Row rows[] = {{"inside", 0.3, 0.7, 0.5},     {"edge middle", 0.5, 0.0, 0.25},
                      {"edge", 1.0, 0.2, 0.25},      {"corner", 0.0, 0.0, 0.125},
                      {"corner 3", 1.0, 1.0, 0.125}, {"near edge", 0.5, 1e-9, 0.5}};
  const Panel sq = unit_square();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const InfluCoeff c = INFLUCOEFF(r.x, r.y, 0.0, sq, 1, 1);
    EXPECT_TRUE(Approx(c.dblCoeff, r.dbl, 1e-9));
    EXPECT_TRUE(Approx(c.srcCoeff, test::unit_square_src_in_plane(r.x, r.y), 1e-8));
  }
  // Outside in the plane, on an edge line beyond its segment.
  const InfluCoeff out = INFLUCOEFF(2.0, 0.0, 0.0, sq, 1, 1);
  EXPECT_TRUE(Approx(out.dblCoeff, 0.0, 1e-15));
  EXPECT_TRUE(std::isfinite(out.srcCoeff));
}

// velSrc and velDbl are -4 pi and 4 pi times the gradients of the potentials;
// beyond the switch the velocities are those of the point singularities, which
// the potentials refine by their second moments, so there within 2.5 %.
TEST(Velq, EqualsFiniteDifferenceGradients) {
  const Panel panels[] = {unit_square(),
                          test::make_panel({0, 0, 0}, {2, 0.2, 0}, {1.6, 1.1, 0}, {-0.3, 0.9, 0}),
                          test::make_panel({0, 0, 0}, {1, 0, 0.1}, {1, 1, 0}, {0, 1, 0.1})};
  const Vec3 points[] = {{0.3, 0.2, 0.4}, {1.5, -0.5, 0.2}, {0.5, 0.5, -0.3},  {0.2, 0.1, 0.01},
                         {3, 2, 1},       {10, 0, 3},       {0.9, 1.4, -0.05}, {-2, -3, -4}};
  const double h = 1e-6;
  for (const Panel& p : panels)
    for (const Vec3& P : points) {
      SCOPED_TRACE(::testing::Message() << "P " << P[0] << " " << P[1] << " " << P[2]);
      const VelKernel v = VELQ(P[0], P[1], P[2], p, 1, 1);
      EXPECT_EQ(v.zLocal, INFLUCOEFF(P[0], P[1], P[2], p, 1, 1).zLocal);
      const bool far = VECNORM(P - p.centre) > kFarFieldRadii * p.radius;
      const double tolSrc = far ? 0.025 * VECNORM(v.velSrc) : 1e-6 * (1 + std::fabs(VECNORM(v.velSrc)));
      const double tolDbl = far ? 0.025 * VECNORM(v.velDbl) : 1e-6 * (1 + std::fabs(VECNORM(v.velDbl)));
      for (int i = 0; i < 3; ++i) {
        Vec3 a = P, b = P;
        a[i] += h;
        b[i] -= h;
        const InfluCoeff ca = INFLUCOEFF(a[0], a[1], a[2], p, 1, 1);
        const InfluCoeff cb = INFLUCOEFF(b[0], b[1], b[2], p, 1, 1);
        const double gs = -4 * kPi * (ca.srcCoeff - cb.srcCoeff) / (2 * h);
        const double gd = 4 * kPi * (ca.dblCoeff - cb.dblCoeff) / (2 * h);
        EXPECT_NEAR(v.velSrc[i], gs, tolSrc) << "component " << i;
        EXPECT_NEAR(v.velDbl[i], gd, tolDbl) << "component " << i;
      }
    }
}

// Beyond 7 radius the potentials are the expansion about the centre to the
// second moments of the panel: there it meets the exact edge formulas to
// about (radius/D)^4, where the centre terms alone (a point source, a point
// doublet) are off by about (radius/D)^2, on square, skewed and long narrow
// panels alike. The velocities stay point singularities, within 2.5 % on the
// square.
TEST(InfluCoeff, FarFieldMeetsTheExactFormsAtSevenRadii) {
  const Panel panels[] = {unit_square(), test::make_panel({0, 0, 0}, {2, 0.2, 0}, {1.6, 1.1, 0}, {-0.3, 0.9, 0}),
                          test::make_panel({0, 0, 0}, {1, 0, 0}, {1, 0.02, 0}, {0, 0.02, 0})};
  const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {0.6, 0.0, 0.8}, {0.3, -0.5, 0.812404}, {0.05, 1, 0.3}};
  for (const Panel& p : panels)
    for (Vec3 d : dirs) {
      d = (1.0 / VECNORM(d)) * d;
      SCOPED_TRACE(::testing::Message() << p.area << ": " << d[0] << " " << d[1] << " " << d[2]);
      const Vec3 in = p.centre + (7 * p.radius * (1 - 1e-9)) * d;
      const Vec3 out = p.centre + (7 * p.radius * (1 + 1e-9)) * d;
      const InfluCoeff f = INFLUCOEFF(out[0], out[1], out[2], p, 1, 1);
      const InfluCoeff e = influcoeff_near(out[0], out[1], out[2], p, f.zLocal, 1, 1);
      const double D = VECNORM(out - p.centre);
      const double pointSrc = -p.area / (4 * kPi * D), pointDbl = p.area * f.zLocal / (4 * kPi * D * D * D);
      // Errors relative to the point form's scale: the moment form within
      // 3e-4 of the exact value, and at least 5 times closer than the point
      // form (whose doublet vanishes with the exact one in the plane).
      const double srcErr = std::fabs(f.srcCoeff - e.srcCoeff), pointSrcErr = std::fabs(pointSrc - e.srcCoeff);
      const double dblErr = std::fabs(f.dblCoeff - e.dblCoeff), pointDblErr = std::fabs(pointDbl - e.dblCoeff);
      EXPECT_LT(srcErr, 3e-4 * std::fabs(pointSrc));
      EXPECT_LT(5 * srcErr, pointSrcErr);
      EXPECT_LE(dblErr, 3e-4 * std::fabs(pointDbl) + 1e-16);
      if (pointDbl != 0.0) EXPECT_LT(5 * dblErr, pointDblErr);
      if (&p != &panels[0]) continue;
      const VelKernel vn = VELQ(in[0], in[1], in[2], p, 1, 1);
      const VelKernel vf = VELQ(out[0], out[1], out[2], p, 1, 1);
      EXPECT_TRUE(Approx(VECNORM(vf.velSrc - vn.velSrc), 0.0, 0.025 * VECNORM(vn.velSrc)));
      EXPECT_TRUE(Approx(VECNORM(vf.velDbl - vn.velDbl), 0.0, 0.025 * VECNORM(vn.velDbl)));
    }
}

TEST(InfluCoeff, SquareSplitIntoTwoTrianglesSumsToTheSquare) {
  const Panel sq = unit_square();
  const Panel t1 = test::make_panel({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0});
  const Panel t2 = test::make_panel({0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0});
  const Vec3 points[] = {{0.5, 0.5, 0.3}, {0.2, 0.7, -0.1}, {1.3, 0.4, 0.2}, {2, 2, 2}, {0.25, 0.25, 0.0}};
  for (const Vec3& P : points) {
    SCOPED_TRACE(::testing::Message() << P[0] << " " << P[1] << " " << P[2]);
    const InfluCoeff s = INFLUCOEFF(P[0], P[1], P[2], sq, 1, 1);
    const InfluCoeff a = INFLUCOEFF(P[0], P[1], P[2], t1, 1, 1);
    const InfluCoeff b = INFLUCOEFF(P[0], P[1], P[2], t2, 1, 1);
    EXPECT_TRUE(Approx(a.srcCoeff + b.srcCoeff, s.srcCoeff, 1e-13));
    EXPECT_TRUE(Approx(a.dblCoeff + b.dblCoeff, s.dblCoeff, 1e-13));
    const VelKernel vs = VELQ(P[0], P[1], P[2], sq, 1, 1);
    const VelKernel va = VELQ(P[0], P[1], P[2], t1, 1, 1);
    const VelKernel vb = VELQ(P[0], P[1], P[2], t2, 1, 1);
    if (P[2] != 0.0) {
      EXPECT_TRUE(Approx(VECNORM(va.velSrc + vb.velSrc - vs.velSrc), 0.0, 1e-12));
      EXPECT_TRUE(Approx(VECNORM(va.velDbl + vb.velDbl - vs.velDbl), 0.0, 1e-12));
    }
  }
  // The collapsed edge of a triangle: length 1, no logarithm.
  EdgeTerms t;
  INFLUQ(0.3, 0.2, 0.4, t1, 0.4, 1, 1, t);
  EXPECT_EQ(t.edgeLen[2], 1.0);
  EXPECT_EQ(t.edgeLog[2], 0.0);
}

TEST(Influq, NearEdgeReplacementKeepsTheLogarithm) {
  const Panel sq = unit_square();
  for (double h : {1e-3, 1e-5, 1e-7}) {
    SCOPED_TRACE(h);
    EdgeTerms t;
    INFLUQ(0.5, -h, 0.0, sq, 0.0, 0, 0, t);  // just outside the middle of edge 1, in the plane
    const long double r = std::sqrt(0.25L + (long double)h * h);
    const long double exact = std::log((2 * r + 1) / (2 * r - 1));
    EXPECT_TRUE(Approx(t.edgeLog[0], (double)exact, 0.0, 1e-6));
    EXPECT_FALSE(t.onEdge[0]);
  }
}

// Points on corners, edges and edge lines give finite values of every kernel.
TEST(Velq, SingularPointsGiveFiniteResults) {
  const Panel panels[] = {unit_square(), test::make_panel({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0})};
  const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 0, 0}, {0, 0.3, 0}, {3, 0, 0}, {0, 0, 0.2}};
  for (const Panel& p : panels)
    for (const Vec3& P : points) {
      SCOPED_TRACE(::testing::Message() << P[0] << " " << P[1] << " " << P[2]);
      const InfluCoeff c = INFLUCOEFF(P[0], P[1], P[2], p, 1, 1);
      const VelKernel v = VELQ(P[0], P[1], P[2], p, 1, 1);
      const InfluCoeff a = INFLUQAPAM(P[0], P[1], P[2], p, 1, 1);
      EXPECT_TRUE(std::isfinite(c.srcCoeff) && std::isfinite(c.dblCoeff));
      EXPECT_TRUE(std::isfinite(a.srcCoeff) && std::isfinite(a.dblCoeff));
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(v.velSrc[i]) && std::isfinite(v.velDbl[i]));
    }
}

// The frame-based form gives the same potentials off the plane of a flat panel.
TEST(InfluqApam, AgreesWithTheEdgeFormulas) {
  const Panel panels[] = {unit_square(),
                          test::make_panel({0, 0, 0}, {2, 0.2, 0}, {1.6, 1.1, 0}, {-0.3, 0.9, 0})};
  const Vec3 points[] = {{0.3, 0.2, 0.4}, {1.5, -0.5, 0.2}, {0.5, 0.5, -0.3}, {0.6, 0.3, 1e-3}};
  for (const Panel& p : panels)
    for (const Vec3& P : points) {
      SCOPED_TRACE(::testing::Message() << P[0] << " " << P[1] << " " << P[2]);
      const InfluCoeff a = INFLUQAPAM(P[0], P[1], P[2], p, 1, 1);
      const InfluCoeff c = INFLUCOEFF(P[0], P[1], P[2], p, 1, 1);
      EXPECT_TRUE(Approx(a.srcCoeff, c.srcCoeff, 1e-12));
      EXPECT_TRUE(Approx(a.dblCoeff, c.dblCoeff, 1e-12));
    }
  // In the plane: no doublet term.
  const InfluCoeff a = INFLUQAPAM(0.3, 0.4, 0.0, unit_square(), 1, 1);
  EXPECT_EQ(a.dblCoeff, 0.0);
  EXPECT_TRUE(Approx(a.srcCoeff, test::unit_square_src_in_plane(0.3, 0.4), 1e-12));
}

}  // namespace
}  // namespace tarvik

// Loads: the Bernoulli pressure coefficient panel by panel, and forces and
// moments on closed bodies against d'Alembert (no force in a uniform stream),
// Archimedes (buoyancy of a submerged sphere) and hand sums.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "output/comppressforces.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Area, unit normal and centre of a panel from its corners; the normal is the
// normalised (c3 - c1) x (c4 - c2) and the vector area half that product.
void set_geometry(Panel& p) {
  const Vec3 n = VECCROSS(p.corner(3) - p.corner(1), p.corner(4) - p.corner(2));
  p.area = 0.5 * VECNORM(n);
  p.normal = n / VECNORM(n);
  p.centre = 0.25 * (p.corner(1) + p.corner(2) + p.corner(3) + p.corner(4));
}

// Latitude-longitude sphere of radius R centred at c: nLon strips of nLat
// panels from pole to pole, normals outward.
void make_sphere(Body& b, double R, const Vec3& c, int nLat, int nLon) {
  const double pi = std::numbers::pi;
  b.nChord = nLat;
  b.nSpan = nLon;
  b.nPanels = nLat * nLon;
  b.panels.allocate(b.nPanels);
  auto point = [&](int i, int j) {
    const double th = pi * i / nLat, ph = 2.0 * pi * j / nLon;
    return c + R * Vec3(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
  };
  for (int j = 0; j < nLon; ++j)
    for (int i = 0; i < nLat; ++i) {
      Panel& p = b.panels(j * nLat + i + 1);
      p.corner(1) = point(i, j);
      p.corner(2) = point(i + 1, j);
      p.corner(3) = point(i + 1, j + 1);
      p.corner(4) = point(i, j + 1);
      set_geometry(p);
    }
}

// Histories of a surface with nSteps rows.
void allocate_histories(Body& b, int nSteps) {
  for (DArray* h : {&b.F, &b.FPres, &b.FVisc, &b.F2D, &b.M, &b.MPres, &b.MVisc}) h->allocate(nSteps, 3);
}

class CompPressForcesTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    cfg.nBodies = 1;
    cfg.rho = 1000.0;
    cfg.dt = 0.1;
    cfg.nSteps = 3;
    cfg.vRef = Vec3(2.0, 0.0, 0.0);
    cfg.vInf = cfg.vRef;
    sys.bodies.allocate(1);
    state.firstImage = state.lastImage = 3;
  }
};

TEST_F(CompPressForcesTest, PressureCoefficientOfOnePanel) {
  struct Case {
    const char* name;
    bool steady;
    Vec3 v;
    double mu, mu1, mu2;
    Vec3 vInf;  // current free stream (a ramp); Cp stays referred to vRef
    double cp;
  };
  const double U2 = 4.0;
  const Case cases[] = {
      {"stagnation point", true, Vec3(), 5.0, 1.0, 2.0, Vec3(2, 0, 0), 1.0},
      {"speed of the reference stream", true, Vec3(0, 2, 0), 0.0, 0.0, 0.0, Vec3(2, 0, 0), 0.0},
      {"steady ignores the doublet history", true, Vec3(3, 0, 0), 5.0, 1.0, 2.0, Vec3(2, 0, 0),
       1.0 - 9.0 / U2},
      {"first step: history zero", false, Vec3(), 0.2, 0.0, 0.0, Vec3(2, 0, 0), 1.0 - 0.6 / 0.1 / U2},
      {"second-order backward difference", false, Vec3(1, 1, 0), 0.5, 0.3, 0.2, Vec3(2, 0, 0),
       1.0 - 2.0 / U2 - (1.5 - 1.2 + 0.2) / 0.1 / U2},
      {"during a ramp", true, Vec3(1, 0, 0), 0.0, 0.0, 0.0, Vec3(0.5, 0, 0), 1.0 - 1.0 / U2},
  };
  Body& b = sys.bodies(1);
  b.nPanels = 1;
  b.panels.allocate(1);
  allocate_histories(b, 3);
  Panel& p = b.panels(1);
  p.corner(1) = Vec3(0, 0, 0);
  p.corner(2) = Vec3(1, 0, 0);
  p.corner(3) = Vec3(1, 1, 0);
  p.corner(4) = Vec3(0, 1, 0);
  set_geometry(p);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.isSteady = c.steady;
    cfg.vInf = c.vInf;
    p.vTotal = c.v;
    p.mu = c.mu;
    p.muOld1 = c.mu1;
    p.muOld2 = c.mu2;
    COMPPRESSFORCES(2);
    EXPECT_TRUE(Approx(p.Cp, c.cp, 1e-12));
    EXPECT_TRUE(Approx(p.presDyn, c.cp * 0.5 * U2 * cfg.rho, 1e-9));
    EXPECT_EQ(p.pres, p.presDyn) << "no free surface, no image: no hydrostatics";
    // Force of the one panel (area 1, normal +z), moment about the origin.
    EXPECT_TRUE(Approx(b.F(2, 3), -p.presDyn, 1e-9));
    EXPECT_TRUE(Approx(b.M(2, 1), -0.5 * p.presDyn, 1e-9));  // r = (0.5, 0.5, 0), r x n = (0.5, -0.5, 0)
    EXPECT_TRUE(Approx(b.M(2, 2), 0.5 * p.presDyn, 1e-9));
    EXPECT_EQ(b.F(1, 3), 0.0) << "other rows untouched";
  }
}

TEST_F(CompPressForcesTest, ClosedSphereInUniformStreamFeelsNoForce) {
  // Exact surface speed of the sphere, 1.5 U sin(theta), tangential.
  cfg.isSteady = true;
  cfg.refPoint = Vec3(0.3, -0.2, 0.1);
  Body& b = sys.bodies(1);
  make_sphere(b, 1.0, Vec3(), 24, 32);
  allocate_histories(b, 3);
  const Vec3 U = cfg.vRef;
  double area = 0.0;
  for (int j = 1; j <= b.nPanels; ++j) {
    Panel& p = b.panels(j);
    const Vec3 n = p.centre / VECNORM(p.centre);
    p.vTotal = 1.5 * (U - VECDOT(U, n) * n);
    area += p.area;
  }
  COMPPRESSFORCES(1);
  const double qA = 0.5 * cfg.rho * 4.0 * area;
  for (int c = 1; c <= 3; ++c) {
    EXPECT_LT(std::fabs(b.F(1, c)), 1e-10 * qA) << "component " << c;
    EXPECT_LT(std::fabs(b.M(1, c)), 1e-10 * qA) << "component " << c;
  }
  // Cp = 1 - 9/4 sin^2(theta) with theta measured from the stream direction.
  for (int j = 1; j <= b.nPanels; ++j) {
    const Panel& p = b.panels(j);
    const double cosT = p.centre.x() / VECNORM(p.centre);
    EXPECT_TRUE(Approx(p.Cp, 1.0 - 2.25 * (1.0 - cosT * cosT), 1e-12));
  }
}

TEST_F(CompPressForcesTest, UniformPressureOnAClosedBodyGivesNoForce) {
  cfg.isSteady = true;
  Body& b = sys.bodies(1);
  make_sphere(b, 0.7, Vec3(1, 2, 3), 9, 14);
  allocate_histories(b, 3);
  COMPPRESSFORCES(1);  // every panel at rest: Cp = 1 everywhere
  for (int c = 1; c <= 3; ++c) EXPECT_LT(std::fabs(b.F(1, c)), 1e-9) << "component " << c;
}

TEST_F(CompPressForcesTest, SubmergedSphereCarriesItsBuoyancyOnRealAndImageBodies) {
  // A sphere of radius R moving with no perturbation speed (Cp = 0) at depth 2
  // under a free surface: the total force is the buoyancy rho g (4/3) pi R^3
  // upwards and the pressure force is zero. Its image at z = +2 gets the same
  // hydrostatic part with the opposite sign, hence the opposite force. The
  // inscribed polyhedron holds 0.2 % less than the sphere.
  const double R = 0.5, volume = 4.0 / 3.0 * std::numbers::pi * R * R * R;
  struct Case {
    const char* name;
    int isFS, isDB;
    int surface;  // element of bodies holding the sphere
    double zc, sign;
  };
  for (const Case c :
       {Case{"body under a free surface", 1, 0, 1, -2.0, 1.0}, Case{"image body", 0, 1, 2, 2.0, -1.0}}) {
    SCOPED_TRACE(c.name);
    cfg.isSteady = true;
    cfg.zFS = -1.0;  // hydrostatics are measured from z = 0 whatever the free-surface level
    cfg.isFS = c.isFS;
    cfg.isDB = c.isDB;
    state.firstImage = state.lastImage = c.isDB ? 2 : 3;
    sys.bodies.allocate(2);  // element 2: the (empty) free surface or the image of element 1
    for (int k = 1; k <= 2; ++k) {
      Body& b = sys.bodies(k);
      allocate_histories(b, 3);
      if (k != c.surface) {
        b.panels.allocate(0);
        continue;
      }
      make_sphere(b, R, Vec3(0, 0, c.zc), 48, 64);
      for (int j = 1; j <= b.nPanels; ++j) b.panels(j).vTotal = Vec3(0, 2, 0);
    }
    COMPPRESSFORCES(1);
    const Body& s = sys.bodies(c.surface);
    EXPECT_TRUE(Approx(s.F(1, 3), c.sign * cfg.rho * 9.81 * volume, 0.0, 5e-3));
    EXPECT_LT(std::fabs(s.F(1, 1)), 1e-8);
    EXPECT_LT(std::fabs(s.FPres(1, 3)), 1e-8);
    const double z = s.panels(1).centre.z();
    EXPECT_TRUE(Approx(s.panels(1).pres, -c.sign * z * 9.81 * cfg.rho, 1e-9));
  }
}

TEST_F(CompPressForcesTest, ViscousShearAddsToTheTotalForceAndMoment) {
  cfg.isSteady = true;
  cfg.isBL = true;
  cfg.refPoint = Vec3(0, 0, -1);
  Body& b = sys.bodies(1);
  make_sphere(b, 1.0, Vec3(), 8, 12);
  allocate_histories(b, 3);
  double area = 0.0;
  Vec3 mv;
  for (int j = 1; j <= b.nPanels; ++j) {
    Panel& p = b.panels(j);
    p.vTotal = Vec3(1, 0, 0);
    p.tauViscX = 3.0;
    area += p.area;
    mv += VECCROSS(p.centre - cfg.refPoint, p.area * Vec3(3, 0, 0));
  }
  COMPPRESSFORCES(2);
  EXPECT_TRUE(Approx(b.FVisc(2, 1), 3.0 * area, 1e-12, 1e-12));
  for (int c = 1; c <= 3; ++c) {
    EXPECT_TRUE(Approx(b.F(2, c), b.FPres(2, c) + b.FVisc(2, c), 1e-9));
    EXPECT_TRUE(Approx(b.M(2, c), b.MPres(2, c) + b.MVisc(2, c), 1e-9));
    EXPECT_TRUE(Approx(b.MVisc(2, c), mv(c), 1e-9));
  }
  cfg.isBL = false;
  COMPPRESSFORCES(2);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(b.FVisc(2, c), 0.0);
}

TEST_F(CompPressForcesTest, MidspanStripForceScaledToTheBodyArea) {
  // Plate of nSpan strips of 2 panels along x, one of them (the midspan strip
  // floor(nSpan/2)+1) at a different pressure.
  cfg.isSteady = true;
  cfg.save2D = 1;
  for (int nSpan : {1, 4, 5}) {
    SCOPED_TRACE("nSpan " + std::to_string(nSpan));
    Body& b = sys.bodies(1);
    b.nSpan = nSpan;
    b.nChord = 2;
    b.nPanels = 2 * nSpan;
    b.panels.allocate(b.nPanels);
    allocate_histories(b, 3);
    const int mid = nSpan / 2 + 1;
    for (int j = 1; j <= nSpan; ++j)
      for (int i = 1; i <= 2; ++i) {
        Panel& p = b.panels((j - 1) * 2 + i);
        p.corner(1) = Vec3(i - 1, j - 1, 0);
        p.corner(2) = Vec3(i, j - 1, 0);
        p.corner(3) = Vec3(i, j, 0);
        p.corner(4) = Vec3(i - 1, j, 0);
        set_geometry(p);
        p.vTotal = Vec3(j == mid ? 1.0 : 0.0, 0, 0);
      }
    COMPPRESSFORCES(3);
    const double cpMid = 1.0 - 0.25;
    EXPECT_TRUE(Approx(b.F2D(3, 3), -cpMid * 0.5 * 4.0 * cfg.rho * b.nPanels, 1e-9));
    if (nSpan == 1) {
      EXPECT_TRUE(Approx(b.F2D(3, 3), b.FPres(3, 3), 1e-9));
    }
  }
}

}  // namespace
}  // namespace tarvik

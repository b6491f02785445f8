// Velocity ramp: the stream at the quarter points of both ramp laws, the
// refreshed onset velocities and source strengths, and pressure coefficients
// that stay referred to the reference stream while the ramp runs.
#include <cmath>

#include "exportfixtures.hpp"
#include "output/comppressforces.hpp"
#include "output/compvelramp.hpp"

namespace tarvik {
namespace {

class RampTest : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    cfg.nBodies = 1;
    sys.bodies.allocate(1);
    test::make_plate_body(1, 1, 2, 0);
    cfg.vRef = Vec3(4.0, -1.0, 2.0);
    cfg.vInf = cfg.vRef;
    cfg.rampTime = 2.0;
  }
};

TEST_F(RampTest, FactorAtTheQuarterPointsOfBothLaws) {
  const double c45 = std::cos(3.141592653589793 / 4);
  struct Row {
    int type;
    double t, factor;
  } rows[] = {
      {1, 0.0, 0.0}, {1, 0.5, 0.25},          {1, 1.0, 0.5}, {1, 2.0, 1.0},
      {2, 0.0, 0.0}, {2, 0.5, (1 - c45) / 2}, {2, 1.0, 0.5}, {2, 2.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " t " << r.t);
    cfg.rampType = r.type;
    state.simTime = r.t;
    COMPVELRAMP();
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(cfg.vInf(i), r.factor * cfg.vRef(i), 1e-15);
    // The onset velocity and the source strength follow the stream (plate normal +z).
    const Panel& p = sys.bodies(1).panels(1);
    EXPECT_TRUE(p.vOnset == cfg.vInf);
    EXPECT_NEAR(p.sigma, -cfg.vInf.z(), 1e-15);
  }
  // Any other ramp type keeps the stream.
  cfg.rampType = 3;
  cfg.vInf = Vec3(1, 2, 3);
  COMPVELRAMP();
  EXPECT_TRUE(cfg.vInf == Vec3(1, 2, 3));
}

// Half-way through a ramp the surface speed is half the reference speed, so
// in a steady flow Cp = 1 - (V/vRef)^2 = 0.75, not 0 as it would be against vInf.
TEST_F(RampTest, PressureCoefficientStaysReferredToTheReferenceStream) {
  cfg.rampType = 2;
  cfg.isSteady = true;
  cfg.rho = 1000;
  cfg.nSteps = 1;
  state.simTime = 1.0;
  COMPVELRAMP();
  Body& b = sys.bodies(1);
  for (DArray* h : {&b.F, &b.FPres, &b.FVisc, &b.F2D, &b.M, &b.MPres, &b.MVisc}) h->allocate(1, 3);
  for (int i = 1; i <= b.nPanels; ++i) b.panels(i).vTotal = cfg.vInf;
  COMPPRESSFORCES(1);
  EXPECT_NEAR(b.panels(1).Cp, 0.75, 1e-12);
}

}  // namespace
}  // namespace tarvik

// Double-body pressure coefficient and force against the unsteady Bernoulli
// equation worked by hand, on a body and its double-body copy.
#include <gtest/gtest.h>

#include "output/comppressdb.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik::test {
namespace {

class CompPressDbTest : public StateTest {
 protected:
  // One body of two panels and its copy mirrored about z = 0, nSteps rows.
  void make_case() {
    cfg.nBodies = 1;
    cfg.isFS = 2;
    cfg.nSteps = 4;
    cfg.dt = 0.5;
    cfg.rho = 1025.0;
    cfg.vRef = Vec3(3.0, 0.0, 4.0);  // |vRef|^2 = 25
    sys.bodies.allocate(2);
    sys.dbBodies.allocate(1);
    for (Body* b : {&sys.bodies(1), &sys.dbBodies(1)}) {
      const double s = b == &sys.bodies(1) ? 1.0 : -1.0;
      b->nPanels = 2;
      b->panels.allocate(2);
      b->FDB.allocate(cfg.nSteps, 3);
      b->panels(1).area = 0.2;
      b->panels(1).normal = Vec3(0.0, 0.6, s * 0.8);
      b->panels(2).area = 0.3;
      b->panels(2).normal = Vec3(1.0, 0.0, 0.0);
      b->panels(1).vTotalDB = Vec3(2.0, 1.0, 0.0);
      b->panels(2).vTotalDB = Vec3(0.0, 0.0, 6.0);
      for (int j = 1; j <= 2; ++j) {
        Panel& p = b->panels(j);
        p.muDB = 1.0 * j;
        p.muDBOld1 = 0.6 * j;
        p.muDBOld2 = 0.4 * j;
      }
    }
  }
};

TEST_F(CompPressDbTest, BernoulliOnBodiesAndCopiesByHand) {
  struct Row {
    const char* name;
    int it;
    bool copy;
    int panel;
    double cp;
  };
  // Steady parts: 1 - 5/25 = 0.8 and 1 - 36/25 = -0.44. Time terms (step 2
  // on): body minus (3 mu - 4 mu1 + mu2)/dt/25 = (3 - 2.4 + 0.4) j/0.5/25 =
  // 0.08 j, on the copy as on the body: its doublets mirror the body's, and a
  // symmetric flow has equal pressures at mirrored points.
  const Row rows[] = {
      {"step 1 body", 1, false, 1, 0.8},          {"step 1 copy", 1, true, 2, -0.44},
      {"step 3 body 1", 3, false, 1, 0.8 - 0.08}, {"step 3 body 2", 3, false, 2, -0.44 - 0.16},
      {"step 3 copy 1", 3, true, 1, 0.8 - 0.08},  {"step 3 copy 2", 3, true, 2, -0.44 - 0.16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    make_case();
    COMPPRESSDB(r.it);
    Body& b = r.copy ? sys.dbBodies(1) : sys.bodies(1);
    EXPECT_NEAR(b.panels(r.panel).CpDB, r.cp, 1e-13);
    EXPECT_NEAR(b.panels(r.panel).presDynDB, r.cp * 12.5 * 1025.0, 1e-9);
    // F = -sum presDyn area normal, in row it only.
    Vec3 F;
    for (int j = 1; j <= 2; ++j) {
      const Panel& p = b.panels(j);
      F -= p.presDynDB * p.area * p.normal;
    }
    for (int c = 1; c <= 3; ++c) {
      EXPECT_NEAR(b.FDB(r.it, c), F(c), 1e-9);
      EXPECT_EQ(b.FDB(r.it == 1 ? 2 : 1, c), 0.0);
    }
  }
}

// An unchanged double-body doublet gives the same CpDB on a body panel and on
// its copy at any step.
TEST_F(CompPressDbTest, SteadyDoubletsGiveEqualPressureOnBodyAndCopy) {
  make_case();
  for (Body* b : {&sys.bodies(1), &sys.dbBodies(1)})
    for (int j = 1; j <= 2; ++j) b->panels(j).muDBOld1 = b->panels(j).muDBOld2 = b->panels(j).muDB;
  COMPPRESSDB(3);
  for (int j = 1; j <= 2; ++j) EXPECT_DOUBLE_EQ(sys.bodies(1).panels(j).CpDB, sys.dbBodies(1).panels(j).CpDB);
}

}  // namespace
}  // namespace tarvik::test

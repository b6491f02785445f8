// Onset velocities and source strengths: which surfaces are reset, and the
// source strength of each kind of surface from the normal onset velocity and
// the transpiration velocity.
#include <gtest/gtest.h>

#include "kernfixtures.hpp"
#include "panels/sigma.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class Sigma : public test::StateTest {
 protected:
  // n elements of bodies, each one panel facing the stream (normal -x).
  void surfaces(int n, int nBodies) {
    cfg.nBodies = nBodies;
    cfg.vInf = {3, 0, 0};
    sys.bodies.allocate(n);
    for (int k = 1; k <= n; ++k) test::set_panels(sys.bodies(k), {facing()});
    state.firstImage = state.lastImage = nBodies + 2;
  }
  static Panel facing() { return test::make_panel({0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}); }
};

TEST_F(Sigma, ResetReachesTheSurfacesInUse) {
  struct Row {
    const char* name;
    int isFS, isDB, elements;
    bool reset[3];
    bool copies;
  };
  const Row rows[] = {{"bodies only", 0, 0, 3, {true, false, false}, false},
                      {"free surface", 1, 0, 3, {true, true, false}, false},
                      {"images", 0, 1, 3, {true, true, false}, false},
                      {"double body", 2, 0, 3, {true, true, false}, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    surfaces(r.elements, 1);
    cfg.isFS = r.isFS;
    cfg.isDB = r.isDB;
    sys.dbBodies.allocate(1);
    test::set_panels(sys.dbBodies(1), {facing()});
    RESETONSETVEL();
    for (int k = 1; k <= r.elements; ++k)
      EXPECT_EQ(sys.bodies(k).panels(1).vOnset == cfg.vInf, r.reset[k - 1]) << "element " << k;
    EXPECT_EQ(sys.dbBodies(1).panels(1).vOnset == cfg.vInf, r.copies);
    reset_state();
  }
}

// A panel facing the stream: sigma cancels the inflow |vInf|, plus the
// transpiration velocity; signs reversed on the antisymmetric image and on the
// copies as each base flow demands.
TEST_F(Sigma, SourceStrengthOfEachSurface) {
  struct Row {
    const char* name;
    int isFS, isDB, isAntiSym, b;
    double sigmaBL, sigmaPot, sigma, copyPot, copySigma;
  };
  const double U = 3;
  const Row rows[] = {
      {"body", 0, 0, 0, 1, 0.0, U, U, 0, 0},
      {"body with boundary layer", 0, 0, 0, 1, 0.1, U, U + 0.1, 0, 0},
      {"symmetric image", 0, 1, 0, 2, 0.1, U, U + 0.1, 0, 0},
      {"antisymmetric image", 0, 1, 1, 2, 0.1, -U, -U - 0.1, 0, 0},
      {"antisymmetric problem, real body", 0, 1, 1, 1, 0.1, U, U + 0.1, 0, 0},
      {"symmetric base flow", 2, 0, 0, 1, 0.1, U, U + 0.1, U, U - 0.1},
      {"antisymmetric base flow", 3, 0, 0, 1, 0.1, U, U + 0.1, -U, -U + 0.1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    surfaces(2, 1);
    cfg.isFS = r.isFS;
    cfg.isDB = r.isDB;
    cfg.isAntiSym = r.isAntiSym;
    if (r.isDB) state.firstImage = state.lastImage = 2;
    sys.dbBodies.allocate(1);
    test::set_panels(sys.dbBodies(1), {facing()});
    for (Body* b : {&sys.bodies(1), &sys.bodies(2), &sys.dbBodies(1)}) {
      b->panels(1).vOnset = cfg.vInf;
      b->panels(1).sigmaBL = r.sigmaBL;
    }
    COMPSIGMA(r.b);
    const Panel& p = sys.bodies(r.b).panels(1);
    EXPECT_DOUBLE_EQ(p.sigmaPot, r.sigmaPot);
    EXPECT_DOUBLE_EQ(p.sigma, r.sigma);
    const Panel& c = sys.dbBodies(1).panels(1);
    EXPECT_DOUBLE_EQ(c.sigmaPot, r.copyPot);
    EXPECT_DOUBLE_EQ(c.sigma, r.copySigma);
    reset_state();
  }
}

}  // namespace
}  // namespace tarvik

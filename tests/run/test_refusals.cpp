// Flow files asking for a capability this build does not have are refused
// with a message naming it; one row per capability.
#include <gtest/gtest.h>

#include <functional>

#include "run/refusals.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class RefusalsTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    paths.workDir = test::scratch_dir().string() + "/";
    cfg.nBodies = 2;
    sys.bodies.allocate(2);  // two non-lifting bodies
  }
};

TEST_F(RefusalsTest, EveryCapabilityIsBuilt) {
  EXPECT_NO_THROW(refuse_unbuilt_features());
  // Every free-surface model (uniform-stream, double-body, non-linear and
  // folded), with either solver, and the double-body output grid are built.
  for (int solver : {0, 1})
    for (int m : {1, 2, 3, 4, 5}) {
      cfg.linSolver = solver;
      cfg.isFS = m;
      EXPECT_NO_THROW(refuse_unbuilt_features());
    }
  cfg.isFS = 0;
  sys.bodies(2).isLifting = 1;  // lifting bodies with GMRES
  EXPECT_NO_THROW(refuse_unbuilt_features());
  cfg.isDBFS = 1;
  EXPECT_NO_THROW(refuse_unbuilt_features());
  cfg.isDBFS = 0;
  cfg.isBL = true;  // the boundary-layer coupling is built
  EXPECT_NO_THROW(refuse_unbuilt_features());
}

}  // namespace
}  // namespace tarvik

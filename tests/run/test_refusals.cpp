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

TEST_F(RefusalsTest, EachUnbuiltCapabilityIsNamed) {
  struct Case {
    const char* name;
    std::function<void()> ask;
    const char* named;
  };
  const Case cases[] = {
      {"lifting body with GMRES",
       [] {
         sys.bodies(2).isLifting = 1;
         cfg.linSolver = 1;
       },
       "GMRES"},
      {"free surface with GMRES",
       [] {
         cfg.isFS = 1;
         cfg.linSolver = 1;
       },
       "free surface with the GMRES solver"},
  };
  EXPECT_NO_THROW(refuse_unbuilt_features());
  // Every free-surface model (uniform-stream, double-body, non-linear and
  // folded) and the double-body output grid are built.
  for (int m : {1, 2, 3, 4, 5}) {
    cfg.isFS = m;
    EXPECT_NO_THROW(refuse_unbuilt_features());
  }
  cfg.isFS = 0;
  cfg.isDBFS = 1;
  EXPECT_NO_THROW(refuse_unbuilt_features());
  cfg.isDBFS = 0;
  cfg.isBL = true;  // the boundary-layer coupling is built
  EXPECT_NO_THROW(refuse_unbuilt_features());
  cfg.isBL = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Config saved = cfg;
    c.ask();
    testing::internal::CaptureStdout();
    try {
      refuse_unbuilt_features();
      ADD_FAILURE() << "not refused";
    } catch (const RunStop& s) {
      EXPECT_EQ(s.exitCode, 10);
      EXPECT_NE(s.message.find(c.named), std::string::npos) << s.message;
    }
    testing::internal::GetCapturedStdout();
    cfg = saved;
    sys.bodies(2).isLifting = 0;
  }
}

}  // namespace
}  // namespace tarvik

// Decisions of the time step: when dynamic positioning is due and corrects,
// and which steps write result files; the refresh at the end of the ramp.
#include <gtest/gtest.h>

#include "output/compvelramp.hpp"
#include "output/exportfixtures.hpp"
#include "panels/mirrorbody.hpp"
#include "run/state.hpp"
#include "run/timestep.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class TimeStepTest : public test::StateTest {};

TEST_F(TimeStepTest, DynamicPositioningIsDueEveryFrequencyFromStart) {
  struct Case {
    const char* name;
    int start, freq;
    std::vector<int> due;  // among steps 1..22
  };
  const Case cases[] = {
      {"start 10, every 5", 10, 5, {10, 15, 20}},
      {"start 1 would read the forces of step 0", 1, 7, {8, 15, 22}},
      {"frequency 0: only at the start", 4, 0, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.dpStart = c.start;
    cfg.dpFreq = c.freq;
    std::vector<int> due;
    for (int it = 1; it <= 22; ++it)
      if (dynpos_due(it)) due.push_back(it);
    EXPECT_EQ(due, c.due);
  }
}

TEST_F(TimeStepTest, CorrectionWhenAForceMissesItsTargetByMoreThanTheTolerance) {
  struct Case {
    const char* name;
    double Fy, Fz, Ty, Tz;
    bool corrects;
  };
  cfg.dpTol = 0.005;
  const Case cases[] = {
      {"both on target", 100.0, -50.0, 100.0, -50.0, false},
      {"negative target within tolerance", 100.0, -50.1, 100.0, -50.0, false},
      {"negative target outside tolerance", 100.0, -50.3, 100.0, -50.0, true},
      {"positive target outside tolerance", 99.0, -50.0, 100.0, -50.0, true},
      {"positive target just within", 99.6, -50.0, 100.0, -50.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dynpos_needs_correction(c.Fy, c.Fz, c.Ty, c.Tz), c.corrects);
  }
}

TEST_F(TimeStepTest, ProbeStepsAreMultiplesOfTheIntervalBeforeTheLastStep) {
  cfg.nSteps = 30;
  cfg.probeInterval = 10;
  std::vector<int> probes;
  for (int it = 1; it <= 30; ++it)
    if (is_probe_step(it)) probes.push_back(it);
  EXPECT_EQ(probes, (std::vector<int>{10, 20}));
}

// At the first step after the ramp the stream returns to vRef on every
// surface: the image body's sources (isDB 1) and the onset flow, sources
// and velocities of the double-body copy (isFS 2) as well as the body's,
// not only vInf. A plate with its normal along +z, mirrored about z = 0.
TEST_F(TimeStepTest, RampEndBringsEverySurfaceToTheReferenceStream) {
  for (int model : {0, 1}) {
    SCOPED_TRACE(model == 0 ? "image body" : "double-body copy");
    reset_state();
    cfg.nBodies = 1;
    cfg.isDB = model == 0 ? 1 : 0;
    cfg.isFS = model == 0 ? 0 : 2;
    sys.bodies.allocate(2);
    test::make_plate_body(1, 2, 3, 0, Vec3(0, 0, -1));
    test::make_plate_body(2, 2, 2, 0);  // free surface grid of isFS 2
    sys.imagePanel.allocate(1, sys.bodies(1).nPanels);
    Body* mirror = nullptr;
    if (model == 0) {
      state.firstImage = state.lastImage = 2;
      MIRRORBODYSYM(1);
      mirror = &sys.bodies(2);
    } else {
      sys.dbBodies.allocate(1);
      MIRRORBODYDB(1);
      mirror = &sys.dbBodies(1);
    }
    COMPPANELPROP(mirror->nPanels, mirror->panels);
    cfg.rampType = 1;
    cfg.rampTime = 1.0;
    cfg.vRef = Vec3(4.0, -1.0, 2.0);
    cfg.vInf = 0.75 * cfg.vRef;
    refresh_onset_flow();  // the state the last ramp step left
    state.simTime = 1.0;
    velocity_ramp();
    EXPECT_TRUE(cfg.vInf == cfg.vRef);
    for (const Body* b : {&sys.bodies(1), mirror})
      for (int i = 1; i <= b->nPanels; ++i) {
        const Panel& p = b->panels(i);
        SCOPED_TRACE("panel " + std::to_string(i));
        EXPECT_TRUE(p.vOnset == cfg.vRef);
        EXPECT_DOUBLE_EQ(p.sigma, -VECDOT(cfg.vRef, p.normal));
        // Without doublets the surface velocity is the tangential stream.
        const Vec3 tangential = cfg.vRef - VECDOT(cfg.vRef, p.normal) * p.normal;
        EXPECT_LT(VECDIST(model == 0 ? p.vTotal : p.vTotalDB, tangential), 1e-14);
      }
  }
}

}  // namespace
}  // namespace tarvik

// Decisions of the time step: when dynamic positioning is due and corrects,
// and which steps write result files.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvik

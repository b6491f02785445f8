// Wake allocation: room for one row per step on every lifting surface, the
// free surface made non-lifting, and every panel started from rest.
#include <gtest/gtest.h>

#include "panels/allocwake.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Checks ALLOCWAKE by running it on bodies that already carry nonzero results. Each test builds
// its bodies with used_body, sets the body count, step count and surface options in the shared
// state, and then calls ALLOCWAKE once. expect_rest then checks the panel fields against the kind
// of surface, and expect_wake checks the wake counters and the arrays' size and contents.
class AllocWake : public test::StateTest {};

// Every solution field set, as after an earlier use of the record.
Body used_body(int nSpan, int nChord, int lifting) {
  Body b;
  b.nSpan = nSpan;
  b.nChord = nChord;
  b.nPanels = nSpan * nChord;
  b.isLifting = lifting;
  // Nonzero counters make the later check for 0 prove a reset. wakePanels and isBox are not
  // allocated here, so finding them allocated afterwards shows that ALLOCWAKE did it.
  b.nWakeRows = 3;
  b.nWakePanels = 3 * nSpan;
  b.panels.allocate(b.nPanels);
  for (int i = 1; i <= b.nPanels; ++i) {
    Panel& p = b.panels(i);
    p.area = 2.0;
    p.neighbours[0] = 4;
    p.vOnset = {1.0, 0.5, -0.25};
    // The 9s mark old values: a field that reads 0 afterwards was cleared, one that still reads 9
    // was left alone. vOnset differs from vTotal, so their later equality shows a copy.
    p.vTotal = p.vPert = p.vPertOld1 = p.vPertOld2 = p.vPertDB = p.vPertDBOld1 = {9, 9, 9};
    p.sigma = p.mu = p.muDB = p.muOld1 = p.muDBOld1 = p.muOld2 = p.muDBOld2 = p.muOld3 = 9;
    p.sigmaBL = p.sigmaPot = p.VBL = p.D2 = p.D3 = p.D4 = p.tauViscX = p.tauViscY = p.tauViscZ = 9;
    p.etaFS = p.etaOld1 = p.etaOld2 = p.etaOld3 = p.sigmaOld1 = p.Cp = 9;
  }
  return b;
}

// Fields cleared on each kind of surface; every other one keeps its value.
enum Kind { kReal, kFree, kImage, kCopy };

// In the conditional checks, 9 means that this kind must keep the old value. A body without panels
// passes unchecked.
void expect_rest(const Body& b, Kind kind) {
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    // At rest the total velocity is the onset flow, not zero.
    EXPECT_EQ(p.vTotal, p.vOnset);
    EXPECT_EQ(p.vOnset, (Vec3{1.0, 0.5, -0.25}));
    EXPECT_EQ(p.area, 2.0);
    EXPECT_EQ(p.neighbours[0], 4);
    EXPECT_EQ(p.Cp, 9.0);
    EXPECT_EQ(p.sigma, 0.0);
    EXPECT_EQ(p.mu, 0.0);
    EXPECT_EQ(p.muOld1, 0.0);
    EXPECT_EQ(p.muDB, kind == kImage ? 9.0 : 0.0);
    EXPECT_EQ(p.sigmaBL, kind == kReal || kind == kImage ? 0.0 : 9.0);
    EXPECT_EQ(p.tauViscZ, kind == kReal || kind == kImage ? 0.0 : 9.0);
    EXPECT_EQ(p.vPertDB, kind == kReal || kind == kCopy ? Vec3{} : Vec3(9, 9, 9));
    EXPECT_EQ(p.vPert, kind == kImage ? Vec3{} : Vec3(9, 9, 9));
    EXPECT_EQ(p.etaOld3, kind == kFree ? 0.0 : 9.0);
    EXPECT_EQ(p.muOld2, kind == kFree ? 0.0 : 9.0);
  }
}

// A negative size means the arrays must stay unallocated; 0 means allocated but empty.
void expect_wake(const Body& b, std::int64_t size) {
  EXPECT_EQ(b.nWakeRows, 0);
  EXPECT_EQ(b.nWakePanels, 0);
  if (size < 0) {
    EXPECT_FALSE(b.wakePanels.allocated());
    EXPECT_FALSE(b.isBox.allocated());
    return;
  }
  // Stops here on a wrong size, before the loop indexes past the end.
  ASSERT_EQ(b.wakePanels.size(), size);
  ASSERT_EQ(b.isBox.size(), size);
  for (std::int64_t i = 1; i <= size; ++i) {
    EXPECT_EQ(b.wakePanels(i).mu, 0.0);
    EXPECT_EQ(b.isBox(i), 0);
  }
}

TEST_F(AllocWake, FreeSurfaceAndDoubleBodyCopies) {
  cfg.nBodies = 2;
  cfg.nSteps = 4;
  cfg.isFS = 2;
  sys.bodies.allocate(3);
  sys.bodies(1) = used_body(3, 2, 1);
  sys.bodies(2) = used_body(2, 2, 0);
  sys.bodies(3) = used_body(0, 0, 1);  // the free surface says it lifts
  // Six panels but zero strips, so the panels are taken from a 3 by 2 body.
  sys.bodies(3).nPanels = 6;
  sys.bodies(3).panels = used_body(3, 2, 1).panels;
  sys.dbBodies.allocate(2);
  sys.dbBodies(1) = used_body(3, 2, 1);
  sys.dbBodies(2) = used_body(2, 2, 0);
  ALLOCWAKE();
  {
    SCOPED_TRACE("lifting body");
    expect_rest(sys.bodies(1), kReal);
    // 3 strips times 4 steps gives 12 wake panels.
    expect_wake(sys.bodies(1), 12);
  }
  {
    SCOPED_TRACE("non-lifting body");
    expect_rest(sys.bodies(2), kReal);
    expect_wake(sys.bodies(2), -1);
  }
  {
    SCOPED_TRACE("free surface");
    EXPECT_EQ(sys.bodies(3).isLifting, 0);
    expect_rest(sys.bodies(3), kFree);
    EXPECT_FALSE(sys.bodies(3).wakePanels.allocated());
  }
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE("copy " + std::to_string(k));
    expect_rest(sys.dbBodies(k), kCopy);
    expect_wake(sys.dbBodies(k), k == 1 ? 12 : -1);
  }
}

TEST_F(AllocWake, ImageBodies) {
  cfg.nBodies = 1;
  cfg.nSteps = 5;
  cfg.isDB = 1;
  // Body 2 is the only image.
  state.firstImage = state.lastImage = 2;
  sys.bodies.allocate(2);
  sys.bodies(1) = used_body(2, 3, 1);
  sys.bodies(2) = used_body(2, 3, 1);
  ALLOCWAKE();
  expect_rest(sys.bodies(1), kReal);
  expect_wake(sys.bodies(1), 10);
  expect_rest(sys.bodies(2), kImage);
  // The image gets the same room as its body: 2 strips times 5 steps.
  expect_wake(sys.bodies(2), 10);
}

TEST_F(AllocWake, NoStripsGiveEmptyWakeArrays) {
  cfg.nBodies = 1;
  cfg.nSteps = 3;
  sys.bodies.allocate(1);
  sys.bodies(1) = used_body(0, 0, 1);
  ALLOCWAKE();
  // 0 strips times 3 steps still allocates, unlike a non-lifting body.
  EXPECT_TRUE(sys.bodies(1).wakePanels.allocated());
  expect_wake(sys.bodies(1), 0);
}

}  // namespace
}  // namespace tarvik

// Wake influence matrices: column packing over the lifting bodies, boxed wake
// panels taken out as cored rings onto the onset velocity, image and
// double-body wakes folded onto the real columns, thread-count independence.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>

#include "kernfixtures.hpp"
#include "panels/influmatwake.hpp"
#include "panels/influq.hpp"
#include "panels/velring.hpp"
#include "run/blasthreads.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// nRows rows of nSpan wake panels of side h behind x0 at height z0, row 1 first.
Array<Panel> wake_sheet(int nRows, int nSpan, double x0, double z0, double h = 0.5) {
  Array<Panel> w(nRows * nSpan);
  for (int r = 1; r <= nRows; ++r)
    for (int j = 1; j <= nSpan; ++j) {
      const double xa = x0 + (r - 1) * h, xb = x0 + r * h, ya = (j - 1) * h, yb = j * h;
      Panel& p = w((r - 1) * nSpan + j);
      p.corner(1) = {xa, ya, z0};
      p.corner(2) = {xa, yb, z0};
      p.corner(3) = {xb, yb, z0 + 0.1 * h};
      p.corner(4) = {xb, ya, z0 + 0.1 * h};
    }
  COMPPANELPROP(nRows * nSpan, w);
  return w;
}

class InfluMatWake : public test::StateTest {
 protected:
  // Gives body k a wake of nRows x nSpan panels in use and its box flags.
  static void give_wake(Body& b, int nRows, int nSpan, double x0, double z0) {
    b.isLifting = 1;
    b.nSpan = nSpan;
    b.nWakeRows = nRows;
    b.nWakePanels = nRows * nSpan;
    b.wakePanels = wake_sheet(nRows, nSpan, x0, z0);
    b.isBox.allocate(nRows * nSpan);
    b.lengthRef = 1.0;
  }
  // Three bodies: 1 lifting (3 wake panels), 2 not lifting, 3 lifting (2 wake panels).
  void three_bodies() {
    cfg.nBodies = 3;
    state.nWakeMax = 8;
    state.firstImage = state.lastImage = 5;
    sys.bodies.allocate(3);
    for (int k = 1; k <= 3; ++k) {
      test::set_panels(
          sys.bodies(k),
          {test::make_panel({0, 0, -0.5 * k}, {1, 0, -0.5 * k}, {1, 1, -0.5 * k}, {0, 1, -0.5 * k}),
           test::make_panel({1, 0, -0.5 * k}, {2, 0, -0.5 * k}, {2, 1, -0.5 * k}, {1, 1, -0.5 * k})});
      sys.bodies(k).influWake.allocate(2, state.nWakeMax);
      sys.bodies(k).influWake.fill(NAN);
    }
    give_wake(sys.bodies(1), 3, 1, 2.2, -0.4);
    give_wake(sys.bodies(3), 1, 2, 2.1, -1.6);
  }
  static double dbl(const Vec3& P, const Panel& w) { return INFLUCOEFF(P[0], P[1], P[2], w, 0, 1).dblCoeff; }
};

TEST_F(InfluMatWake, ColumnsFollowTheLiftingBodiesWakes) {
  three_bodies();
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    INFLUMATWAKE(3, t);
    const Body& b = sys.bodies(t);
    for (int i = 1; i <= 2; ++i) {
      const Vec3& P = b.panels(i).centre;
      for (int l = 1; l <= 3; ++l) EXPECT_EQ(b.influWake(i, l), dbl(P, sys.bodies(1).wakePanels(l)));
      for (int l = 1; l <= 2; ++l) EXPECT_EQ(b.influWake(i, 3 + l), dbl(P, sys.bodies(3).wakePanels(l)));
      for (int c = 6; c <= 8; ++c) EXPECT_EQ(b.influWake(i, c), 0.0);
    }
  }
}

TEST_F(InfluMatWake, NoLiftingBodyGivesZero) {
  three_bodies();
  sys.bodies(1).isLifting = 0;
  sys.bodies(3).isLifting = 0;
  INFLUMATWAKE(3, 2);
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(sys.bodies(2).influWake(1, c), 0.0);
}

// With body cores a boxed wake panel leaves a zero column and adds its ring
// velocity to every target panel's onset velocity; without cores the flag is ignored.
TEST_F(InfluMatWake, BoxedWakePanelActsThroughTheOnsetVelocity) {
  three_bodies();
  sys.bodies(1).isBox(2) = 1;
  sys.bodies(1).wakePanels(2).mu = 0.8;
  cfg.coreModel = kCoreVatistas;
  cfg.coreRadius = 0.05;
  for (int cores = 0; cores <= 1; ++cores) {
    SCOPED_TRACE(cores);
    cfg.isBodyCore = cores;
    for (int t = 1; t <= 3; ++t)
      for (int i = 1; i <= 2; ++i) sys.bodies(t).panels(i).vOnset = {1, 0, 0};
    for (int t = 1; t <= 3; ++t) {
      INFLUMATWAKE(3, t);
      const Body& b = sys.bodies(t);
      for (int i = 1; i <= 2; ++i) {
        const Vec3& P = b.panels(i).centre;
        const Panel& w = sys.bodies(1).wakePanels(2);
        Vec3 expect(1, 0, 0);
        if (cores) expect += VELRING(P[0], P[1], P[2], w, 1.0);
        EXPECT_EQ(b.panels(i).vOnset, expect);
        EXPECT_EQ(b.influWake(i, 2), cores ? 0.0 : dbl(P, w));
        EXPECT_EQ(b.influWake(i, 1), dbl(P, sys.bodies(1).wakePanels(1)));
      }
    }
  }
  EXPECT_GT(VECNORM(sys.bodies(1).panels(1).vOnset - Vec3(1, 0, 0)), 0.0);
}

// Image wakes (isDB 1) act on the columns of the wake panels they mirror,
// with the real wake's doublets (minus for the antisymmetric problem).
TEST_F(InfluMatWake, ImageWakesFoldOntoTheRealColumns) {
  for (int anti = 0; anti <= 1; ++anti) {
    SCOPED_TRACE(anti);
    cfg.nBodies = 1;
    cfg.isDB = 1;
    cfg.isAntiSym = anti;
    state.nWakeMax = 4;
    state.firstImage = state.lastImage = 2;
    sys.bodies.allocate(2);
    test::set_panels(sys.bodies(1), {test::make_panel({0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1})});
    give_wake(sys.bodies(1), 1, 2, 1.2, -0.9);
    give_wake(sys.bodies(2), 1, 2, 1.2, 0.9);  // the image wake, strips in reverse order
    sys.imageWakePanel.allocate(1, 2);
    sys.imageWakePanel(1, 1) = 2;
    sys.imageWakePanel(1, 2) = 1;
    INFLUMATWAKE(1, 1);
    const Vec3& P = sys.bodies(1).panels(1).centre;
    for (int l = 1; l <= 2; ++l) {
      const double real = dbl(P, sys.bodies(1).wakePanels(l));
      const double img = dbl(P, sys.bodies(2).wakePanels(3 - l));
      EXPECT_EQ(sys.bodies(1).influWake(1, l), anti ? real - img : real + img);
    }
    EXPECT_EQ(sys.bodies(1).influWake(1, 3), 0.0);
    reset_state();
  }
}

TEST_F(InfluMatWake, DoubleBodyCopiesWakesAreAdded) {
  three_bodies();
  cfg.isFS = 3;
  sys.dbBodies.allocate(3);
  sys.imageWakePanel.allocate(3, 3);
  for (int k = 1; k <= 3; ++k) {
    sys.bodies(k).influWakeDB.allocate(2, state.nWakeMax);
    if (sys.bodies(k).isLifting != 1) continue;
    const Body& b = sys.bodies(k);
    Body& copy = sys.dbBodies(k);
    give_wake(copy, b.nWakeRows, b.nSpan, 2.0 + 0.3 * k, 0.5 * k);
    for (int l = 1; l <= b.nWakePanels; ++l) sys.imageWakePanel(k, l) = b.nWakePanels + 1 - l;
  }
  INFLUMATWAKEDB(3, 2);
  const Body& t = sys.bodies(2);
  for (int i = 1; i <= 2; ++i) {
    const Vec3& P = t.panels(i).centre;
    int c = 0;
    for (int k : {1, 3})
      for (int l = 1; l <= sys.bodies(k).nWakePanels; ++l) {
        ++c;
        const double expect = dbl(P, sys.bodies(k).wakePanels(l)) +
                              dbl(P, sys.dbBodies(k).wakePanels(sys.imageWakePanel(k, l)));
        EXPECT_EQ(t.influWakeDB(i, c), expect) << "column " << c;
      }
    EXPECT_EQ(t.influWakeDB(i, 6), 0.0);
  }
}

// Matrix and onset velocities are bit-identical on 1 and 4 threads. The
// sphere and its wake are large enough for the loops to run on a team
// (a few hundred thousand kernel pairs).
TEST_F(InfluMatWake, SameResultForAnyThreadCount) {
  cfg.nBodies = 1;
  cfg.isBodyCore = 1;
  cfg.coreModel = kCoreLambOseen;
  cfg.coreRadius = 0.1;
  sys.bodies.allocate(1);
  state.firstImage = state.lastImage = 3;
  Body& b = sys.bodies(1);
  test::set_mesh(b, sphere_mesh(1.0, 48, 24));
  give_wake(b, 40, 10, 1.05, -2.0);
  ASSERT_GE(static_cast<double>(b.nPanels) * b.nWakePanels, 2.0 * kPairsPerThread);
  for (int l = 1; l <= b.nWakePanels; ++l) {
    b.wakePanels(l).mu = 0.01 * l;
    b.isBox(l) = l % 7 == 0;
  }
  state.nWakeMax = b.nWakePanels + 5;
  b.influWake.allocate(b.nPanels, state.nWakeMax);
  const int saved = omp_get_max_threads();
  DArray first;
  Array<Vec3> onset(b.nPanels);
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    cfg.nCores = threads;
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).vOnset = {1, 0, 0};
    INFLUMATWAKE(1, 1);
    if (threads == 1) {
      first = b.influWake;
      for (int i = 1; i <= b.nPanels; ++i) onset(i) = b.panels(i).vOnset;
    }
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(first.data(), b.influWake.data(), sizeof(double) * first.size()), 0);
  for (int i = 1; i <= b.nPanels; ++i) EXPECT_EQ(onset(i), b.panels(i).vOnset) << i;
}

// The double-body wake matrix is bit-identical on 1 and 4 threads.
TEST_F(InfluMatWake, DoubleBodyWakeOnAnyThreadCount) {
  cfg.nBodies = 1;
  cfg.isFS = 2;
  sys.bodies.allocate(1);
  sys.dbBodies.allocate(1);
  Body& b = sys.bodies(1);
  test::set_mesh(b, sphere_mesh(1.0, 48, 24));
  give_wake(b, 40, 10, 1.05, -2.0);
  give_wake(sys.dbBodies(1), 40, 10, 1.05, 2.0);
  sys.imageWakePanel.allocate(1, b.nWakePanels);
  for (int l = 1; l <= b.nWakePanels; ++l) sys.imageWakePanel(1, l) = b.nWakePanels + 1 - l;
  state.nWakeMax = b.nWakePanels + 5;
  b.influWakeDB.allocate(b.nPanels, state.nWakeMax);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  cfg.nCores = 1;
  INFLUMATWAKEDB(1, 1);
  const DArray first = b.influWakeDB;
  b.influWakeDB.fill(NAN);
  omp_set_num_threads(4);
  cfg.nCores = 4;
  INFLUMATWAKEDB(1, 1);
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(first.data(), b.influWakeDB.data(), sizeof(double) * first.size()), 0);
  EXPECT_NE(first(1, 1), 0.0);
}

}  // namespace
}  // namespace tarvik

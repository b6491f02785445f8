// Wake terms of a surface: the newest rows' columns packed over the lifting
// bodies, the older rows' potential with their doublets, boxed wake panels
// taken out as cored rings onto the onset velocity, image and double-body
// wakes folded onto the real wake panels, thread-count independence.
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

class InfluMatWake : public test::StateTest {
 protected:
  // Gives body k a wake of nRows x nSpan panels in use and its box flags.
  static void give_wake(Body& b, int nRows, int nSpan, double x0, double z0) {
    b.isLifting = 1;
    b.nSpan = nSpan;
    b.nWakeRows = nRows;
    b.nWakePanels = nRows * nSpan;
    b.wakePanels = test::wake_sheet(nRows, nSpan, x0, z0);
    b.isBox.allocate(nRows * nSpan);
    b.lengthRef = 1.0;
  }
  // Three bodies: 1 lifting (1 strip, 3 wake rows), 2 not lifting, 3
  // lifting (2 strips, 2 wake rows).
  void three_bodies() {
    cfg.nBodies = 3;
    state.firstImage = state.lastImage = 5;
    sys.bodies.allocate(3);
    for (int k = 1; k <= 3; ++k)
      test::set_panels(
          sys.bodies(k),
          {test::make_panel({0, 0, -0.5 * k}, {1, 0, -0.5 * k}, {1, 1, -0.5 * k}, {0, 1, -0.5 * k}),
           test::make_panel({1, 0, -0.5 * k}, {2, 0, -0.5 * k}, {2, 1, -0.5 * k}, {1, 1, -0.5 * k})});
    give_wake(sys.bodies(1), 3, 1, 2.2, -0.4);
    give_wake(sys.bodies(3), 2, 2, 2.1, -1.6);
  }
  static double dbl(const Vec3& P, const Panel& w) { return INFLUCOEFF(P[0], P[1], P[2], w, 0, 1).dblCoeff; }
  // The wake term of the older rows of the three bodies as the influence
  // matrix gives it: the sum of coefficient times doublet, panel by panel.
  static double older_rows(const Vec3& P) {
    double phi = 0.0;
    for (int k : {1, 3}) {
      const Body& b = sys.bodies(k);
      for (int l = b.nSpan + 1; l <= b.nWakePanels; ++l) phi += b.wakePanels(l).mu * dbl(P, b.wakePanels(l));
    }
    return phi;
  }
};

TEST_F(InfluMatWake, NewestColumnsAndOlderPotentialFollowTheLiftingBodiesWakes) {
  three_bodies();
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    INFLUMATWAKE(3, t);
    const Body& b = sys.bodies(t);
    ASSERT_EQ(b.influWake.rows(), 2);
    ASSERT_EQ(b.influWake.cols(), 3);  // the Kutta unknowns: one strip, then two
    for (int i = 1; i <= 2; ++i) {
      const Vec3& P = b.panels(i).centre;
      EXPECT_EQ(b.influWake(i, 1), dbl(P, sys.bodies(1).wakePanels(1)));
      for (int l = 1; l <= 2; ++l) EXPECT_EQ(b.influWake(i, 1 + l), dbl(P, sys.bodies(3).wakePanels(l)));
      EXPECT_TRUE(Approx(b.phiWake(i), older_rows(P), 1e-16, 1e-14)) << b.phiWake(i);
      EXPECT_NE(b.phiWake(i), 0.0);
    }
  }
}

TEST_F(InfluMatWake, NoLiftingBodyGivesZero) {
  three_bodies();
  sys.bodies(1).isLifting = 0;
  sys.bodies(3).isLifting = 0;
  INFLUMATWAKE(3, 2);
  EXPECT_EQ(sys.bodies(2).influWake.cols(), 0);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(sys.bodies(2).phiWake(i), 0.0);
}

// With body cores a boxed wake panel, of the newest row or an older one,
// takes no part in the columns or the potential and adds its ring velocity
// to every target panel's onset velocity; without cores the flag is ignored.
TEST_F(InfluMatWake, BoxedWakePanelActsThroughTheOnsetVelocity) {
  three_bodies();
  Body& b1 = sys.bodies(1);
  Body& b3 = sys.bodies(3);
  b1.isBox(2) = 1;  // an older row
  b3.isBox(1) = 1;  // the newest row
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
        Vec3 expect(1, 0, 0);
        if (cores) {
          expect += VELRING(P[0], P[1], P[2], b1.wakePanels(2), 1.0);
          expect += VELRING(P[0], P[1], P[2], b3.wakePanels(1), 1.0);
        }
        EXPECT_EQ(b.panels(i).vOnset, expect);
        EXPECT_EQ(b.influWake(i, 2), cores ? 0.0 : dbl(P, b3.wakePanels(1)));
        EXPECT_EQ(b.influWake(i, 1), dbl(P, b1.wakePanels(1)));
        const double boxed = b1.wakePanels(2).mu * dbl(P, b1.wakePanels(2));
        EXPECT_TRUE(Approx(b.phiWake(i), older_rows(P) - (cores ? boxed : 0.0), 1e-16, 1e-13));
      }
    }
  }
  EXPECT_GT(VECNORM(sys.bodies(1).panels(1).vOnset - Vec3(1, 0, 0)), 0.0);
}

// Image wakes (isDB 1) act with the doublets of the real wake panels they
// mirror (minus them for the antisymmetric problem): on the newest rows'
// columns, and in the older rows' potential.
TEST_F(InfluMatWake, ImageWakesFoldOntoTheRealWakePanels) {
  for (int anti = 0; anti <= 1; ++anti) {
    SCOPED_TRACE(anti);
    cfg.nBodies = 1;
    cfg.isDB = 1;
    cfg.isAntiSym = anti;
    state.firstImage = state.lastImage = 2;
    sys.bodies.allocate(2);
    test::set_panels(sys.bodies(1), {test::make_panel({0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1})});
    give_wake(sys.bodies(1), 2, 2, 1.2, -0.9);
    give_wake(sys.bodies(2), 2, 2, 1.2, 0.9);  // the image wake, strips in reverse order
    sys.imageWakePanel.allocate(1, 4);
    for (int l = 1; l <= 4; ++l) sys.imageWakePanel(1, l) = l % 2 == 1 ? l + 1 : l - 1;
    INFLUMATWAKE(1, 1);
    const Body& b = sys.bodies(1);
    const Vec3& P = b.panels(1).centre;
    const double sign = anti ? -1.0 : 1.0;
    double older = 0.0;
    for (int l = 1; l <= 4; ++l) {
      const double real = dbl(P, b.wakePanels(l));
      const double img = dbl(P, sys.bodies(2).wakePanels(sys.imageWakePanel(1, l)));
      if (l <= 2)
        EXPECT_EQ(b.influWake(1, l), anti ? real - img : real + img);
      else
        older += (real + sign * img) * b.wakePanels(l).mu;
    }
    EXPECT_TRUE(Approx(b.phiWake(1), older, 1e-16, 1e-13)) << b.phiWake(1) << " " << older;
    reset_state();
  }
}

TEST_F(InfluMatWake, DoubleBodyCopiesWakesAreAddedWithTheirDoublets) {
  three_bodies();
  cfg.isFS = 3;
  sys.dbBodies.allocate(3);
  sys.imageWakePanel.allocate(3, 4);
  for (int k : {1, 3}) {
    const Body& b = sys.bodies(k);
    Body& copy = sys.dbBodies(k);
    give_wake(copy, b.nWakeRows, b.nSpan, 2.0 + 0.3 * k, 0.5 * k);
    for (int l = 1; l <= b.nWakePanels; ++l) sys.imageWakePanel(k, l) = b.nWakePanels + 1 - l;
  }
  INFLUMATWAKEDB(3, 2);
  const Body& t = sys.bodies(2);
  const int newestOf[] = {1, 3, 3}, newestPanel[] = {1, 1, 2};
  for (int i = 1; i <= 2; ++i) {
    const Vec3& P = t.panels(i).centre;
    auto both = [&](int k, int l) {
      return dbl(P, sys.bodies(k).wakePanels(l)) +
             dbl(P, sys.dbBodies(k).wakePanels(sys.imageWakePanel(k, l)));
    };
    for (int q = 1; q <= 3; ++q)
      EXPECT_EQ(t.influWakeDB(i, q), both(newestOf[q - 1], newestPanel[q - 1])) << q;
    double older = 0.0;
    for (int k : {1, 3})
      for (int l = sys.bodies(k).nSpan + 1; l <= sys.bodies(k).nWakePanels; ++l)
        older += both(k, l) * sys.bodies(k).wakePanels(l).muDB;
    EXPECT_TRUE(Approx(t.phiWakeDB(i), older, 1e-16, 1e-13)) << t.phiWakeDB(i) << " " << older;
  }
}

// Columns, potential and onset velocities are bit-identical on 1 and 4
// threads. The sphere and its wake are large enough for the loops to run on
// a team (a few hundred thousand kernel pairs).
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
  const int saved = omp_get_max_threads();
  DArray first, firstPhi;
  Array<Vec3> onset(b.nPanels);
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    cfg.nCores = threads;
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).vOnset = {1, 0, 0};
    INFLUMATWAKE(1, 1);
    if (threads == 1) {
      first = b.influWake;
      firstPhi = b.phiWake;
      for (int i = 1; i <= b.nPanels; ++i) onset(i) = b.panels(i).vOnset;
    }
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(first.data(), b.influWake.data(), sizeof(double) * first.size()), 0);
  EXPECT_EQ(std::memcmp(firstPhi.data(), b.phiWake.data(), sizeof(double) * firstPhi.size()), 0);
  for (int i = 1; i <= b.nPanels; ++i) EXPECT_EQ(onset(i), b.panels(i).vOnset) << i;
}

// The double-body wake terms are bit-identical on 1 and 4 threads.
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
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  cfg.nCores = 1;
  INFLUMATWAKEDB(1, 1);
  const DArray first = b.influWakeDB, firstPhi = b.phiWakeDB;
  b.influWakeDB.fill(NAN);
  b.phiWakeDB.fill(NAN);
  omp_set_num_threads(4);
  cfg.nCores = 4;
  INFLUMATWAKEDB(1, 1);
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(first.data(), b.influWakeDB.data(), sizeof(double) * first.size()), 0);
  EXPECT_EQ(std::memcmp(firstPhi.data(), b.phiWakeDB.data(), sizeof(double) * firstPhi.size()), 0);
  EXPECT_NE(first(1, 1), 0.0);
  EXPECT_NE(firstPhi(1), 0.0);
}

}  // namespace
}  // namespace tarvik

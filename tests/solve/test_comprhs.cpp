// Right-hand side and newest-wake-row influence, checked on synthetic blocks
// whose entries encode (surface, row, column): a unit source must bring
// exactly its own column, the wake's terms their own entries, into the right
// place.
#include <gtest/gtest.h>

#include "../panels/kernfixtures.hpp"
#include "freesurface/compfsoper.hpp"
#include "panels/influmat.hpp"
#include "run/state.hpp"
#include "solve/comprhs.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;

double code(int s, int j, int c) { return 10000.0 * s + 100.0 * j + c; }

// Body 1 lifts (2 strips, 2 wake rows), body 2 does not (1 panel), body 3
// lifts (1 strip, 2 wake rows); a free-surface element of 2 panels when
// isFS > 0. influSigma(j, c) = code(s, j, c), influWake(j, q) = -code(s, j, q)
// for the Kutta unknown q, the older rows' potential phiWake(j) = code(s, j,
// 50), and the double-body blocks carry 0.5 times the same codes.
class CompRHSTest : public test::StateTest {
 protected:
  static constexpr int kNb = 5, kWake = 6, kNw = 3;
  void build(int isFS) {
    cfg.nBodies = 3;
    cfg.isFS = isFS;
    const int nfs = isFS > 0 ? 2 : 0;
    state.nfs = nfs;
    N = kNb + nfs;
    sys.bodies.allocate(3 + (nfs > 0 ? 1 : 0));
    const int np[] = {2, 1, 2, nfs};
    const int lifting[] = {1, 0, 1, 0};
    const int nSpan[] = {2, 0, 1, 0};
    for (int s = 1; s <= sys.bodies.size(); ++s) {
      Body& b = sys.bodies(s);
      b.nPanels = np[s - 1];
      b.isLifting = lifting[s - 1];
      b.nSpan = nSpan[s - 1];
      b.panels.allocate(b.nPanels);
      b.influSigma.allocate(b.nPanels, N);
      b.influSigmaDB.allocate(b.nPanels, kNb);
      b.influWake.allocate(b.nPanels, kNw);
      b.influWakeDB.allocate(b.nPanels, kNw);
      b.phiWake.allocate(b.nPanels);
      b.phiWakeDB.allocate(b.nPanels);
      for (int j = 1; j <= b.nPanels; ++j) {
        for (int c = 1; c <= N; ++c) b.influSigma(j, c) = code(s, j, c);
        for (int c = 1; c <= kNb; ++c) b.influSigmaDB(j, c) = 0.5 * code(s, j, c);
        for (int q = 1; q <= kNw; ++q) {
          b.influWake(j, q) = -code(s, j, q);
          b.influWakeDB(j, q) = -0.5 * code(s, j, q);
        }
      }
      if (b.isLifting) {
        b.nWakeRows = 2;
        b.nWakePanels = 2 * b.nSpan;
        b.wakePanels.allocate(b.nWakePanels);
      }
    }
    rhs.allocate(N);
    wakeRowInflu.allocate(N, kNw);
  }
  // (surface, panel) of row r.
  int rowSurf(int r) const { return (r <= 2) ? 1 : (r == 3) ? 2 : (r <= 5) ? 3 : 4; }
  int rowPanel(int r) const { return (r <= 2) ? r : (r == 3) ? 1 : (r <= 5) ? r - 3 : r - 5; }
  Panel& bodyPanel(int c) {  // body panel c in the order of the unknowns
    const int s = c <= 2 ? 1 : (c == 3 ? 2 : 3);
    const int j = c <= 2 ? c : (c == 3 ? 1 : c - 3);
    return sys.bodies(s).panels(j);
  }
  Panel& wakePanel(int w) {  // wake column w: body 1 panels 1..4, then body 3 panels 1..2
    return w <= 4 ? sys.bodies(1).wakePanels(w) : sys.bodies(3).wakePanels(w - 4);
  }
  int N = 0;
  DArray rhs, wakeRowInflu;
};

TEST_F(CompRHSTest, UnitSourceBringsMinusItsInfluenceColumn) {
  for (int isFS : {0, 1}) {
    build(isFS);
    for (int c = 1; c <= kNb; ++c) {
      SCOPED_TRACE("isFS " + std::to_string(isFS) + " source " + std::to_string(c));
      for (int k = 1; k <= kNb; ++k) bodyPanel(k).sigma = (k == c) ? 1.0 : 0.0;
      if (isFS) sys.bodies(4).panels(1).sigma = 7.0;  // free-surface sources are unknowns, not terms
      COMPRHS(N, kNb, kWake, rhs, wakeRowInflu, kNw);
      for (int r = 1; r <= N; ++r) EXPECT_EQ(rhs(r), -code(rowSurf(r), rowPanel(r), c)) << "row " << r;
    }
    reset_state();
  }
}

// The older rows act through the potential that INFLUMATWAKE summed; the
// wake doublets themselves are not read again.
TEST_F(CompRHSTest, OlderWakeRowsEnterThroughTheirPotential) {
  build(1);
  for (int s = 1; s <= 4; ++s)
    for (int j = 1; j <= sys.bodies(s).nPanels; ++j) sys.bodies(s).phiWake(j) = code(s, j, 50);
  for (int l = 1; l <= kWake; ++l) wakePanel(l).mu = 1e3 * l;
  COMPRHS(N, kNb, kWake, rhs, wakeRowInflu, kNw);
  for (int r = 1; r <= N; ++r) EXPECT_EQ(rhs(r), -code(rowSurf(r), rowPanel(r), 50)) << "row " << r;
}

TEST_F(CompRHSTest, WakeRowInfluenceFollowsTheKuttaOrder) {
  build(1);
  COMPRHS(N, kNb, kWake, rhs, wakeRowInflu, kNw);
  for (int q = 1; q <= kNw; ++q)
    for (int r = 1; r <= N; ++r)
      EXPECT_EQ(wakeRowInflu(r, q), -code(rowSurf(r), rowPanel(r), q))
          << "row " << r << " Kutta unknown " << q;
}

TEST_F(CompRHSTest, DoubleBodyProblemReadsItsOwnBlocks) {
  build(0);
  for (int c = 1; c <= kNb; ++c) bodyPanel(c).sigma = c == 2 ? 1.0 : 0.0;
  for (int s = 1; s <= 3; ++s)
    for (int j = 1; j <= sys.bodies(s).nPanels; ++j) {
      sys.bodies(s).phiWake(j) = 100.0;  // the principal terms must not be read
      sys.bodies(s).phiWakeDB(j) = 0.5 * code(s, j, 50);
    }
  DArray dbRHS(kNb), dbWake(kNb, kNw);
  COMPRHSDB(kNb, kNb, kWake, dbRHS, dbWake, kNw);
  for (int r = 1; r <= kNb; ++r) {
    const int s = rowSurf(r), j = rowPanel(r);
    EXPECT_EQ(dbRHS(r), -0.5 * code(s, j, 2) - 0.5 * code(s, j, 50)) << "row " << r;
    EXPECT_EQ(dbWake(r, 3), -0.5 * code(s, j, 3));
  }
}

TEST_F(CompRHSTest, FoldedFreeSurfaceHistoryOnlyWhenUnsteady) {
  for (bool steady : {false, true}) {
    SCOPED_TRACE(steady ? "steady" : "unsteady");
    build(5);
    cfg.isSteady = steady;
    cfg.dt = 0.5;
    sys.fsDx.allocate(2, 0, 0);
    sys.fsDx(1, 1) = 2.0;
    sys.fsDx(2, 2) = 3.0;
    // fs5Mat in the free-surface columns of each surface's influMu.
    for (int s = 1, r = 1; s <= 4; ++s) {
      Body& surf = sys.bodies(s);
      surf.influMu.allocate(surf.nPanels, N);
      for (int l = 1; l <= surf.nPanels; ++l, ++r) {
        fs5_coupling(surf, N - 2, l, 1) = r;
        fs5_coupling(surf, N - 2, l, 2) = 1.0;
      }
    }
    Body& fs = sys.bodies(4);
    fs.panels(1).muOld1 = 1.0;
    fs.panels(2).muOld1 = 2.0;
    fs.panels(1).muOld2 = 4.0;
    fs.panels(2).muOld2 = 8.0;
    COMPRHS(N, kNb, kWake, rhs, wakeRowInflu, kNw);
    for (int r = 1; r <= N; ++r) {
      // fsDx p1 = (2, 6); fs5Mat of that = 2r + 6; fs5Mat p2 = 4r + 8.
      const double expected = steady ? 0.0 : (2.0 / 0.5) * (2.0 * r + 6.0) - (4.0 * r + 8.0) / 0.25;
      EXPECT_TRUE(Approx(rhs(r), expected, 1e-12)) << "row " << r;
    }
    reset_state();
  }
}

// A body whose source matrix is kept only as its product with the sources:
// the right-hand side is that of the matrix, and sources that differ from
// those of the product (which no run that releases the matrix makes) have
// the product formed anew rather than a stale one used.
TEST_F(CompRHSTest, KeptSourceProductStandsForTheMatrixAndFollowsNewSources) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  state.firstImage = state.lastImage = 3;
  Body& b = sys.bodies(1);
  test::set_mesh(b, sphere_mesh(1.0, 10, 8));
  const int n = b.nPanels;
  DArray rhs1(n), rhs2(n), ref1(n), ref2(n), wake(n, 0);
  b.influWake.allocate(n, 0);
  b.phiWake.allocate(n);
  const auto set_sources = [&](double k) {
    for (int j = 1; j <= n; ++j) b.panels(j).sigma = std::cos(k * j);
  };
  INFLUMAT(n, 1, 1);
  set_sources(0.4);
  COMPRHS(n, n, 0, ref1, wake, 0);
  set_sources(0.9);
  COMPRHS(n, n, 0, ref2, wake, 0);

  set_sources(0.4);
  sys.sourceSigma.allocate(n);
  for (int j = 1; j <= n; ++j) sys.sourceSigma(j) = b.panels(j).sigma;
  INFLUMAT(n, 1, 1, sys.sourceSigma.data());
  ASSERT_FALSE(b.influSigma.allocated());
  COMPRHS(n, n, 0, rhs1, wake, 0);
  set_sources(0.9);
  COMPRHS(n, n, 0, rhs2, wake, 0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(Approx(rhs1(i), ref1(i), 1e-14)) << i;
    EXPECT_TRUE(Approx(rhs2(i), ref2(i), 1e-14)) << i;
  }
}

}  // namespace
}  // namespace tarvik

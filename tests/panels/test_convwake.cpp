// Wake convection and shedding on a flat wing: rows spaced by the stream in a
// uniform flow and joined corner to corner, the new row shed along the onset
// flow, the row limit, the doublets carried by the rows and
// the steady mode, the free-surface hold, the mirror-plane hold of image
// bodies, the box flags, and the same wake on
// one and on four threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "panels/compindvel.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/convwake.hpp"
#include "run/blasthreads.hpp"
#include "solve/liftfixtures.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

const std::vector<double> kUp{1, 0.8, 0.4, 0}, kLo{0, 0.4, 0.8, 1};

class ConvWake : public test::StateTest {
 protected:
  // Body 1: a lifting flat wing with its trailing edge at x = 1 on the span
  // stations ys, wake room for nSteps rows, every strength zero (so the
  // induced velocity vanishes) and the surface velocity vInf.
  Body& wing(const std::vector<double>& ys, int nSteps, const Vec3& vInf, int nBodies = 1) {
    cfg.nBodies = nBodies;
    cfg.nSteps = nSteps;
    cfg.dt = 0.1;
    cfg.vInf = cfg.vRef = vInf;
    sys.bodies.allocate(nBodies + (cfg.isFS != 0 ? 1 : 0));
    Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, ys), vInf);
    b.wakePanels.allocate(static_cast<std::int64_t>(nSteps) * b.nSpan);
    b.isBox.allocate(static_cast<std::int64_t>(nSteps) * b.nSpan);
    return b;
  }
  // One time step as the main program does it around the convection.
  void step(int it) {
    CONVWAKE4(it);
    for (int k = 1; k <= cfg.nBodies; ++k) {
      Body& b = sys.bodies(k);
      if (b.isLifting == 1) COMPPANELPROP(b.nWakePanels, b.wakePanels);
    }
  }
};

const Panel& wake(const Body& b, int row, int strip) { return b.wakePanels((row - 1) * b.nSpan + strip); }

// Trailing-edge node j of the body (corner 1 of teFirst(j), corner 2 of the last).
Vec3 te_node(const Body& b, int j) {
  return j <= b.nSpan ? b.panels(b.teFirst(j)).corner(1) : b.panels(b.teFirst(b.nSpan)).corner(2);
}

// After three steps in a uniform stream every node of line q sits at its
// trailing-edge node plus q U dt, U the stream of the wake (vRef during a
// ramp, vInf otherwise), and every row's upstream corners are the downstream
// corners of the row before it. At the first steps of a sinusoidal ramp vInf
// is a few thousandths of vRef: a new row shed with it would be too short for
// its doublet to act on the Kutta rows, and the run diverged.
TEST_F(ConvWake, UniformStreamRowsAreSpacedAndJoined) {
  struct Case {
    const char* name;
    int rampType;
    Vec3 vInf, vRef;
  } cases[] = {{"steady stream", 0, {2, 0, 0}, {2, 0, 0}},
               {"oblique stream", 0, {1.5, 0.4, -0.3}, {1.5, 0.4, -0.3}},
               {"ramp near rest: shed and moved with vRef", 2, {0.003, 0, 0}, {2, 0.2, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    cfg.rampType = c.rampType;
    Body& b = wing({0, 0.3, 0.5, 1.2}, 5, c.vInf);
    cfg.vRef = c.vRef;
    for (int it = 1; it <= 3; ++it) step(it);
    ASSERT_EQ(b.nWakeRows, 3);
    ASSERT_EQ(b.nWakePanels, 9);
    for (int q = 1; q <= 3; ++q)
      for (int j = 1; j <= b.nSpan; ++j) {
        SCOPED_TRACE("row " + std::to_string(q) + " strip " + std::to_string(j));
        const Panel& p = wake(b, q, j);
        const Vec3 shift = (q * cfg.dt) * (c.rampType != 0 ? c.vRef : c.vInf);
        const Vec3 down1 = te_node(b, j) + shift;
        const Vec3 down2 = te_node(b, j + 1) + shift;
        for (int d = 0; d < 3; ++d) {
          EXPECT_TRUE(Approx(p.corner(1)[d], down1[d], 1e-12));
          EXPECT_TRUE(Approx(p.corner(2)[d], down2[d], 1e-12));
        }
        const Vec3 up1 = q == 1 ? te_node(b, j) : wake(b, q - 1, j).corner(1);
        const Vec3 up2 = q == 1 ? te_node(b, j + 1) : wake(b, q - 1, j).corner(2);
        EXPECT_EQ(p.corner(4), up1);
        EXPECT_EQ(p.corner(3), up2);
      }
  }
}

// The new row leaves the trailing edge along the onset flow of the step,
// whatever the surface velocities there: a cross-flow around the tip as on
// the narrow end strips of a refined wing (strong, opposite spanwise
// components on the two sides, growing towards the tips) neither skews nor
// folds it. Every downstream node sits vInf dt behind its trailing-edge node.
TEST_F(ConvWake, NewRowLeavesWithTheOnsetFlow) {
  struct Case {
    const char* name;
    std::vector<double> ys;
    Vec3 vInf;
  } cases[] = {{"six uneven strips", {0, 0.02, 0.25, 0.5, 0.75, 0.98, 1.0}, {1, 0, 0}},
               {"oblique stream, two strips", {0, 0.3, 1.0}, {1.2, 0.1, -0.2}},
               {"one strip", {0, 1.0}, {0.8, 0, 0.1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    Body& b = wing(c.ys, 3, c.vInf);
    for (int j = 1; j <= b.nSpan; ++j) {
      const double s = 2.0 * b.sTEMid(j) - 1.0;  // -1 .. 1 along the edge
      const Vec3 cross{0.3 * s, 1.2 * s * s * s, 0.4 * s};
      b.panels(b.teFirst(j)).vTotal = c.vInf + cross;
      b.panels(b.teLast(j)).vTotal = c.vInf + 0.5 * cross;
    }
    step(1);
    for (int k = 1; k <= b.nSpan + 1; ++k) {
      SCOPED_TRACE("node " + std::to_string(k));
      const Vec3 got = k <= b.nSpan ? wake(b, 1, k).corner(1) : wake(b, 1, b.nSpan).corner(2);
      const Vec3 want = te_node(b, k) + cfg.dt * c.vInf;
      for (int d = 0; d < 3; ++d) EXPECT_TRUE(Approx(got[d], want[d], 1e-14));
    }
  }
}

// With the wake limit the count stops at maxWakeRows - 1 rows, the oldest
// row falling off; maxWakeRows 1 keeps none. A run of one step sheds its one
// row within a capacity of one row.
TEST_F(ConvWake, RowLimit) {
  struct Case {
    const char* name;
    int wakeLimit, maxRows, nSteps;
    std::vector<int> rows;  // nWakeRows after each step
  } cases[] = {{"no limit", 0, 5, 6, {1, 2, 3, 4, 5, 6}},
               {"limit 5", 1, 5, 7, {1, 2, 3, 4, 4, 4, 4}},
               {"limit 1", 1, 1, 3, {0, 0, 0}},
               {"one-step run", 0, 1000000, 1, {1}}};
  const Vec3 vInf{1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    cfg.wakeLimit = c.wakeLimit;
    cfg.maxWakeRows = c.maxRows;
    Body& b = wing({0, 0.5, 1.0}, c.nSteps, vInf);
    for (int it = 1; it <= c.nSteps; ++it) {
      step(it);
      EXPECT_EQ(b.nWakeRows, c.rows[it - 1]) << "step " << it;
      EXPECT_EQ(b.nWakePanels, c.rows[it - 1] * b.nSpan);
    }
    // The rows kept are the newest ones: the oldest in use ends (nWakeRows) U dt downstream.
    const int n = b.nWakeRows;
    if (n > 0) {
      EXPECT_TRUE(Approx(wake(b, n, 1).corner(1).x(), 1.0 + n * cfg.dt, 1e-12));
    }
    EXPECT_EQ(wake(b, 1, 1).mu, 0.0);
  }
}

// Doublets travel with their rows; row 1 starts from the previous newest
// row; in a steady run CONVWAKE4 gives every row the doublet of row 2, while
// CONVWAKE3 has no steady mode.
TEST_F(ConvWake, DoubletsOfTheRows) {
  struct Case {
    const char* name;
    bool steady;
    void (*convect)(int);
  } cases[] = {
      {"unsteady", false, CONVWAKE4}, {"steady", true, CONVWAKE4}, {"older form, steady", true, CONVWAKE3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    cfg.isSteady = c.steady;
    Body& b = wing({0, 0.5, 1.0}, 6, {1, 0, 0});
    const int n = 5;
    for (int it = 1; it <= n; ++it) {
      c.convect(it);
      COMPPANELPROP(b.nWakePanels, b.wakePanels);
      for (int j = 1; j <= b.nSpan; ++j) b.wakePanels(j).mu = 10.0 * it + j;  // the step's solution
    }
    c.convect(n + 1);
    const bool steadyMode = c.steady && c.convect == CONVWAKE4;
    for (int r = 1; r <= b.nWakeRows; ++r)
      for (int j = 1; j <= b.nSpan; ++j) {
        // Row r >= 2 now holds the solution of step n + 2 - r; row 1 that of step n.
        const int from = r == 1 || steadyMode ? n : n + 2 - r;
        EXPECT_EQ(wake(b, r, j).mu, 10.0 * from + j) << "row " << r << " strip " << j;
      }
  }
}

// Under a free surface at zFS = 0 a node that would reach or pass the level
// keeps its z and still moves in x and y; the shed nodes are not held.
TEST_F(ConvWake, NodesStayBelowTheFreeSurface) {
  struct Case {
    double zWing;
    bool held;
  } cases[] = {{-0.15, true}, {-0.2, true}, {-0.35, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zWing);
    reset_state();
    cfg.isFS = 1;
    cfg.zFS = 0.0;
    const Vec3 vInf{1, 0.5, 1};
    Body& b = wing({0, 1.0}, 3, vInf);
    for (int i = 1; i <= b.nPanels; ++i)
      for (int k = 1; k <= 4; ++k) b.panels(i).corner(k)[2] += c.zWing;
    COMPPANELPROP(b.nPanels, b.panels);
    step(1);
    const double zShed = wake(b, 1, 1).corner(1).z();
    EXPECT_TRUE(Approx(zShed, c.zWing + 0.1, 1e-15));
    step(2);
    const Vec3& moved = wake(b, 2, 1).corner(1);
    EXPECT_TRUE(Approx(moved.z(), c.held ? zShed : zShed + 0.1, 1e-15));
    EXPECT_TRUE(Approx(moved.x(), 1.2, 1e-12));
    EXPECT_TRUE(Approx(moved.y(), 0.1, 1e-12));
  }
}

// With symmetric image bodies the root line of a half wing's wake stays on
// the mirror plane, where the velocity across it cancels only to rounding
// (here not at all: no image is present, and the body's doublets carry the
// nodes across); without image bodies, or with antisymmetric ones, the same
// nodes leave it. The wing spans z = 0 (the root) to z = 1.
TEST_F(ConvWake, RootLineStaysOnTheMirrorPlane) {
  struct Case {
    int isDB, isAntiSym;
    bool held;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isDB * 10 + c.isAntiSym);
    reset_state();
    cfg.isDB = c.isDB;
    cfg.isAntiSym = c.isAntiSym;
    state.firstImage = 2;
    state.lastImage = 1;
    wing({0, 0.5, 1.0}, 4, {1, 0, 0});
    if (c.isDB == 1) {  // room for the (empty) image of body 1
      Array<Body> kept = sys.bodies;
      sys.bodies.allocate(2);
      sys.bodies(1) = kept(1);
    }
    Body& w = sys.bodies(1);
    for (int i = 1; i <= w.nPanels; ++i) {
      for (int k = 1; k <= 4; ++k) {
        Vec3& p = w.panels(i).corner(k);
        p = {p[0], 0.2 * p[0] * (1.0 - p[0]), p[1]};
      }
      w.panels(i).mu = 0.3 + 0.1 * i;
    }
    COMPPANELPROP(w.nPanels, w.panels);
    for (int it = 1; it <= 3; ++it) step(it);
    const double zRoot = wake(w, 3, 1).corner(1).z();
    if (c.held)
      EXPECT_EQ(zRoot, 0.0);
    else
      EXPECT_GT(std::fabs(zRoot), 1e-6);
  }
}

// With body vortex cores a wake panel is flagged when a corner it will have
// lands in another body's box: a node of line q flags rows q + 1 (corners 1
// and 2) and q + 2 (corners 3 and 4, not below the oldest line), strips
// j - 1 and j. Row 1 is never flagged; the body's own box does not count.
TEST_F(ConvWake, BoxFlags) {
  struct Case {
    const char* name;
    int isBodyCore;
    int boxBody;               // body whose box is set
    double x0, x1, y0, y1;     // box bounds in x and y
    std::vector<int> flagged;  // wake panel indices flagged after step 3 (two strips)
  } cases[] = {{"line 1 inside", 1, 2, 1.15, 1.25, -1, 2, {3, 4, 5, 6}},
               {"oldest line inside", 1, 2, 1.25, 1.35, -1, 2, {5, 6}},
               {"first node only", 1, 2, 1.15, 1.25, -0.1, 0.1, {3, 5}},
               {"own box", 1, 1, 0.0, 5.0, -1, 2, {}},
               {"no vortex cores", 0, 2, 1.15, 1.25, -1, 2, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    cfg.isBodyCore = c.isBodyCore;
    Body& b = wing({0, 0.5, 1.0}, 4, {1, 0, 0}, 2);
    double* box = sys.bodies(c.boxBody).box;
    const double bounds[6] = {c.x0, c.y0, -1, c.x1, c.y1, 1};
    for (int k = 0; k < 6; ++k) box[k] = bounds[k];
    for (int it = 1; it <= 3; ++it) step(it);
    std::vector<int> got;
    for (int p = 1; p <= b.isBox.size(); ++p)
      if (b.isBox(p) == 1) got.push_back(p);
    EXPECT_EQ(got, c.flagged);
  }
}

// Two lifting wings side by side with doublets on their panels and wakes:
// every node of both wakes moves with COMPINDVEL3 + vInf evaluated on the
// geometry of the previous step, the second wing's nodes included, although
// the first wing's rows have moved by then.
TEST_F(ConvWake, EveryBodyMovesOnThePreviousGeometry) {
  Body& b1 = wing({0, 0.5, 1.0}, 6, {1, 0, 0.1}, 2);
  Body& b2 = test::lifting_body(2, test::flat_wing_mesh(kUp, kLo, {1.5, 2.0, 2.5}), cfg.vInf);
  b2.wakePanels.allocate(6 * b2.nSpan);
  b2.isBox.allocate(6 * b2.nSpan);
  for (Body* b : {&b1, &b2})
    for (int i = 1; i <= b->nPanels; ++i) b->panels(i).mu = 0.3 * std::sin(0.9 * i);
  for (int it = 1; it <= 3; ++it) {
    step(it);
    for (Body* b : {&b1, &b2})
      for (int j = 1; j <= b->nSpan; ++j) b->wakePanels(j).mu = 0.5 + 0.1 * j;
  }
  std::vector<Vec3> want;
  for (Body* b : {&b1, &b2})
    for (int q = 1; q <= b->nWakeRows; ++q)
      for (int j = 1; j <= b->nSpan + 1; ++j) {
        const Vec3 X = j <= b->nSpan ? wake(*b, q, j).corner(1) : wake(*b, q, b->nSpan).corner(2);
        Vec3 v;
        COMPINDVEL3(X[0], X[1], X[2], 1, 1, v);
        want.push_back(X + cfg.dt * (v + cfg.vInf));
      }
  step(4);
  std::size_t k = 0;
  for (Body* b : {&b1, &b2})
    for (int q = 2; q <= b->nWakeRows; ++q)
      for (int j = 1; j <= b->nSpan + 1; ++j, ++k) {
        const Vec3 got = j <= b->nSpan ? wake(*b, q, j).corner(1) : wake(*b, q, b->nSpan).corner(2);
        for (int d = 0; d < 3; ++d) EXPECT_TRUE(Approx(got[d], want[k][d], 1e-14)) << k;
      }
  EXPECT_EQ(k, want.size());
}

// A wing with doublets and sources on its panels and wake: the wake after a
// dozen steps is the same, bit for bit, on one thread and on four. From the
// sixth step on the nodes and panels are enough for the sweep to run on a
// team, whose blocks take the nodes of every line in turn.
TEST_F(ConvWake, SameWakeOnOneAndFourThreads) {
  constexpr int kStrips = 80, kSteps = 12;
  std::vector<double> ys;
  for (int j = 0; j <= kStrips; ++j) ys.push_back(0.05 * j);
  auto run = [&](int threads) {
    reset_state();
    omp_set_num_threads(threads);
    cfg.nCores = threads;
    Body& b = wing(ys, kSteps, {1, 0.1, 0.05});
    for (int i = 1; i <= b.nPanels; ++i) {
      b.panels(i).mu = std::sin(0.7 * i);
      b.panels(i).sigma = 0.1 * std::cos(0.3 * i);
    }
    for (int it = 1; it <= kSteps; ++it) {
      step(it);
      for (int j = 1; j <= b.nSpan; ++j) b.wakePanels(j).mu = 0.2 * j + 0.05 * it;
    }
    std::vector<Vec3> corners;
    for (int p = 1; p <= b.nWakePanels; ++p)
      for (int k = 1; k <= 4; ++k) corners.push_back(b.wakePanels(p).corner(k));
    return corners;
  };
  const int saved = omp_get_max_threads();
  const std::vector<Vec3> one = run(1), four = run(4);
  omp_set_num_threads(saved);
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], four[i]) << i;
  // The wake was deformed by the induced velocity, not merely carried by the stream.
  EXPECT_GT(std::fabs(one.back().z() - 0.05 * kSteps * 0.1), 1e-6);
  const double lastSweep = (kSteps - 1) * (kStrips + 1.0) * (6 * kStrips + (kSteps - 1) * kStrips);
  EXPECT_GE(lastSweep, 2.0 * kPairsPerThread);
}

}  // namespace
}  // namespace tarvik

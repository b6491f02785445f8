// Mirrored wakes of image bodies and double-body copies: the wake-panel map,
// mirrored corners, normals and centres, and the doublet carried with the
// sign of each model.
#include <gtest/gtest.h>

#include <string>

#include "panels/comppanelprop.hpp"
#include "panels/mirrorwake.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Builds a small wake with distinct corner positions and doublets on each panel, runs a mirror
// routine on it and compares the target wake panel by panel with the source. The fixture fills the
// shared cfg and sys state, so each test builds first, then sets the model flags, then calls the
// routine. The expected height is 2 * kZFS - z, so a node at z = -0.6 lands at 0.1; a nonzero
// plane makes a missing offset show.
constexpr double kZFS = -0.25;

class MirrorWake : public test::StateTest {
 protected:
  // Body 1 with nSpan strips and a wake of nSteps rows, nRows in use, on a
  // warped sheet behind the trailing edge; mu = index, muDB = 100 + index.
  void build(int nSpan, int nSteps, int nRows) {
    cfg.nBodies = 1;
    cfg.zFS = kZFS;
    cfg.nSteps = nSteps;
    sys.bodies.allocate(2);
    sys.dbBodies.allocate(1);
    Body& b = sys.bodies(1);
    b.nSpan = nSpan;
    b.isLifting = 1;
    b.nWakeRows = nRows;
    b.nWakePanels = nRows * nSpan;
    b.wakePanels.allocate(nSteps * nSpan);
    b.isBox.allocate(nSteps * nSpan);
    // Spanwise nodes fall at y = 0, 0.6, 1.4 and 2.4, so strips differ in width and a wrong strip
    // order changes the corners. The q * j term warps the sheet.
    auto node = [](int q, int j) { return Vec3{1.0 + 0.3 * q, 0.5 * j + 0.1 * j * j, -0.6 + 0.05 * q * j}; };
    for (int r = 1; r <= nSteps; ++r)
      for (int j = 1; j <= nSpan; ++j) {
        Panel& p = b.wakePanels((r - 1) * nSpan + j);
        p.corner(1) = node(r, j - 1);
        p.corner(2) = node(r, j);
        p.corner(3) = node(r - 1, j);
        p.corner(4) = node(r - 1, j - 1);
        p.mu = (r - 1) * nSpan + j;
        p.muDB = 100.0 + p.mu;
      }
    sys.imageWakePanel.allocate(1, nSteps * nSpan);
  }
};

TEST_F(MirrorWake, MapCornersAndDoubletSignOfEachModel) {
  struct Row {
    const char* name;
    bool copy;
    int isAntiSym, isFS;
    double muSign, muDBSign;  // sign on the mirrored source; 0: same index, unmirrored
  };
  // Each model mirrors one doublet field and leaves the other at its own index. For q = 1, p = 3
  // the antisymmetric image expects mu = -3 but muDB = 101.
  const Row rows[] = {{"image, symmetric", false, 0, 0, 1, 0},
                      {"image, antisymmetric", false, 1, 0, -1, 0},
                      {"copy, symmetric base flow", true, 0, 2, 0, 1},
                      {"copy, antisymmetric base flow", true, 0, 3, 0, -1}};
  const int ns = 3, nSteps = 3, nRows = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_state();
    build(ns, nSteps, nRows);
    cfg.isAntiSym = row.isAntiSym;
    cfg.isFS = row.isFS;
    Body& t = row.copy ? sys.dbBodies(1) : sys.bodies(2);
    // The target needs its own marked flags before the call, or an overwrite could not be
    // detected.
    t.isBox.allocate(nSteps * ns);
    t.isBox(1) = 5;
    row.copy ? MIRRORWAKEDB(1) : MIRRORWAKESYM(1);
    const Body& b = sys.bodies(1);
    EXPECT_EQ(t.nWakeRows, nRows);
    EXPECT_EQ(t.nWakePanels, nRows * ns);
    EXPECT_EQ(t.isBox(1), 5);  // box flags untouched
    // Normals and centres are recomputed from the corners on both sides, so the checks below test
    // the mirrored corner order too.
    COMPPANELPROP(b.nWakePanels, sys.bodies(1).wakePanels);
    COMPPANELPROP(t.nWakePanels, t.wakePanels);
    for (int r = 1; r <= nRows; ++r)
      for (int s = 1; s <= ns; ++s) {
        // Strips reverse within a row while rows keep their place: with three strips, row 2 strip
        // 1 gives q = 4 and p = 6.
        const int q = (r - 1) * ns + s, p = (r - 1) * ns + ns + 1 - s;
        SCOPED_TRACE("row " + std::to_string(r) + " strip " + std::to_string(s));
        EXPECT_EQ(sys.imageWakePanel(1, p), q);
        const Panel &from = b.wakePanels(p), &to = t.wakePanels(q);
        // Reflection alone would reverse the winding; swapping 1 with 2 and 3 with 4 restores it,
        // so only the normal's z changes sign.
        static constexpr int corner[4] = {2, 1, 4, 3};
        for (int c = 1; c <= 4; ++c) {
          const Vec3 x = from.corner(corner[c - 1]);
          EXPECT_EQ(to.corner(c), (Vec3{x.x(), x.y(), 2 * kZFS - x.z()}));
        }
        const Vec3 n = from.normal, x = from.centre;
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(Approx(to.normal[i], n[i], 1e-14));
        EXPECT_TRUE(Approx(to.normal.z(), -n.z(), 1e-14));
        EXPECT_TRUE(Approx(to.centre.z(), 2 * kZFS - x.z(), 1e-14));
        EXPECT_EQ(to.mu, row.muSign != 0 ? row.muSign * from.mu : b.wakePanels(q).mu);
        EXPECT_EQ(to.muDB, row.muDBSign != 0 ? row.muDBSign * from.muDB : b.wakePanels(q).muDB);
      }
    // Rows beyond those in use are plain copies.
    for (int q = nRows * ns + 1; q <= nSteps * ns; ++q)
      EXPECT_EQ(t.wakePanels(q).corner(1), b.wakePanels(q).corner(1));
  }
}

TEST_F(MirrorWake, OneStripTwoRows) {
  build(1, 2, 2);
  cfg.isDB = 1;
  MIRRORWAKESYM(1);
  EXPECT_EQ(sys.imageWakePanel(1, 1), 1);
  EXPECT_EQ(sys.imageWakePanel(1, 2), 2);
  // With one strip the map is the identity, yet corners still swap: source corner 1 at z = -0.6
  // becomes target corner 2 at 0.1.
  const Vec3 x = sys.bodies(1).wakePanels(2).corner(1);
  EXPECT_EQ(sys.bodies(2).wakePanels(2).corner(2), (Vec3{x.x(), x.y(), 2 * kZFS - x.z()}));
}

TEST_F(MirrorWake, BodyWithoutWakeReleasesTheTargetWake) {
  cfg.nBodies = 1;
  sys.bodies.allocate(2);
  sys.dbBodies.allocate(1);
  sys.imageWakePanel.allocate(1, 4);
  // Both targets start with a stale wake, so the zero counts and released arrays must come from
  // the calls.
  for (Body* t : {&sys.bodies(2), &sys.dbBodies(1)}) {
    t->wakePanels.allocate(4);
    t->nWakeRows = 1;
    t->nWakePanels = 2;
  }
  MIRRORWAKESYM(1);
  cfg.isFS = 2;
  MIRRORWAKEDB(1);
  for (Body* t : {&sys.bodies(2), &sys.dbBodies(1)}) {
    EXPECT_FALSE(t->wakePanels.allocated());
    EXPECT_EQ(t->nWakeRows, 0);
    EXPECT_EQ(t->nWakePanels, 0);
  }
}

}  // namespace
}  // namespace tarvik

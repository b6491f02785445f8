// Image bodies and double-body copies of a cambered wing under a free-surface
// plane: the panel map, mirrored centres and normals, the rebuilt trailing
// edge, the mirrored box and the neighbour structure of the mirror.
#include <gtest/gtest.h>

#include <string>

#include "panels/comppanelprop.hpp"
#include "panels/findneighbours.hpp"
#include "panels/mirrorbody.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;

constexpr int kSpan = 3, kChord = 6, kPanels = kSpan * kChord;
constexpr double kZFS = 0.5;

Vec3 mirrored(const Vec3& x) { return {x.x(), x.y(), 2.0 * kZFS - x.z()}; }

void expect_vec(const Vec3& a, const Vec3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Approx(a[i], b[i], tol)) << "component " << i;
}

class MirrorBody : public test::StateTest {
 protected:
  // Body 1, a wing with unequal strips below z = zFS; the target of the
  // routine under test is returned.
  Body& build(bool copy, int isFS) {
    cfg.nBodies = 1;
    cfg.isFS = isFS;
    cfg.isDB = copy ? 0 : 1;
    cfg.zFS = kZFS;
    sys.bodies.allocate(copy ? 2 : (isFS == 0 ? 2 : 3));
    Body& b = sys.bodies(1);
    fill_body(b, naca_wing_mesh("2412", 2.0, 1.0, kSpan, kChord, true));
    b.isLifting = 1;
    b.lengthRef = 1.0;
    b.box[0] = 0, b.box[1] = -1, b.box[2] = -0.1, b.box[3] = 1, b.box[4] = 1, b.box[5] = 0.12;
    b.influWake.allocate(kPanels, 4);
    b.influWakeDB.allocate(kPanels, 4);
    b.phiWake.allocate(kPanels);
    b.influSigma.allocate(kPanels, 4);
    b.influSigma(2, 3) = 7.0;
    for (int i = 1; i <= kPanels; ++i) b.panels(i).sigmaBL = i;
    sys.imagePanel.allocate(1, kPanels);
    if (copy) {
      sys.dbBodies.allocate(1);
      MIRRORBODYDB(1);
      return sys.dbBodies(1);
    }
    MIRRORBODYSYM(1);
    return sys.bodies(isFS == 0 ? 2 : 3);
  }
};

struct Variant {
  const char* name;
  bool copy;
  int isFS;
};
const Variant kVariants[] = {
    {"image body", false, 0}, {"image body after the free surface", false, 1}, {"double-body copy", true, 2}};

TEST_F(MirrorBody, PanelMapAndMirroredGeometry) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    reset_state();
    Body& t = build(v.copy, v.isFS);
    const Body& b = sys.bodies(1);
    ASSERT_EQ(t.nPanels, kPanels);
    EXPECT_EQ(t.nSpan, kSpan);
    EXPECT_EQ(t.isLifting, 1);
    EXPECT_EQ(t.influSigma(2, 3), 7.0);  // deep copy of the body's arrays,
    // less the wake terms, which nothing reads on a mirror
    EXPECT_FALSE(t.influWake.allocated());
    EXPECT_FALSE(t.influWakeDB.allocated());
    EXPECT_FALSE(t.phiWake.allocated());
    EXPECT_EQ(b.influWake.rows(), kPanels);
    EXPECT_EQ(b.influWakeDB.cols(), 4);
    EXPECT_EQ(b.phiWake.size(), kPanels);
    COMPPANELPROP(kPanels, sys.bodies(1).panels);
    COMPPANELPROP(kPanels, t.panels);
    for (int s = 1; s <= kSpan; ++s)
      for (int c = 1; c <= kChord; ++c) {
        const int p = (s - 1) * kChord + c, q = (kSpan - s) * kChord + c;
        SCOPED_TRACE("panel " + std::to_string(p));
        EXPECT_EQ(sys.imagePanel(1, p), q);
        EXPECT_EQ(t.panels(q).sigmaBL, q);  // fields other than corners: same index
        expect_vec(t.panels(q).centre, mirrored(b.panels(p).centre), 1e-14);
        const Vec3 n = b.panels(p).normal;
        expect_vec(t.panels(q).normal, {n.x(), n.y(), -n.z()}, 1e-14);
        EXPECT_TRUE(Approx(t.panels(q).area, b.panels(p).area, 1e-15));
      }
    // Box mirrored in z only.
    const double want[6] = {0, -1, 2 * kZFS - 0.12, 1, 1, 2 * kZFS + 0.1};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(t.box[i], want[i]);
  }
}

TEST_F(MirrorBody, TrailingEdgeRebuiltInStripOrder) {
  Body& t = build(false, 0);
  const Body& b = sys.bodies(1);
  for (int s = 1; s <= kSpan; ++s) {
    SCOPED_TRACE("strip " + std::to_string(s));
    EXPECT_EQ(t.teFirst(s), (s - 1) * kChord + 1);
    EXPECT_EQ(t.teLast(s), s * kChord);
    expect_vec(t.teMid(s), mirrored(b.teMid(kSpan + 1 - s)), 1e-15);
    EXPECT_TRUE(Approx(t.sTE(s), 1.0 - b.sTE(kSpan + 2 - s), 1e-15));
    EXPECT_TRUE(Approx(t.sTEMid(s), 1.0 - b.sTEMid(kSpan + 1 - s), 1e-15));
    if (s < kSpan) expect_vec(t.panels(t.teFirst(s)).corner(2), t.panels(t.teFirst(s + 1)).corner(1), 0.0);
  }
  EXPECT_EQ(t.sTE(1), 0.0);
  EXPECT_TRUE(Approx(t.sTE(kSpan + 1), 1.0, 1e-15));
}

TEST_F(MirrorBody, OneStripImage) {
  cfg.nBodies = 1;
  cfg.isDB = 1;
  sys.bodies.allocate(2);
  fill_body(sys.bodies(1), flat_plate_mesh(1.0, 1.0, 1, 2));
  sys.imagePanel.allocate(1, 2);
  MIRRORBODYSYM(1);
  const Body& t = sys.bodies(2);
  EXPECT_EQ(sys.imagePanel(1, 1), 1);
  EXPECT_EQ(sys.imagePanel(1, 2), 2);
  EXPECT_EQ(t.sTE(1), 0.0);
  EXPECT_EQ(t.sTE(2), 1.0);
  EXPECT_EQ(t.sTEMid(1), 0.5);
  for (int c = 1; c <= 4; ++c) {
    static constexpr int from[4] = {2, 1, 4, 3};
    const Vec3 x = sys.bodies(1).panels(1).corner(from[c - 1]);
    expect_vec(t.panels(1).corner(c), {x.x(), x.y(), -x.z()}, 0.0);  // zFS = 0 negates z
  }
}

// The mirror's own neighbour search finds the mirrored structure: edges 1 and
// 3 keep their roles, edges 2 and 4 swap, indices map through imagePanel.
TEST_F(MirrorBody, NeighboursOfTheMirrorCorrespond) {
  Body& t = build(false, 0);
  Body& b = sys.bodies(1);
  COMPPANELPROP(kPanels, b.panels);
  COMPPANELPROP(kPanels, t.panels);
  FINDNEIGHBOURS(kPanels, b.panels);
  FINDNEIGHBOURS(kPanels, t.panels);
  const int edgeOf[4] = {1, 4, 3, 2};
  for (int p = 1; p <= kPanels; ++p) {
    SCOPED_TRACE("panel " + std::to_string(p));
    const int q = sys.imagePanel(1, p);
    for (int k = 1; k <= 4; ++k) {
      const int nb = b.panels(p).neighbour(edgeOf[k - 1]);
      EXPECT_EQ(t.panels(q).neighbour(k), nb > 0 ? sys.imagePanel(1, nb) : nb) << "edge " << k;
    }
  }
  EXPECT_EQ(t.panels(t.teFirst(2)).neighbour(1), -2);  // trailing edge stays sharp
}

}  // namespace
}  // namespace tarvik

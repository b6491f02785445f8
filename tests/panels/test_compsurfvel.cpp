// Surface velocities: the sphere in a uniform stream solved directly from its
// influence matrices (speed 1.5 U sin(theta)), the vanishing normal velocity
// on a flat panel, and the double-body velocities of a mirrored copy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geomfixtures.hpp"
#include "kernfixtures.hpp"
#include "panels/compgradcoeff.hpp"
#include "panels/compsurfvel.hpp"
#include "panels/findneighbours.hpp"
#include "panels/influmat.hpp"
#include "panels/mirrorbody.hpp"
#include "panels/sigma.hpp"
#include "run/blas.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

class CompSurfVel : public test::StateTest {
 protected:
  // One body from panels, with neighbours and gradient weights.
  void body(const Array<Panel>& panels) {
    cfg.nBodies = 1;
    sys.bodies.allocate(1);
    Body& b = sys.bodies(1);
    b.nPanels = static_cast<int>(panels.size());
    b.panels = panels;
    FINDNEIGHBOURS(b.nPanels, b.panels);
    COMPGRADCOEFF(1, b);
    state.firstImage = state.lastImage = 3;
  }
};

// Dirichlet problem of the sphere: influMu mu = -influSigma sigma, sigma =
// -vInf.n; the surface speed is 1.5 U sin(theta) from the stream direction.
TEST_F(CompSurfVel, SphereInAUniformStream) {
  for (const Vec3& dir : {Vec3(1, 0, 0), Vec3(0, 0.6, 0.8)}) {
    SCOPED_TRACE(::testing::Message() << dir[0] << " " << dir[1] << " " << dir[2]);
    Body sphere;
    test::set_mesh(sphere, sphere_mesh(1.0, 40, 25));
    body(sphere.panels);
    Body& b = sys.bodies(1);
    const int n = b.nPanels;
    ASSERT_EQ(n, 1000);
    const double U = 2.0;
    cfg.vInf = U * dir;
    RESETONSETVEL();
    COMPSIGMA(1);
    INFLUMAT(n, 1, 1);

    DArray A = b.influMu;
    std::vector<double> rhs(n, 0.0);
    for (int c = 1; c <= n; ++c)
      for (int i = 1; i <= n; ++i) rhs[i - 1] -= b.influSigma(i, c) * b.panels(c).sigma;
    std::vector<int> piv(n);
    int one = 1, info = 0;
    dgesv_(&n, &one, A.data(), &n, piv.data(), rhs.data(), &n, &info);
    ASSERT_EQ(info, 0);
    for (int i = 1; i <= n; ++i) b.panels(i).mu = rhs[i - 1];
    COMPSURFVEL();

    int checked = 0;
    for (int i = 1; i <= n; ++i) {
      const Panel& p = b.panels(i);
      const Vec3 r = (1.0 / VECNORM(p.centre)) * p.centre;
      const double cosT = VECDOT(r, dir), sinT = std::sqrt(1 - cosT * cosT);
      if (sinT < 0.5 || std::fabs(r[0]) > 0.95) continue;  // near the stagnation points or the mesh poles
      ++checked;
      EXPECT_TRUE(Approx(VECNORM(p.vTotal), 1.5 * U * sinT, 0.0, 0.02)) << "panel " << i;
      EXPECT_TRUE(Approx(VECDOT(p.vTotal, p.normal), 0.0, 1e-12));
    }
    EXPECT_GT(checked, 400);
    reset_state();
  }
}

// On a flat panel the gradient lies in the plane, so with sigma from the
// onset velocity the total velocity has no normal component.
TEST_F(CompSurfVel, NoFlowThroughAFlatPanel) {
  body(test::sheet(test::stations(4, 0.0, 0.5), test::stations(3, 0.0, 0.5)));
  Body& b = sys.bodies(1);
  cfg.vInf = {1.0, 0.3, -0.4};
  RESETONSETVEL();
  COMPSIGMA(1);
  for (int i = 1; i <= b.nPanels; ++i) {
    const Vec3& c = b.panels(i).centre;
    b.panels(i).mu = 0.7 * c[0] - 0.2 * c[1] + 0.1 * c[0] * c[1];
  }
  COMPSURFVEL();
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    EXPECT_TRUE(Approx(VECDOT(p.vTotal, p.normal), 0.0, 1e-14));
    EXPECT_EQ(p.vTotal, p.vOnset + p.vPert);
  }
  // An interior panel: the linear part of mu gives the tangential perturbation.
  const Panel& p = b.panels(6);
  EXPECT_TRUE(Approx(p.vPert[0], 0.7 + 0.1 * p.centre[1], 1e-12));
  EXPECT_TRUE(Approx(p.vPert[1], -0.2 + 0.1 * p.centre[0], 1e-12));
}

// Double-body velocities: the copy's gradient is formed from the copy's own
// neighbours, whose panel order differs from the body's.
TEST_F(CompSurfVel, DoubleBodyCopyUsesItsOwnNeighbours) {
  cfg.nBodies = 1;
  cfg.isFS = 2;
  cfg.zFS = 0.0;
  sys.bodies.allocate(2);
  Body& b = sys.bodies(1);
  const Array<Panel> sheet = test::sheet(test::stations(3, 0.0, 1.0), test::stations(3, 0.0, 1.0));
  b.nPanels = 9;
  b.nChord = 3;
  b.nSpan = 3;
  b.panels = sheet;
  for (int i = 1; i <= 9; ++i)
    for (int c = 1; c <= 4; ++c) b.panels(i).corner(c)[2] = -1.0;
  COMPPANELPROP(9, b.panels);
  sys.dbBodies.allocate(1);
  sys.imagePanel.allocate(1, 9);
  MIRRORBODYDB(1);
  Body& copy = sys.dbBodies(1);
  COMPPANELPROP(9, copy.panels);
  for (Body* s : {&b, &copy}) {
    FINDNEIGHBOURS(9, s->panels);
    COMPGRADCOEFF(1, *s);
  }
  for (int p = 1; p <= 9; ++p) {
    const Vec3& c = b.panels(p).centre;
    b.panels(p).muDB = 2.0 * c[0] + 3.0 * c[1];
    copy.panels(sys.imagePanel(1, p)).muDB = b.panels(p).muDB;
  }
  state.firstImage = state.lastImage = 3;
  COMPSURFVELDB();
  for (const Body* s : {&b, &copy}) {
    const Panel& mid = s->panels(5);
    EXPECT_TRUE(Approx(mid.vPertDB[0], 2.0, 1e-12));
    EXPECT_TRUE(Approx(mid.vPertDB[1], 3.0, 1e-12));
    EXPECT_EQ(mid.vTotalDB, mid.vOnset + mid.vPertDB);
  }
}

}  // namespace
}  // namespace tarvik

// Alternative two-equation non-linear updates: the free-fall step of every
// member in still water, the inflow-edge closure of the second-order
// free-stream operator, its reuse within a step, and the LU solves of
// UPDATEFSNL4 with the operator the inverses stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "freesurface/updatefsnl2.hpp"
#include "nlfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class UpdateFsNl2 : public test::NlTest {
 protected:
  // 6 x 5 grid, spacing 0.5 along x and 0.6 along y.
  Body& grid(Vec3 stream) { return make_nl_grid(6, 5, -1.0, 2.0, 0.0, 3.0, stream); }
  DArray dynInv, kinInv;
};

// Still water, a uniform potential and the elevation at rest before the
// call: eta = etaOld1 - dt sigma, then mu = muOld1 + dt (+-|v'|^2/2 - 9.81
// eta) with the new eta, the sign of the half squared speed the member's own.
TEST_F(UpdateFsNl2, EveryMemberStepsTheStillSurface) {
  struct Member {
    const char* name;
    std::function<void(DArray&, DArray&)> call;  // (dynInv, kinInv)
    double speedSign;
    bool inverses;
  };
  const Member members[] = {
      {"UPDATEFSNL2", [](DArray& d, DArray& k) { UPDATEFSNL2(1, 30, d, k); }, -1.0, true},
      {"UPDATEFSNL3", [](DArray&, DArray&) { UPDATEFSNL3(); }, 1.0, false},
      {"UPDATEFSNL4", [](DArray& d, DArray& k) { UPDATEFSNL4(1, 30, d, k); }, 1.0, true},
      {"UPDATEFSNL5", [](DArray&, DArray&) { UPDATEFSNL5(); }, -1.0, false},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    Body& g = grid({0.0, 0.0, 0.0});
    const double dt = cfg.dt;
    auto sigma = [](const Panel& q) { return 0.2 * std::sin(q.centre.x() - q.centre.y()); };
    auto eta1 = [](const Panel& q) { return 0.05 * q.centre.x() * q.centre.y(); };
    auto mu1 = [](const Panel& q) { return 0.3 + 0.1 * q.centre.y(); };
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.mu = 0.4;
      q.sigma = sigma(q);
      q.etaOld1 = eta1(q);
      q.muOld1 = mu1(q);
      q.vPertOld1 = {0.0, 0.0, -q.sigma};
    }
    m.call(dynInv, kinInv);
    for (int p = 1; p <= g.nPanels; ++p) {
      const Panel& q = g.panels(p);
      const double s = sigma(q), eta = eta1(q) - dt * s;
      EXPECT_TRUE(Approx(q.etaFS, eta, 1e-13, 1e-12)) << "panel " << p;
      EXPECT_TRUE(Approx(q.mu, mu1(q) + dt * (m.speedSign * 0.5 * s * s - 9.81 * eta), 1e-13, 1e-12))
          << "panel " << p;
    }
    if (m.inverses)
      for (int c = 1; c <= g.nPanels; ++c)
        for (int r = 1; r <= g.nPanels; ++r) {
          EXPECT_NEAR(kinInv(r, c), r == c ? dt : 0.0, 1e-15);
          EXPECT_NEAR(dynInv(r, c), r == c ? dt : 0.0, 1e-15);
        }
  }
}

// A row of the second-order upwind operator sums to 1/dt, plus |U|/h for the
// panels on the inflow edge of each direction (the value beyond counts as
// zero): the inverses map those sums back to ones.
TEST_F(UpdateFsNl2, FreeStreamOperatorClosesTheInflowEdges) {
  Body& g = grid({1.3, -0.8, 0.0});
  UPDATEFSNL2(1, g.nPanels, dynInv, kinInv);
  const double dt = cfg.dt, dx = 0.5, dy = 0.6;
  std::vector<double> sums(g.nPanels);
  for (int p = 1; p <= g.nPanels; ++p) {
    const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
    sums[p - 1] = 1.0 / dt + (i == 1 ? 1.3 / dx : 0.0) + (j == g.ny ? 0.8 / dy : 0.0);
  }
  const std::vector<double> kin = times(kinInv, sums), dyn = times(dynInv, sums);
  for (int p = 1; p <= g.nPanels; ++p) {
    EXPECT_TRUE(Approx(kin[p - 1], 1.0, 1e-12)) << "panel " << p;
    EXPECT_TRUE(Approx(dyn[p - 1], 1.0, 1e-12)) << "panel " << p;
  }
  // Later iterations of the step reuse the inverses and the velocities.
  const DArray kept = kinInv;
  g.panels(3).vPert = {9.0, 9.0, 9.0};
  cfg.vInf = {0.0, 0.0, 0.0};
  UPDATEFSNL2(2, g.nPanels, dynInv, kinInv);
  EXPECT_EQ(g.panels(3).vPert.x(), 9.0);
  for (int c = 1; c <= g.nPanels; ++c)
    for (int r = 1; r <= g.nPanels; ++r) ASSERT_EQ(kinInv(r, c), kept(r, c));
}

// At every iteration the kinematic LU solve gives what the inverse of the
// free-stream operator gives: eta = kinInv (etaOld1/dt - sigma).
TEST_F(UpdateFsNl2, Nl4SolvesWithTheFreeStreamOperatorAtEveryIteration) {
  Body& g = grid({1.3, 0.6, 0.0});
  std::vector<double> b(g.nPanels);
  for (int p = 1; p <= g.nPanels; ++p) {
    Panel& q = g.panels(p);
    q.sigma = 0.1 * std::cos(q.centre.x());
    q.etaOld1 = 0.02 * q.centre.y();
    b[p - 1] = q.etaOld1 / cfg.dt - q.sigma;
  }
  for (int iter : {1, 2, 3}) {
    SCOPED_TRACE("iteration " + std::to_string(iter));
    UPDATEFSNL4(iter, g.nPanels, dynInv, kinInv);
    const std::vector<double> eta = times(kinInv, b);
    for (int p = 1; p <= g.nPanels; ++p) EXPECT_TRUE(Approx(g.panels(p).etaFS, eta[p - 1], 1e-13, 1e-11));
  }
}

}  // namespace
}  // namespace tarvik

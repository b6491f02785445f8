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
  BandLU dynInv, kinInv;
};

// Still water, a uniform potential and the elevation at rest before the
// call: eta = etaOld1 - dt sigma, then mu = muOld1 + dt (+-|v'|^2/2 - 9.81
// eta) with the new eta, the sign of the half squared speed the member's own.
TEST_F(UpdateFsNl2, EveryMemberStepsTheStillSurface) {
  struct Member {
    const char* name;
    std::function<void(BandLU&, BandLU&)> call;  // (dynInv, kinInv)
    double speedSign;
    bool inverses;
  };
  const Member members[] = {
      {"UPDATEFSNL2", [](BandLU& d, BandLU& k) { UPDATEFSNL2(1, 30, d, k); }, -1.0, true},
      {"UPDATEFSNL3", [](BandLU&, BandLU&) { UPDATEFSNL3(); }, 1.0, false},
      {"UPDATEFSNL4", [](BandLU& d, BandLU& k) { UPDATEFSNL4(1, 30, d, k); }, 1.0, true},
      {"UPDATEFSNL5", [](BandLU&, BandLU&) { UPDATEFSNL5(); }, -1.0, false},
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
    if (m.inverses) {
      // Still water: both factors stand for dt I.
      std::vector<double> v(static_cast<std::size_t>(g.nPanels));
      for (int p = 1; p <= g.nPanels; ++p) v[static_cast<std::size_t>(p - 1)] = std::sin(1.0 * p);
      const std::vector<double> k = solved(kinInv, v), d = solved(dynInv, v);
      for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(k[i], dt * v[i], 1e-15);
        EXPECT_NEAR(d[i], dt * v[i], 1e-15);
      }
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
  const std::vector<double> kin = solved(kinInv, sums), dyn = solved(dynInv, sums);
  for (int p = 1; p <= g.nPanels; ++p) {
    EXPECT_TRUE(Approx(kin[p - 1], 1.0, 1e-12)) << "panel " << p;
    EXPECT_TRUE(Approx(dyn[p - 1], 1.0, 1e-12)) << "panel " << p;
  }
  // Later iterations of the step reuse the inverses and the velocities.
  g.panels(3).vPert = {9.0, 9.0, 9.0};
  cfg.vInf = {0.0, 0.0, 0.0};
  UPDATEFSNL2(2, g.nPanels, dynInv, kinInv);
  EXPECT_EQ(g.panels(3).vPert.x(), 9.0);
  EXPECT_EQ(solved(kinInv, sums), kin);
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
    const std::vector<double> eta = solved(kinInv, b);
    for (int p = 1; p <= g.nPanels; ++p) EXPECT_TRUE(Approx(g.panels(p).etaFS, eta[p - 1], 1e-13, 1e-11));
  }
}

// The non-linear right-hand-side terms of every member, from the Part's
// formulas worked by hand on a state with velocities, sources, elevation and
// a curved potential. Where an operator is built on the free stream it is
// I/dt when the stream is zero, or its inverse is applied; where it is built
// on the total velocity the onset velocity cancels the perturbation so that
// it is I/dt. UPDATEFSNL3 has a test of its own below.
TEST_F(UpdateFsNl2, NonLinearRightHandSidesOfEveryMember) {
  struct Member {
    const char* name;
    Vec3 stream;
    bool stillTotal;
  };
  const Member members[] = {{"UPDATEFSNL2", {0.0, 0.0, 0.0}, false},
                            {"UPDATEFSNL4", {0.8, -0.5, 0.0}, false},
                            {"UPDATEFSNL5", {0.0, 0.0, 0.4}, true}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    const std::string name = m.name;
    Body& g = grid(m.stream);
    const double dt = cfg.dt;
    set_nl_state(g, m.stillTotal);
    const Hand h{g, 0.5, 0.6};
    const NlFields f = nl_fields(g);
    const std::vector<double>&sigma = f.sigma, &eta0 = f.eta, &etaOld = f.etaOld, &muOld = f.muOld, &u = f.u,
                               &v = f.v, &w = f.w, &wOld = f.wOld, &vn2 = f.usq;

    const int n = g.nPanels;
    std::vector<double> bK(n), eta(n), bD(n);
    for (int p = 1; p <= n; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1, k = p - 1;
      bK[k] = etaOld[k] / dt - sigma[k];
      if (name == "UPDATEFSNL2") {
        const double Rx = u[k] - sigma[k] + h.central_zero(sigma, i, j, true);
        const double Ry = v[k] - sigma[k] + h.central_zero(sigma, i, j, false);
        bK[k] += eta0[k] * (h.central_zero(sigma, i, j, true) + h.central_zero(sigma, i, j, false)) +
                 Rx * h.upwind2(eta0, i, j, true, Rx) + Ry * h.upwind2(eta0, i, j, false, Ry);
      }
    }
    if (name == "UPDATEFSNL2") UPDATEFSNL2(1, n, dynInv, kinInv);
    if (name == "UPDATEFSNL4") UPDATEFSNL4(1, n, dynInv, kinInv);
    if (name == "UPDATEFSNL5") UPDATEFSNL5();
    for (int k = 0; k < n; ++k) eta[k] = dt * bK[k];
    if (name == "UPDATEFSNL4") eta = solved(kinInv, bK);  // the free-stream operator of its own inverse
    for (int p = 1; p <= n; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1, k = p - 1;
      const double e = eta[k], wTerm = -(w[k] - wOld[k]) * e / dt;
      if (name == "UPDATEFSNL2")
        bD[k] = -9.81 * e - 0.5 * vn2[k] + muOld[k] / dt + wTerm +
                sigma[k] * e * (h.central_zero(u, i, j, true) + h.central_zero(v, i, j, false)) +
                e * u[k] * h.upwind2(sigma, i, j, true, u[k]) + e * v[k] * h.upwind2(sigma, i, j, false, v[k]);
      if (name == "UPDATEFSNL4") {
        const double G = 0.8 * h.upwind1(w, i, j, true, true) - 0.5 * h.upwind1(w, i, j, false, false);
        const double H = -w[k] * (h.central_onesided(u, i, j, true) + h.central_onesided(v, i, j, false)) +
                         u[k] * h.central_onesided(w, i, j, true) + v[k] * h.central_onesided(w, i, j, false);
        bD[k] = -(9.81 + G + H) * e + 0.5 * vn2[k] + muOld[k] / dt + wTerm;
      }
      if (name == "UPDATEFSNL5") bD[k] = -9.81 * e - 0.5 * vn2[k] + 0.4 * sigma[k] + muOld[k] / dt;
    }
    std::vector<double> mu(n);
    for (int k = 0; k < n; ++k) mu[k] = dt * bD[k];
    if (name == "UPDATEFSNL4") mu = solved(dynInv, bD);
    for (int p = 1; p <= n; ++p) {
      EXPECT_TRUE(Approx(g.panels(p).etaFS, eta[p - 1], 1e-13, 1e-11)) << "panel " << p;
      EXPECT_TRUE(Approx(g.panels(p).mu, mu[p - 1], 1e-13, 1e-11)) << "panel " << p;
    }
  }
}

// UPDATEFSNL3 in a stream: its two equations, applied by hand to what it
// returns, hold on every panel. Total velocity (0.7, 0, 0.6); the kinematic
// velocity gains eta0 times the one-sided slopes of w, and the slopes of w on
// the dynamic side follow the sign of eta Ut, which changes across the grid.
TEST_F(UpdateFsNl2, Nl3SatisfiesItsEquationsInAStream) {
  Body& g = grid({0.0, 0.0, 0.0});
  const double dt = cfg.dt, Ut = 0.7, Wt = 0.6;
  set_nl_state(g, true, Wt);
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vOnset += Vec3(Ut, 0.0, 0.0);
  const Hand h{g, 0.5, 0.6};
  const NlFields f = nl_fields(g);
  const std::vector<double>&sigma = f.sigma, &eta0 = f.eta, &mu0 = f.mu, &etaOld = f.etaOld, &muOld = f.muOld,
                             &w = f.w, &wOld = f.wOld, &vn2 = f.usq;
  UPDATEFSNL3();
  const NlFields after = nl_fields(g);
  const std::vector<double>&eta = after.eta, &mu = after.mu;
  int sides[2] = {0, 0};
  for (int p = 1; p <= g.nPanels; ++p) {
    const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1, k = p - 1;
    const double Lmu = h.half_laplacian(mu0, i, j);
    const double ax = Ut + eta0[k] * h.central_onesided(w, i, j, true);
    const double ay = eta0[k] * h.central_onesided(w, i, j, false);
    const double rK = eta[k] / dt + Lmu * eta[k] + ax * h.upwind3_clamped(eta, i, j, true, ax > 0) +
                      ay * h.upwind3_clamped(eta, i, j, false, ay > 0) - (etaOld[k] / dt - sigma[k]);
    EXPECT_NEAR(rK, 0.0, 1e-10) << "panel " << p;
    const double e = eta[k];
    ++sides[e * Ut >= 0.0];
    const double bD = 0.5 * vn2[k] - 9.81 * e + muOld[k] / dt - (w[k] - wOld[k]) * e / dt + e * Wt * Lmu -
                      e * Ut * h.upwind3_clamped(w, i, j, true, e * Ut >= 0.0);
    const double rD = mu[k] / dt + Ut * h.upwind3_clamped(mu, i, j, true, true) - bD;
    EXPECT_NEAR(rD, 0.0, 1e-10) << "panel " << p;
  }
  EXPECT_GT(sides[0], 3);
  EXPECT_GT(sides[1], 3);
}

}  // namespace
}  // namespace tarvik

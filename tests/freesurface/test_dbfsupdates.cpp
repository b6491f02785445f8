// Time updates and residual checks of the free-surface models linearised
// about the double-body flow: each check vanishes on the state its update
// has just produced, sees a change of the sources on one panel at its full
// size, and without any flow every update is the plain implicit step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dbfsfixture.hpp"
#include "freesurface/compfsresanti.hpp"
#include "freesurface/compfsressym.hpp"
#include "freesurface/dbstencil.hpp"
#include "freesurface/updatefsanti.hpp"
#include "freesurface/updatefssym.hpp"

namespace tarvik::test {
namespace {

using Update = std::function<void(int iter, DArray& dynInv, DArray& kinInv)>;
using Check = std::function<void(double& resEta, double& resPhi)>;

struct Pair {
  const char* name;
  int isFS;
  double stretch;  // grid stretching along x (the uniform-spacing models use 0)
  Update update;
  Check check;
};

const DArray& zeros(int n) {
  static DArray z;
  z.allocate(n);
  return z;
}

std::vector<Pair> pairs() {
  return {
      {"UPDATEFSSYM / COMPFSRESSYM", 2, 0.1, [](int k, DArray& d, DArray& q) { UPDATEFSSYM(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM(e, p); }},
      {"UPDATEFSSYM2 / COMPFSRESSYM3", 2, 0.1, [](int k, DArray& d, DArray& q) { UPDATEFSSYM2(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM3(e, p); }},
      {"UPDATEFSSYM3 / COMPFSRESSYM2", 2, 0.1, [](int k, DArray& d, DArray& q) { UPDATEFSSYM3(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM2(e, p); }},
      {"UPDATEFSANTI / COMPFSRESANTI", 3, 0.0, [](int k, DArray& d, DArray& q) { UPDATEFSANTI(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESANTI(e, p); }},
      {"UPDATEFSANTI4 / COMPFSRESANTI6", 3, 0.1,
       [](int k, DArray& d, DArray& q) { UPDATEFSANTI4(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESANTI6(e, p); }},
  };
}

class DbFsUpdateTest : public DbFsTest {};

// The update solves the discrete conditions that its check measures: right
// after it both norms vanish, on every iteration of the step; a change of
// sigma by delta on the last panel alone then gives resEta = |delta|.
TEST_F(DbFsUpdateTest, CheckVanishesOnTheUpdatedStateAndSeesOnePanel) {
  for (const Pair& c : pairs()) {
    SCOPED_TRACE(c.name);
    make_db_grid(7, 5, 0.5, 0.4, c.stretch);
    cfg.isFS = c.isFS;
    set_state();
    const int n = grid().nPanels;
    DArray dynInv(n, n), kinInv(n, n);
    for (int iter = 1; iter <= 2; ++iter) {
      if (iter == 2) set_each([](Panel& p, double x, double) { p.sigma += 0.01 * x; });
      c.update(iter, dynInv, kinInv);
      double resEta = -1, resPhi = -1;
      c.check(resEta, resPhi);
      EXPECT_LT(resEta, 1e-11);
      EXPECT_LT(resPhi, 1e-11);
    }
    EXPECT_GT(std::fabs(grid().panels(n / 2).etaFS), 1e-4);  // the state is not trivial
    grid().panels(n).sigma += 0.37;
    double resEta = 0, resPhi = 0;
    c.check(resEta, resPhi);
    EXPECT_NEAR(resEta, 0.37, 1e-11);
  }
}

// Iterations after the first reuse the inverses: they stay as iteration 1
// left them, and a later iteration with new sources equals a first one.
TEST_F(DbFsUpdateTest, LaterIterationsReuseTheInverses) {
  make_db_grid(6, 4);
  set_state();
  const int n = grid().nPanels;
  DArray dynInv(n, n), kinInv(n, n);
  UPDATEFSANTI(1, n, dynInv, kinInv);
  const DArray keep = kinInv;
  dynInv.fill(0.0);
  set_each([](Panel& p, double, double y) { p.sigma -= 0.02 * y; });
  UPDATEFSANTI(2, n, dynInv, kinInv);
  for (int p = 1; p <= n; ++p) EXPECT_EQ(grid().panels(p).mu, 0.0);  // zero inverse applied
  for (std::int64_t k = 1; k <= keep.size(); ++k) ASSERT_EQ(kinInv(k), keep(k));
}

// A step long against the grid (9.81 dt^2 pi / min(dx, dy) = G > 1), as when
// a ramp starts the stream from rest and nothing convects the surface: the
// later iterations move eta and mu the fraction 2 / (2 + G) of the way to the
// new iterate, the first one all the way (regression: the plain iteration
// grew from the fifth iteration of the second step of a ramp).
TEST_F(DbFsUpdateTest, LaterIterationsAreRelaxedOnLongSteps) {
  for (const Pair& u : {pairs()[0], pairs()[3]}) {
    SCOPED_TRACE(u.name);
    make_db_grid(6, 5);
    cfg.isFS = u.isFS;
    set_state();
    cfg.dt = 0.3;
    const int n = grid().nPanels;
    DArray dynInv(n, n), kinInv(n, n);
    auto start = [&] { set_each([](Panel& p, double x, double y) { p.etaFS = 0.01 * x, p.mu = 0.02 * y; }); };
    start();
    u.update(1, dynInv, kinInv);
    const std::vector<double> eta = dbfs::gather(dbfs::grid("test"), &Panel::etaFS),
                              mu = dbfs::gather(dbfs::grid("test"), &Panel::mu);
    start();
    u.update(2, dynInv, kinInv);
    const double G = 9.81 * 0.09 * 3.141592653589793 / 0.4, omega = 2.0 / (2.0 + G);
    for (int p = 1; p <= n; ++p) {
      const Panel& q = grid().panels(p);
      const double e0 = 0.01 * q.centre.x(), m0 = 0.02 * q.centre.y();
      EXPECT_TRUE(Approx(q.etaFS, e0 + omega * (eta[p - 1] - e0), 1e-13, 1e-10)) << "panel " << p;
      EXPECT_TRUE(Approx(q.mu, m0 + omega * (mu[p - 1] - m0), 1e-13, 1e-10)) << "panel " << p;
    }
  }
}

// No stream and no base flow: the operators are I/dt, so eta = etaOld1 -
// dt sigma and mu = muOld1 - 9.81 dt eta panel by panel, in every update.
TEST_F(DbFsUpdateTest, WithoutFlowEveryUpdateIsThePlainImplicitStep) {
  const DArray* add = nullptr;
  const std::vector<std::pair<const char*, Update>> updates = {
      {"UPDATEFSSYM", [](int k, DArray& d, DArray& q) { UPDATEFSSYM(k, 0, d, q); }},
      {"UPDATEFSSYM2", [](int k, DArray& d, DArray& q) { UPDATEFSSYM2(k, 0, d, q); }},
      {"UPDATEFSSYM3", [](int k, DArray& d, DArray& q) { UPDATEFSSYM3(k, 0, d, q); }},
      {"UPDATEFSANTI", [](int k, DArray& d, DArray& q) { UPDATEFSANTI(k, 0, d, q); }},
      {"UPDATEFSANTI2", [](int k, DArray& d, DArray& q) { UPDATEFSANTI2(k, 0, d, q); }},
      {"UPDATEFSANTI3", [&add](int k, DArray& d, DArray& q) { UPDATEFSANTI3(k, 0, d, q, *add); }},
      {"UPDATEFSANTI4", [](int k, DArray& d, DArray& q) { UPDATEFSANTI4(k, 0, d, q); }},
  };
  for (const auto& [name, update] : updates) {
    SCOPED_TRACE(name);
    make_db_grid(4, 3);
    cfg.vInf = Vec3();
    add = &zeros(12);
    set_each([](Panel& p, double x, double y) {
      p.sigma = 0.3 + x;
      p.etaOld1 = 0.1 * y;
      p.muOld1 = -0.2 * x * y;
      p.etaFS = 0.5;
    });
    DArray dynInv(12, 12), kinInv(12, 12);
    update(1, dynInv, kinInv);
    for (int p = 1; p <= 12; ++p) {
      const Panel& q = grid().panels(p);
      const double eta = q.etaOld1 - cfg.dt * q.sigma;
      EXPECT_NEAR(q.etaFS, eta, 1e-12);
      EXPECT_NEAR(q.mu, q.muOld1 - 9.81 * cfg.dt * eta, 1e-12);
    }
  }
}

// The antisymmetric dynamic condition by hand on one interior panel: with a
// uniform flow the operator is the same on every row, so (A mu)(p) can be
// formed from the stencil and compared with the right-hand side.
TEST_F(DbFsUpdateTest, AntisymmetricDynamicConditionByHand) {
  make_db_grid(8, 7, 0.5, 0.4);
  cfg.isFS = 3;
  cfg.vInf = Vec3(1.0, 0.5, 0.0);
  set_each([](Panel& p, double x, double y) {
    p.vPertDB = Vec3(0.2, 0.1, 0.3 * x - 0.2 * y * y);
    p.vPertDBOld1 = Vec3(0.0, 0.0, 0.1 * x);
    p.sigma = 0.02 * x;
    p.etaOld1 = 0.01 * y;
    p.muOld1 = 0.05 * x * y;
  });
  const int n = grid().nPanels;
  DArray dynInv(n, n), kinInv(n, n);
  UPDATEFSANTI(1, n, dynInv, kinInv);
  const int ny = 7, p = 3 * ny + 4;  // column 3, row 3: three neighbours on every side
  auto mu = [&](int q) { return grid().panels(q).mu; };
  auto w = [&](int q) { return grid().panels(q).vPertDB.z(); };
  const double Ux = 1.2, Uy = 0.6, hx = 0.5, hy = 0.4;
  auto d3 = [](double f0, double f1, double f2, double f3) {
    return 11.0 / 6 * f0 - 3 * f1 + 1.5 * f2 - f3 / 3;
  };
  const double Amu = mu(p) / cfg.dt + Ux * d3(mu(p), mu(p - ny), mu(p - 2 * ny), mu(p - 3 * ny)) / hx +
                     Uy * d3(mu(p), mu(p - 1), mu(p - 2), mu(p - 3)) / hy;
  const Panel& q = grid().panels(p);
  const double eta = q.etaFS, qx = -eta * Ux, qy = -eta * Uy;
  // Side of the w-slopes by the sign of q = -eta U.
  const double Dx = qx > 0 ? d3(w(p), w(p - ny), w(p - 2 * ny), w(p - 3 * ny)) / hx
                           : -d3(w(p), w(p + ny), w(p + 2 * ny), w(p + 3 * ny)) / hx;
  const double Dy =
      qy > 0 ? d3(w(p), w(p - 1), w(p - 2), w(p - 3)) / hy : -d3(w(p), w(p + 1), w(p + 2), w(p + 3)) / hy;
  const double v2 = VECDOT(q.vPertDB, q.vPertDB);
  const double rhs =
      0.5 * v2 - ((w(p) - 0.1 * q.centre.x()) / cfg.dt + 9.81) * eta + q.muOld1 / cfg.dt + qx * Dx + qy * Dy;
  EXPECT_NEAR(Amu, rhs, 1e-9 * std::fabs(rhs) + 1e-12);
}

}  // namespace
}  // namespace tarvik::test

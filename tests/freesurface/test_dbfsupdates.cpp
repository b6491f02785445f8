// Time updates and residual checks of the free-surface models linearised
// about the double-body flow: each check vanishes on the state its update
// has just produced, sees a change of the sources on one panel at its full
// size, and without any flow every update is the plain implicit step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dbfsfixture.hpp"
#include "freesurface/compfsresanti.hpp"
#include "freesurface/compfsressym.hpp"
#include "freesurface/dbstencil.hpp"
#include "freesurface/updatefsanti.hpp"
#include "freesurface/updatefssym.hpp"

namespace tarvik::test {
namespace {

using Update = std::function<void(int iter, BandLU& dynInv, BandLU& kinInv)>;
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
      {"UPDATEFSSYM / COMPFSRESSYM", 2, 0.1, [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM(e, p); }},
      {"UPDATEFSSYM2 / COMPFSRESSYM3", 2, 0.1, [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM2(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM3(e, p); }},
      {"UPDATEFSSYM3 / COMPFSRESSYM2", 2, 0.1, [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM3(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESSYM2(e, p); }},
      {"UPDATEFSANTI / COMPFSRESANTI", 3, 0.0, [](int k, BandLU& d, BandLU& q) { UPDATEFSANTI(k, 0, d, q); },
       [](double& e, double& p) { COMPFSRESANTI(e, p); }},
      {"UPDATEFSANTI4 / COMPFSRESANTI6", 3, 0.1,
       [](int k, BandLU& d, BandLU& q) { UPDATEFSANTI4(k, 0, d, q); },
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
    BandLU dynInv, kinInv;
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

// Iterations after the first reuse the factors: they stay as iteration 1
// left them, and a later iteration applies what it is given.
TEST_F(DbFsUpdateTest, LaterIterationsReuseTheInverses) {
  make_db_grid(6, 4);
  set_state();
  const int n = grid().nPanels;
  BandLU dynInv, kinInv;
  UPDATEFSANTI(1, n, dynInv, kinInv);
  std::vector<double> probe(static_cast<std::size_t>(n));
  for (int p = 1; p <= n; ++p) probe[static_cast<std::size_t>(p - 1)] = std::cos(1.0 * p);
  std::vector<double> keep = probe;
  kinInv.solve(keep);
  // A diagonal of 1e300 in place of the dynamic factors: its inverse sends
  // every potential to zero.
  BandMatrix huge(n, 0, 0);
  for (int p = 1; p <= n; ++p) huge(p, p) = 1e300;
  ASSERT_EQ(factor_band(huge, dynInv), 0);
  set_each([](Panel& p, double, double y) { p.sigma -= 0.02 * y; });
  UPDATEFSANTI(2, n, dynInv, kinInv);
  for (int p = 1; p <= n; ++p) EXPECT_NEAR(grid().panels(p).mu, 0.0, 1e-250);
  kinInv.solve(probe);
  EXPECT_EQ(probe, keep);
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
    BandLU dynInv, kinInv;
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
      {"UPDATEFSSYM", [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM(k, 0, d, q); }},
      {"UPDATEFSSYM2", [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM2(k, 0, d, q); }},
      {"UPDATEFSSYM3", [](int k, BandLU& d, BandLU& q) { UPDATEFSSYM3(k, 0, d, q); }},
      {"UPDATEFSANTI", [](int k, BandLU& d, BandLU& q) { UPDATEFSANTI(k, 0, d, q); }},
      {"UPDATEFSANTI2", [](int k, BandLU& d, BandLU& q) { UPDATEFSANTI2(k, 0, d, q); }},
      {"UPDATEFSANTI3", [&add](int k, BandLU& d, BandLU& q) { UPDATEFSANTI3(k, 0, d, q, *add); }},
      {"UPDATEFSANTI4", [](int k, BandLU& d, BandLU& q) { UPDATEFSANTI4(k, 0, d, q); }},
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
    BandLU dynInv, kinInv;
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
  BandLU dynInv, kinInv;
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

// A manufactured state on a uniform grid in a stream positive along both
// axes: eta, mu and the vertical base flow w are multiples of X Y, with X and
// Y the distances from the line one spacing upstream of the first centres.
// Every upwind difference of the forms below (the inflow edge with its
// value beyond counted as zero included) is then exact, so each condition
// is a closed form in the derivatives of the fields: r = (rate and
// advection) + terms - old/dt. The histories are set so that the kinematic
// and dynamic residuals are delta on every panel; an update given delta = 0
// must return the manufactured eta and mu.
TEST_F(DbFsUpdateTest, ManufacturedStateOfEveryAntisymmetricForm) {
  constexpr int nx = 7, ny = 6;
  constexpr double hx = 0.5, hy = 0.4, e = 0.02, m = -0.15, w1 = 0.3;
  struct Local {  // the fields and their derivatives at one panel
    double x, y, eta, etaX, etaY, mu, muX, muY, w, wX, wY, wRate, kin, sigma, Ux, Uy, Vx, Vy;
    double c, d, dwAdd;  // the caller-supplied per-panel arrays
    double Dx, Dy;       // third-order w-slopes on the side of q = -eta U, terms beyond the grid left out
  };
  // One form: its kinematic residual without -etaOld1/dt, its dynamic
  // residual without -muOld1/dt, and the call (an update or a check).
  struct Form {
    const char* name;
    bool update;
    std::function<double(const Local&)> kin, dyn;
    std::function<void(DArray& c, DArray& d, DArray& dwAdd, double& resEta, double& resPhi)> call;
  };
  auto adv = [](double f, double fx, double fy, double ax, double ay) { return f / cfg.dt + ax * fx + ay * fy; };
  auto kinU = [&](const Local& l) { return adv(l.eta, l.etaX, l.etaY, l.Ux, l.Uy) + l.sigma; };
  auto dynU = [&](const Local& l) { return adv(l.mu, l.muX, l.muY, l.Ux, l.Uy) + 9.81 * l.eta - l.kin; };
  auto dynV = [&](const Local& l) { return adv(l.mu, l.muX, l.muY, l.Vx, l.Vy) + 9.81 * l.eta - l.kin; };
  auto dynThird = [&](const Local& l) {
    return dynU(l) + l.wRate * l.eta + l.eta * l.Ux * l.Dx + l.eta * l.Uy * l.Dy;  // - q D
  };
  BandLU dynInv, kinInv;
  const Form forms[] = {
      {"COMPFSRESANTI", false, kinU, dynThird,
       [](DArray&, DArray&, DArray&, double& r, double& q) { COMPFSRESANTI(r, q); }},
      {"COMPFSRESANTI2", false,
       [&](const Local& l) {
         return adv(l.eta, l.etaX, l.etaY, l.Ux + l.eta * l.wX, l.Uy + l.eta * l.wY) + l.sigma;
       },
       [&](const Local& l) { return dynU(l) + (l.wRate - l.c) * l.eta - l.w * l.sigma; },
       [](DArray& c, DArray&, DArray&, double& r, double& q) { COMPFSRESANTI2(r, q, c); }},
      {"COMPFSRESANTI3", false, kinU, [&](const Local& l) { return dynU(l) + l.w * l.sigma; },
       [](DArray&, DArray&, DArray&, double& r, double& q) { COMPFSRESANTI3(r, q); }},
      {"COMPFSRESANTI4", false, kinU, [&](const Local& l) { return dynV(l) + (l.wRate + l.c) * l.eta; },
       [](DArray& c, DArray&, DArray&, double& r, double& q) { COMPFSRESANTI4(r, q, c); }},
      {"COMPFSRESANTI5", false, [&](const Local& l) { return kinU(l) - l.d * l.eta - l.w; }, dynV,
       [](DArray&, DArray& d, DArray&, double& r, double& q) { COMPFSRESANTI5(r, q, d); }},
      {"COMPFSRESANTI6", false, kinU, [&](const Local& l) { return dynU(l) + l.w * l.sigma; },
       [](DArray&, DArray&, DArray&, double& r, double& q) { COMPFSRESANTI6(r, q); }},
      {"UPDATEFSANTI", true, kinU, dynThird,
       [&](DArray&, DArray&, DArray&, double&, double&) { UPDATEFSANTI(1, nx * ny, dynInv, kinInv); }},
      {"UPDATEFSANTI2", true, kinU, [&](const Local& l) { return dynU(l) - l.w * l.sigma; },
       [&](DArray&, DArray&, DArray&, double&, double&) { UPDATEFSANTI2(1, nx * ny, dynInv, kinInv); }},
      {"UPDATEFSANTI3", true,
       [&](const Local& l) {
         return adv(l.eta, l.etaX, l.etaY, l.Ux + l.eta * l.wX, l.Uy + l.eta * l.wY) + l.sigma;
       },
       [&](const Local& l) { return dynU(l) + (l.wRate + l.dwAdd) * l.eta - l.w * l.sigma; },
       [&](DArray&, DArray&, DArray& a, double&, double&) { UPDATEFSANTI3(1, nx * ny, dynInv, kinInv, a); }},
      {"UPDATEFSANTI4", true, kinU, [&](const Local& l) { return dynU(l) + l.w * l.sigma; },
       [&](DArray&, DArray&, DArray&, double&, double&) { UPDATEFSANTI4(1, nx * ny, dynInv, kinInv); }},
  };
  const double weights[4] = {11.0 / 6, -3.0, 1.5, -1.0 / 3};
  auto W = [&](double x, double y) { return w1 * (x + hx / 2) * (y + hy / 2); };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    make_db_grid(nx, ny, hx, hy);
    cfg.isFS = 3;
    cfg.vInf = Vec3(1.0, 0.4, 0.0);
    const double delta1 = f.update ? 0.0 : 0.01, delta2 = f.update ? 0.0 : -0.02;
    const int n = nx * ny;
    DArray c(n), d(n), dwAdd(n);
    std::vector<Local> ls(n);
    for (int p = 1; p <= n; ++p) {
      Panel& q = grid().panels(p);
      const int i = (p - 1) / ny, j = (p - 1) % ny;
      Local& l = ls[p - 1];
      l.x = q.centre.x();
      l.y = q.centre.y();
      const double X = l.x + hx / 2, Y = l.y + hy / 2;
      l.eta = e * X * Y, l.etaX = e * Y, l.etaY = e * X;
      l.mu = m * X * Y, l.muX = m * Y, l.muY = m * X;
      l.w = W(l.x, l.y), l.wX = w1 * Y, l.wY = w1 * X;
      q.vPertDB = Vec3(0.2 + 0.05 * l.x, 0.1 - 0.03 * l.y, l.w);
      q.vPertDBOld1 = Vec3(0.0, 0.0, 0.1 * l.x);
      l.wRate = (l.w - 0.1 * l.x) / cfg.dt;
      l.kin = 0.5 * VECDOT(q.vPertDB, q.vPertDB);
      l.sigma = q.sigma = 0.05 * std::sin(0.7 * l.x) * std::cos(0.9 * l.y);
      l.Vx = 1.0, l.Vy = 0.4;
      l.Ux = l.Vx + q.vPertDB.x(), l.Uy = l.Vy + q.vPertDB.y();
      l.c = c(p) = 0.3 + 0.1 * l.x;
      l.d = d(p) = 0.2 - 0.05 * l.y;
      l.dwAdd = dwAdd(p) = 0.5 * l.y;
      // eta U > 0: q = -eta U takes the downstream side, whose slope is the
      // exact one less the terms that would fall beyond the outflow edges.
      l.Dx = l.wX, l.Dy = l.wY;
      for (int k = 1; k <= 3; ++k) {
        if (i + k >= nx) l.Dx += weights[k] * W(l.x + k * hx, l.y) / hx;
        if (j + k >= ny) l.Dy += weights[k] * W(l.x, l.y + k * hy) / hy;
      }
      q.etaOld1 = cfg.dt * (f.kin(l) - delta1);
      q.muOld1 = cfg.dt * (f.dyn(l) - delta2);
      // A check reads the manufactured elevation; of the updates only
      // UPDATEFSANTI3 reads the elevation on entry (its kinematic velocity).
      const bool entryEta = !f.update || std::string(f.name) == "UPDATEFSANTI3";
      q.etaFS = entryEta ? l.eta : 0.0;
      q.mu = f.update ? 0.0 : l.mu;
    }
    double resEta = -1, resPhi = -1;
    f.call(c, d, dwAdd, resEta, resPhi);
    if (f.update) {
      for (int p = 1; p <= n; ++p) {
        EXPECT_TRUE(Approx(grid().panels(p).etaFS, ls[p - 1].eta, 1e-12, 1e-9)) << "panel " << p;
        EXPECT_TRUE(Approx(grid().panels(p).mu, ls[p - 1].mu, 1e-12, 1e-9)) << "panel " << p;
      }
    } else {
      EXPECT_TRUE(Approx(resEta, std::sqrt(n) * std::fabs(delta1), 1e-11, 1e-9));
      EXPECT_TRUE(Approx(resPhi, std::sqrt(n) * std::fabs(delta2), 1e-11, 1e-9));
    }
  }
}

}  // namespace
}  // namespace tarvik::test

// Kutta rows at the trailing-edge cells: the row applied to any doublets is
// the linearised pressure difference of the two cells whatever neighbours
// they name (shared or each other), and the constant terms with their history
// and hydrostatic parts.
#include <gtest/gtest.h>

#include <vector>

#include "liftfixtures.hpp"
#include "solve/kuttacell.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

using KuttaCell = test::OneBodyTest;

Vec3 gradient(const Body& b, const Panel& p) {
  Vec3 g = p.gradCoef * p.mu;
  for (int k = 1; k <= 4; ++k)
    if (p.neighbour(k) > 0) g += p.gradNb(k) * b.panels(p.neighbour(k)).mu;
  return g;
}

void set_weights(Panel& p, const int (&nb)[4], double seed) {
  p.gradCoef = {0.3 + seed, -0.2, 0.1 * seed};
  for (int k = 1; k <= 4; ++k) {
    p.neighbour(k) = nb[k - 1];
    p.gradNb(k) = {0.5 * k - seed, 0.1 * k * seed, -0.3 + 0.2 * k};
  }
}

// Row j times mu = 2 uF.grad mu(F) - 2 uL.grad mu(L) + kt (mu(F) - mu(L))
// (the last term from step 2 of an unsteady run), with the gradient of the
// weights and neighbours each panel names.
TEST_F(KuttaCell, RowIsTheLinearisedPressureDifference) {
  struct Case {
    const char* name;
    std::vector<double> up, lo;
    int nbF[4], nbL[4];  // relative to F and L; 0 stays 0, -2 stays -2
  } cases[] = {
      {"sharp edge, six panels", {1, 0.8, 0.4, 0}, {0, 0.3, 0.7, 1}, {-2, 0, 1, 0}, {1, 0, -2, 0}},
      {"three panels, shared middle", {1, 0.5, 0}, {0, 1}, {-2, 0, 1, 0}, {1, 0, -2, 0}},
      {"edge not sharp, F and L name each other",
       {1, 0.6, 0.2, 0},
       {0, 0.5, 1},
       {99, 0, 1, 0},
       {-1, 0, 98, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Body& b = test::lifting_body(1, test::flat_wing_mesh(c.up, c.lo, {0, 1}), {1.0, 0.2, -0.1});
    const int F = b.teFirst(1), L = b.teLast(1);
    auto rel = [&](int code, int base, int step) {
      if (code == 99) return L;
      if (code == 98) return F;
      return code < 0 ? code : (code == 0 ? 0 : base + step * code);
    };
    const int nbF[4] = {rel(c.nbF[0], F, 1), rel(c.nbF[1], F, 1), rel(c.nbF[2], F, 1), rel(c.nbF[3], F, 1)};
    const int nbL[4] = {rel(c.nbL[0], L, -1), rel(c.nbL[1], L, -1), rel(c.nbL[2], L, -1),
                        rel(c.nbL[3], L, -1)};
    set_weights(b.panels(F), nbF, 0.7);
    set_weights(b.panels(L), nbL, -0.4);
    b.panels(F).sigma = 0.3;
    b.panels(L).sigma = -0.2;
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = 0.3 * i - 0.05 * i * i;
    const Vec3 uF = b.panels(F).sigma * b.panels(F).normal + b.panels(F).vOnset;
    const Vec3 uL = b.panels(L).sigma * b.panels(L).normal + b.panels(L).vOnset;
    for (int it : {1, 2}) {
      SCOPED_TRACE(it);
      COMPKUTTACELL(1, 1, it);
      double want = 2 * VECDOT(uF, gradient(b, b.panels(F))) - 2 * VECDOT(uL, gradient(b, b.panels(L)));
      if (it != 1) want += 2.0 / cfg.dt * (b.panels(F).mu - b.panels(L).mu);
      EXPECT_TRUE(Approx(test::row_times(b, 1, [](const Panel& p, int) { return p.mu; }), want, 1e-12));
    }
  }
}

// Constant terms: |uL|^2 - |uF|^2, minus kt (muOld1(L) - muOld1(F)) outside
// steady runs (step 1 included), minus 19.62 (zL - zF) under a free surface;
// kuttaRHSDB has muDBOld1 and the hydrostatic part with the other sign.
TEST_F(KuttaCell, ConstantTerms) {
  struct Case {
    const char* name;
    bool steady;
    int isFS;
    int it;
  } cases[] = {{"steady", true, 0, 3},
               {"unsteady step 1", false, 0, 1},
               {"unsteady, isFS 1", false, 1, 2},
               {"unsteady, isFS 2", false, 2, 2},
               {"steady, isFS 3", true, 3, 1},
               {"images only, isFS 0", false, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.isSteady = c.steady;
    cfg.isFS = c.isFS;
    Body& b = test::lifting_body(1, test::flat_wing_mesh({1, 0.5, 0}, {0, 0.5, 1}, {0, 1}));
    const int F = b.teFirst(1), L = b.teLast(1);
    b.panels(F).vOnset = {2, 0, 0};
    b.panels(F).centre[2] = 0.1;
    b.panels(L).centre[2] = -0.2;
    b.panels(F).muOld1 = 0.5;
    b.panels(L).muOld1 = 1.5;
    b.panels(F).muDBOld1 = -1.0;
    b.panels(L).muDBOld1 = 2.0;
    b.kuttaRHSDB.fill(-99.0);
    COMPKUTTACELL(1, 1, c.it);
    const double kt = 2.0 / cfg.dt, base = 1.0 - 4.0, hydro = 19.62 * (-0.2 - 0.1);
    double want = base, wantDB = base;
    if (!c.steady) {
      want -= kt * (1.5 - 0.5);
      wantDB -= kt * (2.0 + 1.0);
    }
    if (c.isFS != 0) want -= hydro;
    wantDB += hydro;
    EXPECT_TRUE(Approx(b.kuttaRHS(1), want, 1e-10));
    if (c.isFS == 2 || c.isFS == 3)
      EXPECT_TRUE(Approx(b.kuttaRHSDB(1), wantDB, 1e-10));
    else
      EXPECT_EQ(b.kuttaRHSDB(1), -99.0);
  }
}

}  // namespace
}  // namespace tarvik

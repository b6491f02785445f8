// Neumann-Kelvin free-surface update: upwind operators exact on polynomials of
// their order, the closures at the upstream edges, the damping layers, the
// backward time differences exact on polynomials in time, when the operators
// are rebuilt, and the fixed-order variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "freesurface/updatefsnk.hpp"
#include "fsfixture.hpp"
#include "run/memcheck.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {
namespace {

using test::Approx;

class UpdateFsNk : public test::FsTest {
 protected:
  // Builds the operators with the current configuration (first call of a run).
  void build() { UPDATEFSNK(1, 1, fsgrid().nPanels); }
};

struct Stream {
  const char* name;
  double U, V;
};

const Stream kStreams[] = {{"+x -y", 1.3, -1.1}, {"-x +y", -0.7, 2.1}};

// Both operators minus the time coefficient, on x^k + 0.5 y^k, give U k x^(k-1)
// + 0.5 V k y^(k-1) exactly wherever the stencil lies inside the grid.
TEST_F(UpdateFsNk, UpwindOperatorsExactOnPolynomialsOfTheirOrder) {
  const int nx = 9, ny = 8;
  for (int k = 1; k <= 3; ++k) {
    for (const auto& s : kStreams) {
      SCOPED_TRACE(std::string(s.name) + " order " + std::to_string(k));
      make_grid(nx, ny, -2.0, 2.5, 1.0, 3.0);
      cfg.upwindOrder = k;
      cfg.timeOrder = 2;
      cfg.vInf = {s.U, s.V, 0.3};
      build();
      const double c0 = 1.5 / cfg.dt;
      auto f = [k](double x, double y) { return std::pow(x, k) + 0.5 * std::pow(y, k); };
      auto df = [&](double x, double y) {
        return s.U * k * std::pow(x, k - 1) + 0.5 * s.V * k * std::pow(y, k - 1);
      };
      const std::vector<double> v = sample(f), d = sample(df);
      for (const BandMatrix* M : {&sys.fsKinMat, &sys.fsDynMat}) {
        const std::vector<double> r = times(*M, v);
        for (int i = k; i < nx - k; ++i)
          for (int j = k; j < ny - k; ++j) {
            const int p = i * ny + j + 1;
            EXPECT_TRUE(Approx(r[p - 1] - c0 * v[p - 1], d[p - 1], 1e-9, 1e-9)) << "panel " << p;
          }
      }
    }
  }
}

// The start-up memory check counts the band operators and factors that the
// update keeps, for every direction of the stream, without asking for a
// multiple of them.
TEST_F(UpdateFsNk, MemoryCheckCountsTheBandOperatorsItKeeps) {
  for (const Stream& s : {Stream{"+x", 1.3, 0.0}, Stream{"-x +y", -0.7, 2.1}, Stream{"+x -y", 1.3, -1.1}}) {
    SCOPED_TRACE(s.name);
    Body& g = make_grid(14, 9);
    cfg.upwindOrder = 3;
    cfg.vInf = {s.U, s.V, 0.0};
    build();
    CaseCounts c;
    c.nfs = g.nPanels;
    c.nxFS = g.nx;
    c.nyFS = g.ny;
    c.streamAlongX = s.V == 0.0;
    c.freeSurface = true;
    const double counted = dense_array_bytes(c) / 8.0;
    const double kept = static_cast<double>(sys.fsKinMat.stored() + sys.fsDynMat.stored() +
                                            sys.fsKinInv.stored() + sys.fsDynInv.stored());
    EXPECT_GE(counted, kept);
    EXPECT_LE(counted, 2.0 * kept);
  }
}

// x terms of the rows of a six-column grid in units of a = U/dx, order 3:
// the upwind-biased stencil (3, 10, -18, 6, -1)/12 on the cells 1 downstream
// .. 3 upstream. Beyond the upstream edge the kinematic operator takes the
// edge cell's elevation and the dynamic one extrapolates the potential
// linearly, which makes its edge rows exact on linear fields; beyond the
// downstream edge both take the edge cell's value.
TEST_F(UpdateFsNk, ThirdOrderRowsNearTheEdges) {
  struct Row {
    int column;
    double kin[6], dyn[6];  // weights on columns 0..5, times 12
  };
  const Row rows[] = {
      {0, {-3, 3, 0, 0, 0, 0}, {-12, 12, 0, 0, 0, 0}},
      {1, {-13, 10, 3, 0, 0, 0}, {-9, 6, 3, 0, 0, 0}},
      {2, {5, -18, 10, 3, 0, 0}, {4, -17, 10, 3, 0, 0}},
      {3, {-1, 6, -18, 10, 3, 0}, {-1, 6, -18, 10, 3, 0}},
      {5, {0, 0, -1, 6, -18, 13}, {0, 0, -1, 6, -18, 13}},
  };
  for (double U : {2.0, -2.0}) {
    SCOPED_TRACE(U > 0 ? "U > 0" : "U < 0 (mirrored)");
    const int nx = 6, ny = 2;
    make_grid(nx, ny, 0.0, 3.0, 0.0, 1.0);
    cfg.upwindOrder = 3;
    cfg.timeOrder = 1;
    cfg.vInf = {U, 0.0, 0.0};
    build();
    const double a = std::fabs(U) / 0.5, c0 = 1.0 / cfg.dt;
    for (const auto& r : rows) {
      for (int j = 0; j < ny; ++j) {
        auto col = [&](int c) { return U > 0 ? c : nx - 1 - c; };
        const int p = col(r.column) * ny + j + 1;
        for (int c = 0; c < nx; ++c) {
          const int q = col(c) * ny + j + 1;
          const double diag = p == q ? c0 : 0.0;
          EXPECT_TRUE(Approx(sys.fsKinMat.at(p, q), diag + r.kin[c] / 12.0 * a, 1e-11))
              << "kin column " << r.column;
          EXPECT_TRUE(Approx(sys.fsDynMat.at(p, q), diag + r.dyn[c] / 12.0 * a, 1e-11))
              << "dyn column " << r.column;
        }
      }
    }
  }
}

// The advection operators of the default order, away from the edges, on a
// grid wave exp(i theta n) along the stream (crests across it): the real part
// of their symbol is the rate at which they damp the wave and must not be
// negative for any wave of the grid, or a steady wave train grows downstream
// and in time (the one-sided third-order difference has -(theta^4)/4 for
// well-resolved waves, -0.083 at theta = 1.05). The phase moves a wave of
// twelve panels at its own speed within 0.5 % (the one-sided difference: 2 %).
TEST_F(UpdateFsNk, ThirdOrderAdvectionNeverAmplifiesAGridWave) {
  const int n = 16;
  for (const auto& s :
       {Stream{"+x", 2.0, 0.0}, Stream{"-x", -2.0, 0.0}, Stream{"+y", 0.0, 1.5}, Stream{"-y", 0.0, -1.5}}) {
    SCOPED_TRACE(s.name);
    make_grid(n, n);
    cfg.upwindOrder = 3;
    cfg.timeOrder = 1;
    cfg.vInf = {s.U, s.V, 0.0};
    build();
    const bool alongX = s.V == 0.0;
    const double a = std::fabs(alongX ? s.U : s.V), c0 = 1.0 / cfg.dt;
    const int p = (n / 2) * n + n / 2 + 1;
    for (const BandMatrix* M : {&sys.fsKinMat, &sys.fsDynMat}) {
      double minRe = 1.0;
      for (int k = 1; k <= 32; ++k) {
        const double theta = 3.141592653589793 * k / 32.0;
        double re = 0.0;
        for (int q = 1; q <= n * n; ++q) {
          const double m = (*M)(p, q) - (q == p ? c0 : 0.0);
          if (m == 0.0) continue;
          const int off = alongX ? (q - p) / n : q - p;  // cells downstream of p, along the stream's axis
          re += m * std::cos(theta * off * ((alongX ? s.U : s.V) > 0 ? 1 : -1));
        }
        minRe = std::min(minRe, re / a);
      }
      EXPECT_GE(minRe, -1e-12);
      double im = 0.0;
      const double theta = 2.0 * 3.141592653589793 / 12.0;
      for (int q = 1; q <= n * n; ++q) {
        const double m = (*M)(p, q) - (q == p ? c0 : 0.0);
        const int off = alongX ? (q - p) / n : q - p;
        im += m * std::sin(theta * off * ((alongX ? s.U : s.V) > 0 ? 1 : -1));
      }
      EXPECT_TRUE(Approx(im / (a * theta), 1.0, 0.0, 0.005));
    }
  }
}

TEST_F(UpdateFsNk, FirstOrderUpstreamEdgeKeepsItsDiagonalInBothOperators) {
  make_grid(4, 3);
  cfg.upwindOrder = 1;
  cfg.timeOrder = 1;
  cfg.vInf = {2.0, 0.0, 0.0};
  build();
  for (int p = 1; p <= 3; ++p) {
    EXPECT_TRUE(Approx(sys.fsKinMat.at(p, p), 1.0 / cfg.dt + 2.0, 1e-12));
    EXPECT_TRUE(Approx(sys.fsDynMat.at(p, p), 1.0 / cfg.dt + 2.0, 1e-12));
  }
  // Without damping the two first-order operators are one.
  for (int q = 1; q <= 12; ++q)
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(sys.fsKinMat.at(p, q), sys.fsDynMat.at(p, q));
}

// nu of every panel recomputed from the reference panels' centres and edge
// midpoints; the operator and the kinematic right-hand side carry it only in
// the layers, a corner panel the y side's value alone.
TEST_F(UpdateFsNk, DampingLayers) {
  const int nx = 10, ny = 8;
  Body& g = make_grid(nx, ny, -5.0, 5.0, -2.0, 2.0);
  cfg.isDamping = 1;
  const int nd[4] = {2, 3, 2, 1};
  const double S[4] = {1.0, 2.0, 3.0, 4.0};
  for (int k = 0; k < 4; ++k) {
    cfg.nDamp[k] = nd[k];
    cfg.dampStrength[k] = S[k];
  }
  cfg.timeOrder = 1;
  cfg.vInf = {0.0, 0.0, 0.0};
  const double dx = 1.0, dy = 0.5;
  auto ref = [&](int panel, int edge, int axis) {
    return g.panels(panel).centre(axis) + g.panels(panel).edgeMidRelVec(edge)(axis);
  };
  const double s[4] = {ref(ny * nd[0] + 1, 3, 1), ref(ny * (nx - nd[1]) - 1, 3, 1), ref(nd[2], 2, 2),
                       ref(ny - nd[3], 2, 2)};
  const double L[4] = {(nd[0] + 1) * dx, nd[1] * dx, nd[2] * dy, nd[3] * dy};
  std::vector<double> nu(g.nPanels, 0.0);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const Vec3& c = g.panels(i * ny + j + 1).centre;
      auto f = [&](int k, double xi) { return 3.0 * S[k] * (xi - s[k]) * (xi - s[k]) / std::pow(L[k], 3); };
      double v = 0.0;
      if (i + 1 <= nd[0]) v = f(0, c.x());
      if (i + 1 > nx - nd[1]) v = f(1, c.x());
      if (j + 1 <= nd[2]) v = f(2, c.y());
      if (j + 1 > ny - nd[3]) v = f(3, c.y());
      nu[i * ny + j] = v;
    }
  EXPECT_GT(nu[0], 0.0);           // corner of the x-min and y-min layers
  EXPECT_EQ(nu[4 * ny + 4], 0.0);  // interior
  const std::vector<double> phi = sample([](double x, double y) { return 1.0 + 0.1 * x - 0.2 * y; });
  set_field(&Panel::mu, phi);
  build();
  const double c0 = 1.0 / cfg.dt;
  for (int p = 1; p <= g.nPanels; ++p) {
    SCOPED_TRACE("panel " + std::to_string(p));
    EXPECT_TRUE(Approx(sys.fsKinMat.at(p, p), c0 + 2.0 * nu[p - 1], 1e-12, 1e-12));
    EXPECT_EQ(sys.fsDynMat.at(p, p), c0);
    // U = V = 0 and no history: eta = (nu^2/g) phi / (c0 + 2 nu).
    const double eta = nu[p - 1] * nu[p - 1] / 9.81 * phi[p - 1] / (c0 + 2.0 * nu[p - 1]);
    EXPECT_TRUE(Approx(g.panels(p).etaFS, eta, 1e-13, 1e-11));
  }
}

// Layers of equal thickness and strength on both y sides of a grid symmetric
// about y = 0 damp the mirrored panels alike (regression: the +y layer sat
// one panel further in than the -y one).
TEST_F(UpdateFsNk, DampingLayersSymmetricAboutTheCentreLine) {
  const int nx = 6, ny = 9;
  make_grid(nx, ny, -3.0, 3.0, -2.25, 2.25);
  cfg.isDamping = 1;
  const int nd[4] = {1, 2, 3, 3};
  for (int k = 0; k < 4; ++k) {
    cfg.nDamp[k] = nd[k];
    cfg.dampStrength[k] = 2.0;
  }
  cfg.vInf = {1.0, 0.0, 0.0};
  build();
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const int p = i * ny + j + 1, m = i * ny + (ny - 1 - j) + 1;
      const double c0 = sys.fsKinMat.at(i * ny + 5, i * ny + 5);  // centre row of the column, no y damping
      SCOPED_TRACE("panel " + std::to_string(p));
      EXPECT_TRUE(Approx(sys.fsKinMat.at(p, p), sys.fsKinMat.at(m, m), 1e-13, 1e-13));
      const bool xLayer = i < nd[0] || i >= nx - nd[1];
      if (!xLayer && (j + 1 == nd[2] || j + 1 == ny + 1 - nd[3])) EXPECT_GT(sys.fsKinMat.at(p, p), c0 + 1e-9);
    }
}

// With U = V = 0 the kinematic condition is d(eta)/dt = -sigma and the
// dynamic one d(phi)/dt = -g eta: a backward difference of order k is exact
// when eta and phi are polynomials of degree k in time.
TEST_F(UpdateFsNk, BackwardDifferencesExactOnPolynomialsInTime) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("time order " + std::to_string(k));
    Body& g = make_grid(3, 3);
    cfg.timeOrder = k;
    cfg.dt = 0.05;
    // eta(t) = 0.2 + 0.3 t + 0.4 t^2 + 0.5 t^3 cut to degree k; phi'(t) = -g eta.
    const double c[4] = {0.2, 0.3, 0.4, 0.5};
    auto eta = [&](double t) {
      double v = 0;
      for (int m = 0; m <= k; ++m) v += c[m] * std::pow(t, m);
      return v;
    };
    auto deta = [&](double t) {
      double v = 0;
      for (int m = 1; m <= k; ++m) v += m * c[m] * std::pow(t, m - 1);
      return v;
    };
    // phi of degree k whose derivative at t = 0 is -g eta(0); the lower powers
    // make it a polynomial of the same degree.
    auto phi = [&](double t) { return 1.0 - 9.81 * eta(0) * t + 0.7 * std::pow(t, k) * (k > 1 ? 1.0 : 0.0); };
    const double dt = cfg.dt;
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.sigma = -deta(0.0);
      q.etaOld1 = eta(-dt);
      q.etaOld2 = eta(-2 * dt);
      q.etaOld3 = eta(-3 * dt);
      q.muOld1 = phi(-dt);
      q.muOld2 = phi(-2 * dt);
      q.muOld3 = phi(-3 * dt);
    }
    build();
    for (int p = 1; p <= g.nPanels; ++p) {
      EXPECT_TRUE(Approx(g.panels(p).etaFS, eta(0.0), 1e-12));
      EXPECT_TRUE(Approx(g.panels(p).mu, phi(0.0), 1e-12));
    }
  }
}

TEST_F(UpdateFsNk, FirstStepAtRestGivesPhiFromTheNewElevation) {
  Body& g = make_grid(3, 2);
  cfg.timeOrder = 1;
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).sigma = 0.1 * p;
  build();
  for (int p = 1; p <= g.nPanels; ++p) {
    EXPECT_TRUE(Approx(g.panels(p).etaFS, -0.1 * p * cfg.dt, 1e-15));
    EXPECT_TRUE(Approx(g.panels(p).mu, -9.81 * cfg.dt * g.panels(p).etaFS, 1e-15));
  }
}

// A step long against the grid spacing, G = 9.81 pi / (c^2 min(dx, dy)) > 1
// with c the time coefficient on the operators' diagonal (1/dt, 1.5/dt,
// 11/(6 dt)): the iteration between the update and the doublet system
// diverged (its kinematic residual grew by half at every iteration of first-
// order steps at U dt/dx = 1 on lambda/10 panels). The later iterations of
// a step now move the elevation and potential by the fraction 2 / (2 + G)
// of the way to the new iterate; the first one goes all the way.
TEST_F(UpdateFsNk, LaterIterationsAreRelaxedOnLongSteps) {
  const double pi = 3.141592653589793, dt = 0.3;
  const double coef[3] = {1.0 / dt, 1.5 / dt, 11.0 / (6.0 * dt)};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("time order " + std::to_string(k));
    Body& g = make_grid(4, 3);
    cfg.timeOrder = k;
    cfg.dt = dt;
    cfg.vInf = {0.8, 0.0, 0.0};
    auto start = [&] {
      for (int p = 1; p <= g.nPanels; ++p) {
        Panel& q = g.panels(p);
        q.etaFS = 0.01 * q.centre.x();
        q.mu = 0.02 * q.centre.y();
      }
    };
    for (int p = 1; p <= g.nPanels; ++p) {
      g.panels(p).sigma = 0.1 * p;
      g.panels(p).etaOld1 = g.panels(p).muOld1 = 0.05;
    }
    start();
    UPDATEFSNK(1, 1, g.nPanels);
    std::vector<double> eta(g.nPanels), mu(g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) eta[p - 1] = g.panels(p).etaFS, mu[p - 1] = g.panels(p).mu;
    start();
    UPDATEFSNK(1, 2, g.nPanels);
    const double G = 9.81 * pi / (coef[k - 1] * coef[k - 1]), omega = G > 1.0 ? 2.0 / (2.0 + G) : 1.0;
    EXPECT_EQ(omega == 1.0, k == 3);
    for (int p = 1; p <= g.nPanels; ++p) {
      const Panel& q = g.panels(p);
      const double e0 = 0.01 * q.centre.x(), m0 = 0.02 * q.centre.y();
      EXPECT_TRUE(Approx(q.etaFS, e0 + omega * (eta[p - 1] - e0), 1e-13, 1e-10)) << "panel " << p;
      EXPECT_TRUE(Approx(q.mu, m0 + omega * (mu[p - 1] - m0), 1e-13, 1e-10)) << "panel " << p;
    }
  }
}

// The operators advect with the stream they were built from: a changed
// stream (every step of a velocity ramp, and the step at which vInf returns
// to vRef) rebuilds them, an unchanged one never does. Seen before: the
// rebuilds stopped one step before the ramp ended, and the run kept the
// operators of the last ramp step.
TEST_F(UpdateFsNk, OperatorsFollowTheStreamTheyWereBuiltFrom) {
  struct Due {
    const char* name;
    int it, iter;
    double U;  // stream of the call; the operators were built with 1
    bool rebuilt;
  };
  const Due cases[] = {
      {"first step, iteration 2", 1, 2, 1.0, false},
      {"later step, same stream", 2, 1, 1.0, false},
      {"ramp step, stream raised", 4, 1, 1.5, true},
      {"step where the ramp ends, stream back to vRef", 5, 1, 3.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Body& g = make_grid(4, 3);
    cfg.vInf = {1.0, 0.0, 0.0};
    cfg.rampType = 1;
    cfg.rampTime = 0.5;
    build();
    const double before = sys.fsKinMat.at(5, 5);
    cfg.vInf = {c.U, 0.0, 0.0};
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).sigma = 1.0;
    UPDATEFSNK(c.it, c.iter, g.nPanels);
    EXPECT_EQ(sys.fsKinMat.at(5, 5) != before, c.rebuilt);
    EXPECT_TRUE(sys.fsOperStream == cfg.vInf);
    EXPECT_NE(g.panels(5).etaFS, 0.0);  // updated either way
    // Once rebuilt, the next step in the same stream reuses them.
    const double now = sys.fsKinMat.at(5, 5);
    sys.fsKinMat(5, 5) = -1.0;
    UPDATEFSNK(c.it + 1, 1, g.nPanels);
    EXPECT_EQ(sys.fsKinMat.at(5, 5), -1.0) << now;
  }
}

// The variants with the caller's factors: a later step applies them as given.
TEST_F(UpdateFsNk, VariantsReuseTheInversesGivenAfterTheFirstStep) {
  using Update = void (*)(int, int, BandLU&, BandLU&);
  for (Update u : {&UPDATEFSNK2, &UPDATEFSNK3, &UPDATEFSNK4}) {
    Body& g = make_grid(3, 3);
    const int n = g.nPanels;
    BandMatrix I(n, 0, 0);
    for (int p = 1; p <= n; ++p) I(p, p) = 1.0;
    BandLU dynInv, kinInv;
    ASSERT_EQ(factor_band(I, dynInv), 0);
    ASSERT_EQ(factor_band(I, kinInv), 0);
    for (int p = 1; p <= n; ++p) {
      g.panels(p).sigma = 0.5;
      g.panels(p).etaOld1 = 0.2;
      g.panels(p).muOld1 = 0.3;
    }
    u(2, n, dynInv, kinInv);
    const double eta = -0.5 + 0.2 / cfg.dt;
    for (int p = 1; p <= n; ++p) {
      EXPECT_TRUE(Approx(g.panels(p).etaFS, eta, 1e-14));
      EXPECT_TRUE(Approx(g.panels(p).mu, 0.3 / cfg.dt - 9.81 * eta, 1e-13));
    }
  }
}

// On a uniform grid NK4 is UPDATEFSNK with first-order time and upwind order 1
// without damping. (NK3 keeps the one-sided third-order difference, which the
// main update's order 3 no longer uses.)
TEST_F(UpdateFsNk, VariantsMatchTheMainUpdateOnUniformGrids) {
  struct Pair {
    const char* name;
    void (*variant)(int, int, BandLU&, BandLU&);
    int upwindOrder;
  };
  const Pair pairs[] = {{"NK4", &UPDATEFSNK4, 1}};
  for (const auto& pr : pairs) {
    SCOPED_TRACE(pr.name);
    Body& g = make_grid(6, 5, 0.0, 3.0, -1.0, 1.5);
    cfg.vInf = {1.2, -0.8, 0.0};
    cfg.timeOrder = 1;
    cfg.upwindOrder = pr.upwindOrder;
    const std::vector<double> sig = sample([](double x, double y) { return std::sin(x) * std::cos(y); });
    const std::vector<double> e1 = sample([](double x, double y) { return 0.1 * x * y; });
    const std::vector<double> m1 = sample([](double x, double y) { return x - y * y; });
    set_field(&Panel::sigma, sig);
    set_field(&Panel::etaOld1, e1);
    set_field(&Panel::muOld1, m1);
    build();
    const std::vector<double> eta = values(&Panel::etaFS), mu = values(&Panel::mu);
    BandLU dynInv, kinInv;
    pr.variant(1, g.nPanels, dynInv, kinInv);
    for (int p = 1; p <= g.nPanels; ++p) {
      EXPECT_TRUE(Approx(g.panels(p).etaFS, eta[p - 1], 1e-12, 1e-10));
      EXPECT_TRUE(Approx(g.panels(p).mu, mu[p - 1], 1e-12, 1e-10));
    }
  }
}

}  // namespace
}  // namespace tarvik

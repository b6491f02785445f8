// Non-linear free-surface update: the frozen convective operator exact on
// cubics and upwind, its square and inverse, the steady and drifting uniform
// potentials, the gravity and Bernoulli terms of the equation, the operator
// kept for the whole run, and the linearised model with its damping layers as
// the limit of small wave slope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "freesurface/updatefsnk.hpp"
#include "freesurface/updatefsnl.hpp"
#include "nlfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class UpdateFsNl : public test::NlTest {
 protected:
  // 7 x 6 grid, spacing 0.5 both ways.
  Body& grid(Vec3 stream) { return make_nl_grid(7, 6, -1.0, 2.5, 0.0, 3.0, stream); }
};

const Vec3 kStreams[] = {{0.0, 0.0, 0.0}, {1.2, 0.7, 0.0}, {-0.9, 0.5, 0.0}, {0.6, -1.1, 0.0}};

TEST_F(UpdateFsNl, FrozenOperatorIsThirdOrderUpwindConvection) {
  for (const Vec3& U : kStreams) {
    SCOPED_TRACE("stream " + std::to_string(U.x()) + ", " + std::to_string(U.y()));
    Body& g = grid(U);
    UPDATEFSNL(1, 1, g.nPanels);
    const int n = g.nPanels;
    const double dt = cfg.dt;
    auto quartic = [](double x, double y) {
      return 0.1 * x * x * x * x + 0.3 * x * x * x - x * y * y + 2.0 * y - 0.5 * x * x + 0.2 * y * y * y * y;
    };
    auto dquartic = [&](double x, double y) {
      return U.x() * (0.4 * x * x * x + 0.9 * x * x - y * y - x) + U.y() * (-2.0 * x * y + 2.0 + 0.8 * y * y * y);
    };
    // D = fsDx (dynamic factor) and K = fsKinMat (kinematic factor).
    const BandMatrix &D = sys.fsDx, &K = sys.fsKinMat;
    const std::vector<double> f = sample(quartic), Df = times(D, f), Kf = times(K, f);
    const std::vector<double> ones(n, 1.0), D1 = times(D, ones), K1 = times(K, ones);
    auto linear = [&](double x, double y) { return 0.7 * x - 1.3 * y + 0.4; };
    const std::vector<double> l = sample(linear), Dl = times(D, l);
    for (int p = 1; p <= n; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
      // Three upstream neighbours and one downstream on both axes: the
      // upwind-biased five-point difference is exact on a quartic.
      auto inside = [](double u, int k, int len) {
        const int up = u >= 0.0 ? k - 1 : len - k, down = len - 1 - up;
        return u == 0.0 || (up >= 3 && down >= 1);
      };
      const bool fullX = inside(U.x(), i, g.nx), fullY = inside(U.y(), j, g.ny);
      const Vec3& c = g.panels(p).centre;
      if (fullX && fullY) {
        EXPECT_TRUE(Approx(Df[p - 1], quartic(c.x(), c.y()) / dt + dquartic(c.x(), c.y()), 1e-10));
        EXPECT_TRUE(Approx(Kf[p - 1], Df[p - 1], 1e-10));
      }
      // Both factors take a value beyond an edge from the cells inside: a
      // uniform field is convected nowhere.
      EXPECT_TRUE(Approx(D1[p - 1], 1.0 / dt, 1e-12));
      EXPECT_TRUE(Approx(K1[p - 1], 1.0 / dt, 1e-12));
      // D continues the potential linearly across the upstream edge: a
      // linear potential is convected exactly up to the inflow column; only
      // the outflow edge, where the downstream point is the edge cell's,
      // departs from it.
      const bool outflowX = U.x() != 0.0 && (U.x() > 0 ? i == g.nx : i == 1);
      const bool outflowY = U.y() != 0.0 && (U.y() > 0 ? j == g.ny : j == 1);
      if (!outflowX && !outflowY) {
        EXPECT_TRUE(Approx(Dl[p - 1], linear(c.x(), c.y()) / dt + 0.7 * U.x() - 1.3 * U.y(), 1e-10))
            << "panel " << p;
      }
    }
    // fsDynInv inverts fsKinMat fsDx.
    const std::vector<double> v = sample([](double x, double y) { return std::sin(3 * x) + y; });
    const std::vector<double> back = solved(sys.fsDynInv, times(K, times(D, v)));
    for (int p = 1; p <= n; ++p) EXPECT_TRUE(Approx(back[p - 1], v[p - 1], 1e-9));
    if (U.x() == 0.0 && U.y() == 0.0)
      for (int q = 1; q <= n; ++q)
        for (int p = 1; p <= n; ++p) {
          EXPECT_DOUBLE_EQ(D(p, q), p == q ? 1.0 / dt : 0.0);
          EXPECT_DOUBLE_EQ(K(p, q), p == q ? 1.0 / dt : 0.0);
        }
    if (U.x() == 0.0 && U.y() == 0.0) {
      const std::vector<double> u = solved(sys.fsDynInv, v);
      for (int p = 1; p <= n; ++p) EXPECT_NEAR(u[p - 1], dt * dt * v[p - 1], 1e-15);
    }
  }
}

// Each case sets the free-surface fields, then gives the expected new
// potential of panel p (with the surface velocities the update left on it).
struct Case {
  const char* name;
  Vec3 stream;
  std::function<void(Body&)> set;
  std::function<double(const Body&, int)> expected;
  bool innerOnly;  // only where the non-linear terms are formed and filtered as inside
};

TEST_F(UpdateFsNl, TermsOfTheEquationOnKnownFields) {
  const double dt = 0.1, c = 0.7, a = 0.25, s0 = 0.4;
  auto each = [](Body& g, const std::function<void(Panel&)>& f) {
    for (int p = 1; p <= g.nPanels; ++p) f(g.panels(p));
  };
  auto sigmaOf = [](const Panel& q) { return 0.3 * std::sin(q.centre.x() + 2.0 * q.centre.y()); };
  auto linearOf = [](const Panel& q) { return 0.3 + 0.2 * q.centre.x() - 0.1 * q.centre.y(); };
  // s0 plus a wave of two panels along x (spacing 0.5 from x = -1).
  auto waveOf = [&](const Panel& q) {
    return s0 + a * (static_cast<int>(std::lround((q.centre.x() + 0.75) / 0.5)) % 2 == 0 ? 1.0 : -1.0);
  };
  const Case cases[] = {
      {"surface at rest stays at rest",
       {1.2, 0.7, 0.0},
       [](Body&) {},
       [](const Body&, int) { return 0.0; },
       false},
      {"uniform potential is steady in still water",
       {0.0, 0.0, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.mu = q.muOld1 = q.muOld2 = c; }); },
       [&](const Body&, int) { return c; },
       false},
      {"uniform potential drifting at a constant rate goes on drifting",
       {0.0, 0.0, 0.0},
       [&](Body& g) {
         each(g, [&](Panel& q) {
           q.muOld2 = c;
           q.mu = q.muOld1 = c + a;
         });
       },
       [&](const Body&, int) { return c + 2.0 * a; },
       false},
      {"gravity: phi_tt = g sigma",
       {0.0, 0.0, 0.0},
       [&](Body& g) {
         each(g, [&](Panel& q) {
           q.sigma = sigmaOf(q);
           q.vPertOld1 = q.vPertOld2 = {0.0, 0.0, -q.sigma};
         });
       },
       [&](const Body& g, int p) { return dt * dt * 9.81 * sigmaOf(g.panels(p)); },
       false},
      {"Bernoulli: the growth of the squared speed",
       {0.0, 0.0, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.sigma = linearOf(q); }); },
       [&](const Body& g, int p) {
         const double s = linearOf(g.panels(p));
         return dt * dt * (9.81 * s - s * s / dt);
       },
       true},
      {"the two-panel wave of the squared speed is filtered out, that of the source kept",
       {0.0, 0.0, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.sigma = waveOf(q); }); },
       [&](const Body& g, int p) {
         // sigma^2 = s0^2 + a^2 + 2 s0 a (-1)^i: only the mean is left.
         return dt * dt * (9.81 * waveOf(g.panels(p)) - (s0 * s0 + a * a) / dt);
       },
       true},
      {"potential rate times its second differences",
       {0.0, 0.0, 0.0},
       [&](Body& g) {
         each(g, [&](Panel& q) { q.mu = a * q.centre.x() * q.centre.x() - q.centre.y() * q.centre.y(); });
       },
       [&](const Body& g, int p) {
         // vPert stays as the update computed it from the old potential.
         const Panel& q = g.panels(p);
         const double mu = a * q.centre.x() * q.centre.x() - q.centre.y() * q.centre.y(), L = 2.0 * a - 2.0;
         return -dt * VECDOT(q.vPert, q.vPert) - dt * mu * L;
       },
       true},
      {"potential rate times the acceleration of the vertical velocity",
       {0.0, 0.0, 0.0},
       [&](Body& g) {
         each(g, [&](Panel& q) {
           q.mu = c;
           q.sigma = s0;
         });
       },
       [&](const Body&, int) { return 9.81 * s0 * dt * dt - s0 * s0 * dt - c * s0 / (9.81 * dt); },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Body& g = make_nl_grid(9, 8, -1.0, 3.5, 0.0, 4.0, k.stream);
    cfg.dt = dt;
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).etaFS = 0.01 * p;
    k.set(g);
    UPDATEFSNL(1, 1, g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) {
      // The non-linear terms are left out on the outline of the grid and
      // filtered, exactly for a cubic whose five-point stencil stays clear
      // of the outline.
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
      if (k.innerOnly && (i < 4 || i > g.nx - 3 || j < 4 || j > g.ny - 3)) continue;
      EXPECT_TRUE(Approx(g.panels(p).mu, k.expected(g, p), 1e-11, 1e-10)) << "panel " << p;
      EXPECT_EQ(g.panels(p).etaFS, 0.01 * p);
    }
  }
}

// The squared operator is kept while the stream stays, and built again from
// the new stream when it changes (a velocity ramp): built once at a stream
// at rest, it would lose the convection for the whole run.
TEST_F(UpdateFsNl, OperatorFollowsTheStreamItWasBuiltFrom) {
  Body& g = grid({1.2, 0.7, 0.0});
  // A first call after step fsStartStep still finds an operator to apply.
  UPDATEFSNL(3, 2, g.nPanels);
  ASSERT_TRUE(sys.fsDx.allocated());
  // The inflow corner: its three upstream points are its own value.
  EXPECT_DOUBLE_EQ(sys.fsKinMat.at(1, 1), 1.0 / cfg.dt - 0.25 * (1.2 / 0.5 + 0.7 / 0.5));
  UPDATEFSNL(1, 1, g.nPanels);
  const BandMatrix built = sys.fsDx;
  std::vector<double> probe(static_cast<std::size_t>(g.nPanels));
  for (int p = 1; p <= g.nPanels; ++p) probe[static_cast<std::size_t>(p - 1)] = std::sin(1.0 * p);
  const std::vector<double> inv = solved(sys.fsDynInv, probe);
  UPDATEFSNL(1, 2, g.nPanels);
  UPDATEFSNL(2, 1, g.nPanels);
  for (int q = 1; q <= g.nPanels; ++q)
    for (int p = 1; p <= g.nPanels; ++p) ASSERT_EQ(sys.fsDx.at(p, q), built.at(p, q));
  ASSERT_EQ(solved(sys.fsDynInv, probe), inv);
  // A new stream: the operator of a fresh build in that stream.
  cfg.vInf = {2.0, -0.3, 0.0};
  UPDATEFSNL(4, 1, g.nPanels);
  const BandMatrix moved = sys.fsDx;
  sys.fsDx = BandMatrix();
  UPDATEFSNL(1, 1, g.nPanels);
  for (int q = 1; q <= g.nPanels; ++q)
    for (int p = 1; p <= g.nPanels; ++p) ASSERT_EQ(moved.at(p, q), sys.fsDx.at(p, q));
  EXPECT_NE(moved.at(2, 1), built.at(2, 1));
}

// A time step long against the grid spacing (9.81 dt^2 pi / min(dx, dy) = G
// > 1): the later iterations of a step move the potential by the fraction
// 2 / (2 + G) of the way to the new iterate; the first one goes all the way.
TEST_F(UpdateFsNl, LaterIterationsAreRelaxedOnLongSteps) {
  for (const double dt : {0.1, 0.3}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    Body& g = grid({1.2, 0.7, 0.0});
    cfg.dt = dt;
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.sigma = 0.3 * std::sin(q.centre.x() + 2.0 * q.centre.y());
      q.muOld1 = 0.1 * q.centre.x();
    }
    UPDATEFSNL(1, 1, g.nPanels);
    std::vector<double> full(g.nPanels), start(g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) {
      full[p - 1] = g.panels(p).mu;
      start[p - 1] = g.panels(p).mu = 0.05 * g.panels(p).centre.y();
    }
    // The same state again at iteration 1 of the next step: no relaxation.
    UPDATEFSNL(2, 1, g.nPanels);
    std::vector<double> plain(g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) {
      plain[p - 1] = g.panels(p).mu;
      g.panels(p).mu = start[p - 1];
    }
    UPDATEFSNL(2, 2, g.nPanels);
    const double G = 9.81 * dt * dt * 3.141592653589793 / 0.5, omega = G > 1.0 ? 2.0 / (2.0 + G) : 1.0;
    EXPECT_EQ(omega == 1.0, dt == 0.1);
    for (int p = 1; p <= g.nPanels; ++p) {
      EXPECT_FALSE(full[p - 1] == start[p - 1]);
      EXPECT_TRUE(Approx(g.panels(p).mu, start[p - 1] + omega * (plain[p - 1] - start[p - 1]), 1e-12, 1e-10))
          << "panel " << p;
    }
  }
}

// At small wave slope the non-linear model is the linearised one (isFS 1,
// time order 1), damping layers included: three steps from rest under the
// same weak sources give the same potentials on every panel, those of the
// layers too, in a stream with both components. Regression: the layers
// added panels to the non-linear model's grid but no damping, so that it
// carried its waves undamped to the grid edges, where they grew.
TEST_F(UpdateFsNl, SmallSlopeLimitIsTheLinearisedModelWithItsDampingLayers) {
  Body& g = make_nl_grid(12, 9, -3.0, 3.0, -2.25, 2.25, {1.1, 0.3, 0.0});
  cfg.dt = 0.2;
  cfg.timeOrder = 1;
  cfg.upwindOrder = 3;
  cfg.isDamping = 1;
  const int nd[4] = {0, 3, 2, 2};
  for (int k = 0; k < 4; ++k) {
    cfg.nDamp[k] = nd[k];
    cfg.dampStrength[k] = k == 0 ? 0.0 : 3.0;
  }
  const std::vector<double> nu = fs::damping(g, fs::uniform_spacing(g));
  ASSERT_GT(nu[11 * 9 + 4], 1.0);  // last column, in the x-max layer
  // Sources of 1e-6: the non-linear terms are 1e-6 of the linear ones.
  auto sources = [&](int it) {
    for (int p = 1; p <= g.nPanels; ++p) {
      const Vec3& c = g.panels(p).centre;
      g.panels(p).sigma = 1e-6 * std::sin(1.3 * c.x() + 0.4 * it) * std::cos(0.8 * c.y());
    }
  };
  auto at_rest = [&] {
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.mu = q.muOld1 = q.muOld2 = q.muOld3 = q.etaFS = q.etaOld1 = q.etaOld2 = q.etaOld3 = 0.0;
      q.vPert = q.vPertOld1 = q.vPertOld2 = Vec3();
    }
  };
  // The histories as the main program shifts them at the end of a step.
  auto shift = [&] {
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.muOld2 = q.muOld1;
      q.muOld1 = q.mu;
      q.etaOld1 = q.etaFS;
      q.vPertOld2 = q.vPertOld1;
      q.vPertOld1 = q.vPert;
    }
  };
  std::vector<std::vector<double>> linear;
  at_rest();
  for (int it = 1; it <= 3; ++it) {
    sources(it);
    UPDATEFSNK(it, 1, g.nPanels);
    linear.push_back(values(&Panel::mu));
    shift();
  }
  at_rest();
  for (int it = 1; it <= 3; ++it) {
    SCOPED_TRACE("step " + std::to_string(it));
    sources(it);
    UPDATEFSNL(it, 1, g.nPanels);
    double scale = 0.0;
    for (double m : linear[it - 1]) scale = std::max(scale, std::fabs(m));
    ASSERT_GT(scale, 1e-8);
    for (int p = 1; p <= g.nPanels; ++p)
      EXPECT_NEAR(g.panels(p).mu, linear[it - 1][p - 1], 1e-5 * scale) << "panel " << p;
    shift();
  }
}

class ApplyFsOper : public test::StateTest {};

TEST_F(ApplyFsOper, BackwardTimeDerivativesOfAScaledIdentity) {
  cfg.dt = 0.2;
  const int n = 3;
  const double s = 2.5;
  BandMatrix A(n, 0, 0);
  for (int p = 1; p <= n; ++p) A(p, p) = s;
  const std::vector<double> x0 = {1.0, -2.0, 0.5}, q = {0.3, 0.1, -4.0}, v = {2.0, 0.0, 1.5};
  std::vector<double> x = x0;
  APPLYFSOPER(n, A, x, v);
  for (int k = 0; k < n; ++k) EXPECT_DOUBLE_EQ(x[k], s * x0[k] - v[k] / 0.2);
  x = x0;
  APPLYFSOPERSQ(n, A, x, q, v);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(x[k], s * s * x0[k] - 2.0 / 0.2 * s * q[k] + v[k] / 0.04, 1e-12);
}

}  // namespace
}  // namespace tarvik

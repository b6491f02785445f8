// Non-linear free-surface update: the frozen convective operator exact on
// cubics and upwind, its square and inverse, the steady and drifting uniform
// potentials, the gravity and Bernoulli terms of the equation, and the
// operator kept for the whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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
    auto cubic = [](double x, double y) { return 0.3 * x * x * x - x * y * y + 2.0 * y - 0.5 * x * x; };
    auto dcubic = [&](double x, double y) {
      return U.x() * (0.9 * x * x - y * y - x) + U.y() * (-2.0 * x * y + 2.0);
    };
    const std::vector<double> f = sample(cubic), Af = times(sys.fsDx, f);
    const std::vector<double> ones(n, 1.0), A1 = times(sys.fsDx, ones);
    const std::vector<double> fx = sample([](double x, double) { return x; }), Afx = times(sys.fsDx, fx);
    for (int p = 1; p <= n; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
      // Clamped rows: a uniform field is not convected.
      EXPECT_TRUE(Approx(A1[p - 1], 1.0 / dt, 1e-12));
      // Three upwind neighbours on both axes: exact on a cubic.
      const bool fullX = U.x() >= 0 ? i >= 4 : i <= g.nx - 3;
      const bool fullY = U.y() >= 0 ? j >= 4 : j <= g.ny - 3;
      const Vec3& c = g.panels(p).centre;
      if (fullX && fullY) {
        EXPECT_TRUE(Approx(Af[p - 1], cubic(c.x(), c.y()) / dt + dcubic(c.x(), c.y()), 1e-10));
      }
      // No x-convection on the inflow column.
      const bool inflow = U.x() >= 0 ? i == 1 : i == g.nx;
      if (inflow) {
        EXPECT_TRUE(Approx(Afx[p - 1], c.x() / dt, 1e-12));
      }
    }
    // fsDynInv inverts fsDx fsDx.
    const std::vector<double> v = sample([](double x, double y) { return std::sin(3 * x) + y; });
    const std::vector<double> back = times(sys.fsDynInv, times(sys.fsDx, times(sys.fsDx, v)));
    for (int p = 1; p <= n; ++p) EXPECT_TRUE(Approx(back[p - 1], v[p - 1], 1e-9));
    if (U.x() == 0.0 && U.y() == 0.0)
      for (int q = 1; q <= n; ++q)
        for (int p = 1; p <= n; ++p) {
          EXPECT_DOUBLE_EQ(sys.fsDx(p, q), p == q ? 1.0 / dt : 0.0);
          EXPECT_NEAR(sys.fsDynInv(p, q), p == q ? dt * dt : 0.0, 1e-15);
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
  bool innerOnly;  // only where the second differences are interior
};

TEST_F(UpdateFsNl, TermsOfTheEquationOnKnownFields) {
  const double dt = 0.1, c = 0.7, a = 0.25, s0 = 0.4;
  auto each = [](Body& g, const std::function<void(Panel&)>& f) {
    for (int p = 1; p <= g.nPanels; ++p) f(g.panels(p));
  };
  auto sigmaOf = [](const Panel& q) { return 0.3 * std::sin(q.centre.x() + 2.0 * q.centre.y()); };
  const Case cases[] = {
      {"surface at rest stays at rest",
       {1.2, 0.7, 0.0},
       [](Body&) {},
       [](const Body&, int) { return 0.0; },
       false},
      {"uniform potential is steady under an oblique stream",
       {1.2, -0.7, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.mu = q.muOld1 = q.muOld2 = c; }); },
       [&](const Body&, int) { return c; },
       false},
      {"uniform potential drifting at a constant rate goes on drifting",
       {-0.9, 0.5, 0.0},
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
       [&](Body& g) { each(g, [&](Panel& q) { q.sigma = sigmaOf(q); }); },
       [&](const Body& g, int p) {
         const double s = sigmaOf(g.panels(p));
         return dt * dt * (9.81 * s - s * s / dt);
       },
       false},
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
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Body& g = grid(k.stream);
    cfg.dt = dt;
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).etaFS = 0.01 * p;
    k.set(g);
    UPDATEFSNL(1, 1, g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) {
      if (k.innerOnly && !inner(g, p, 1)) continue;
      if (k.innerOnly && ((p - 1) / g.ny + 1 == g.nx || (p - 1) % g.ny + 1 == g.ny)) continue;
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
  EXPECT_DOUBLE_EQ(sys.fsDx(1, 1), 1.0 / cfg.dt);
  UPDATEFSNL(1, 1, g.nPanels);
  const DArray built = sys.fsDx, inv = sys.fsDynInv;
  UPDATEFSNL(1, 2, g.nPanels);
  UPDATEFSNL(2, 1, g.nPanels);
  for (int q = 1; q <= g.nPanels; ++q)
    for (int p = 1; p <= g.nPanels; ++p) {
      ASSERT_EQ(sys.fsDx(p, q), built(p, q));
      ASSERT_EQ(sys.fsDynInv(p, q), inv(p, q));
    }
  // A new stream: the operator of a fresh build in that stream.
  cfg.vInf = {2.0, -0.3, 0.0};
  UPDATEFSNL(4, 1, g.nPanels);
  const DArray moved = sys.fsDx;
  sys.fsDx = DArray();
  UPDATEFSNL(1, 1, g.nPanels);
  for (int q = 1; q <= g.nPanels; ++q)
    for (int p = 1; p <= g.nPanels; ++p) ASSERT_EQ(moved(p, q), sys.fsDx(p, q));
  EXPECT_NE(moved(2, 1), built(2, 1));
}

class ApplyFsOper : public test::StateTest {};

TEST_F(ApplyFsOper, BackwardTimeDerivativesOfAScaledIdentity) {
  cfg.dt = 0.2;
  const int n = 3;
  const double s = 2.5;
  DArray A(n, n);
  A.fill(0.0);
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

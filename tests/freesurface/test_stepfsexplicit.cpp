// Explicit non-linear free-surface step: a raised surface in a stream (the
// zero ghost elevation upstream of the inflow column) and a potential growing
// along x over a source (the free-stream and quadratic terms, the zero ghost
// potential beyond the last row).
#include <gtest/gtest.h>

#include <cmath>

#include "freesurface/stepfsexplicit.hpp"
#include "nlfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class StepFsExplicit : public test::NlTest {
 protected:
  // 5 x 4 grid, spacing 0.5 along x and 0.75 along y.
  Body& grid(Vec3 stream) { return make_nl_grid(5, 4, -1.0, 1.5, 0.0, 3.0, stream); }
};

TEST_F(StepFsExplicit, RaisedSurfaceInAStream) {
  const double U = 1.2, c = 0.03, dx = 0.5;
  Body& g = grid({U, 0.0, 0.0});
  for (int p = 1; p <= g.nPanels; ++p) {
    g.panels(p).etaOld1 = c;
    g.panels(p).vTotal = {U, 0.0, 0.0};
  }
  UPDATEFSNL6();
  const double dt = cfg.dt;
  for (int p = 1; p <= g.nPanels; ++p) {
    const int i = (p - 1) / g.ny + 1;
    EXPECT_TRUE(Approx(g.panels(p).etaFS, i == 1 ? c - dt * U * c / dx : c, 1e-15, 1e-13)) << "panel " << p;
    EXPECT_TRUE(Approx(g.panels(p).mu, -dt * 9.81 * c, 1e-15, 1e-13)) << "panel " << p;
  }
}

TEST_F(StepFsExplicit, PotentialGrowingAlongXOverASource) {
  const Vec3 U{1.2, 0.4, 0.3};
  const double k = 0.7, s0 = 0.25, dx = 0.5, dy = 0.75;
  Body& g = grid(U);
  for (int p = 1; p <= g.nPanels; ++p) {
    Panel& q = g.panels(p);
    q.muOld1 = k * q.centre.x();
    q.sigmaOld1 = s0;
    q.vTotal = {U.x(), 0.0, -s0};  // a zero y component takes the forward difference
  }
  UPDATEFSNL6();
  const double dt = cfg.dt;
  for (int p = 1; p <= g.nPanels; ++p) {
    const Panel& q = g.panels(p);
    const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
    const double x = q.centre.x();
    const double Px = i == 1 ? k * x / dx : k, Py = j == g.ny ? -k * x / dy : 0.0;
    const double expected =
        k * x - dt * (U.x() * Px + U.y() * Py - U.z() * s0 + 0.5 * (Px * Px + Py * Py + s0 * s0));
    EXPECT_TRUE(Approx(q.mu, expected, 1e-14, 1e-12)) << "panel " << p;
    EXPECT_TRUE(Approx(q.etaFS, -dt * s0, 1e-15, 1e-13)) << "panel " << p;
  }
}

}  // namespace
}  // namespace tarvik

// Potential and elevation of the folded model: the folded condition and the
// dynamic condition hold with the set-up operators, the steady form ignores
// the histories, and zero sources at rest give a flat surface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "freesurface/compfsoper.hpp"
#include "freesurface/updatefspot.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class UpdateFsPot : public test::FsTest {
 protected:
  Body& folded(bool steady) {
    Body& g = make_grid(5, 4, 0.0, 2.0, -1.0, 1.0);
    cfg.isFS = 5;
    cfg.isSteady = steady;
    cfg.vInf = {1.2, 0.4, 0.0};
    const int n = g.nPanels;
    g.influMu.allocate(n, n);
    for (int p = 1; p <= n; ++p) g.influMu(p, p) = -0.5;
    if (steady) {
      // Keep the steady operator regular: fsDx as built for an unsteady run.
      cfg.isSteady = false;
      COMPFSOPER(n, n, 0);
      cfg.isSteady = true;
    } else {
      COMPFSOPER(n, n, 0);
    }
    set_field(&Panel::sigma, sample([](double x, double y) { return 0.1 * std::sin(x) * y; }));
    set_field(&Panel::muOld1, sample([](double x, double y) { return 0.3 * x - y; }));
    set_field(&Panel::muOld2, sample([](double x, double y) { return x * y; }));
    return g;
  }
};

TEST_F(UpdateFsPot, FoldedAndDynamicConditionsHold) {
  Body& g = folded(false);
  UPDATEFSPOT();
  const double dt = cfg.dt;
  const std::vector<double> phi = values(&Panel::mu), eta = values(&Panel::etaFS);
  const std::vector<double> p1 = values(&Panel::muOld1), p2 = values(&Panel::muOld2);
  const std::vector<double> Dphi = times(sys.fsDx, phi), DDphi = times(sys.fsDx, Dphi),
                            Dp1 = times(sys.fsDx, p1);
  for (int p = 1; p <= g.nPanels; ++p) {
    const double rhs = 9.81 * g.panels(p).sigma + (2.0 / dt) * Dp1[p - 1] - p2[p - 1] / (dt * dt);
    EXPECT_TRUE(Approx(DDphi[p - 1], rhs, 1e-9, 1e-9)) << "panel " << p;
    EXPECT_TRUE(Approx(9.81 * eta[p - 1], -Dphi[p - 1] + p1[p - 1] / dt, 1e-10, 1e-10)) << "panel " << p;
  }
  // Repeating the update within the iteration changes nothing.
  UPDATEFSPOT();
  EXPECT_EQ(values(&Panel::mu), phi);
  EXPECT_EQ(values(&Panel::etaFS), eta);
}

TEST_F(UpdateFsPot, SteadyFormIgnoresTheHistories) {
  Body& g = folded(true);
  UPDATEFSPOT();
  const std::vector<double> phi = values(&Panel::mu), eta = values(&Panel::etaFS);
  set_field(&Panel::muOld1, std::vector<double>(g.nPanels, 7.0));
  set_field(&Panel::muOld2, std::vector<double>(g.nPanels, -7.0));
  UPDATEFSPOT();
  EXPECT_EQ(values(&Panel::mu), phi);
  EXPECT_EQ(values(&Panel::etaFS), eta);
  const std::vector<double> Dphi = times(sys.fsDx, phi);
  for (int p = 1; p <= g.nPanels; ++p) EXPECT_TRUE(Approx(eta[p - 1], -Dphi[p - 1] / 9.81, 1e-12, 1e-10));
}

TEST_F(UpdateFsPot, ZeroSourcesAtRestGiveAFlatSurface) {
  Body& g = folded(false);
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).sigma = g.panels(p).muOld1 = g.panels(p).muOld2 = 0.0;
  UPDATEFSPOT();
  for (int p = 1; p <= g.nPanels; ++p) {
    EXPECT_EQ(g.panels(p).mu, 0.0);
    EXPECT_EQ(g.panels(p).etaFS, 0.0);
  }
}

}  // namespace
}  // namespace tarvik

// Potential of known wake doublets at the collocation points: the solid
// angle of a closed doublet sheet, and the wake terms of a body, of a free
// surface and of the double-body problem against the influence matrix times
// the doublets, on 1 and 4 threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernfixtures.hpp"
#include "panels/clustertree.hpp"
#include "panels/influmatwake.hpp"
#include "panels/influq.hpp"
#include "panels/wakepotential.hpp"
#include "run/blasthreads.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// A closed surface of unit doublets, normals outwards, induces -1 inside
// and 0 outside (its solid angle over 4 pi); no panel at all induces 0.
TEST(WakePotential, ClosedDoubletSheetGivesMinusOneInsideZeroOutside) {
  const std::vector<Panel> cube = test::cube_panels(8);
  std::vector<FarColumn> cols(cube.begin(), cube.end());
  const std::vector<double> mu(cols.size(), 1.0);
  Body targets;
  const Vec3 points[] = {{0.5, 0.5, 0.5}, {0.3, 0.6, 0.2}, {2.0, 0.5, 0.5}, {-1.0, -1.0, 3.0}};
  const double expect[] = {-1.0, -1.0, 0.0, 0.0};
  std::vector<Panel> at(4);
  for (int k = 0; k < 4; ++k) at[k].centre = points[k];
  test::set_panels(targets, at);
  const TargetPoints t(targets);
  double phi[4];
  wake_potential(t, cols, mu, phi);
  // The far-field expansion of the panels leaves about 1e-5 (the kernel's own
  // accuracy at its switch).
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Approx(phi[k], expect[k], 1e-4)) << k << ": " << phi[k];
  wake_potential(t, {}, {}, phi);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(phi[k], 0.0);
}

// A sphere of 1,152 panels with a wake of 40 rows of 10 strips trailing
// from its back, a free-surface grid above both, and the wake's mirror
// above the grid for the double-body problem.
class WakeTerms : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    cfg.nBodies = 1;
    sys.bodies.allocate(2);
    sys.dbBodies.allocate(1);
    state.firstImage = state.lastImage = 3;
    Body& b = sys.bodies(1);
    test::set_mesh(b, sphere_mesh(1.0, 48, 24));
    give_wake(b, -0.2);
    give_wake(sys.dbBodies(1), 2.6);
    sys.imageWakePanel.allocate(1, b.nWakePanels);
    for (int l = 1; l <= b.nWakePanels; ++l) sys.imageWakePanel(1, l) = b.nWakePanels + 1 - l;
    std::vector<Panel> grid;
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 30; ++j) {
        const double x = -2.0 + 0.2 * i, y = -2.0 + 0.2 * j;
        grid.push_back(
            test::make_panel({x, y, 1.2}, {x + 0.2, y, 1.2}, {x + 0.2, y + 0.2, 1.2}, {x, y + 0.2, 1.2}));
      }
    test::set_panels(sys.bodies(2), grid);
  }
  static void give_wake(Body& b, double z0) {
    b.isLifting = 1;
    b.nSpan = 10;
    b.nWakeRows = 40;
    b.nWakePanels = 400;
    b.wakePanels = test::wake_sheet(40, 10, 1.02, z0, 0.2);
    b.isBox.allocate(400);
    b.lengthRef = 2.0;
  }
  // The older rows' term at P as the influence matrix gives it: the
  // coefficients of each wake panel and of its mirror, times its doublet.
  static double matrix_times_doublets(const Vec3& P, bool doubleBody) {
    const Body& b = sys.bodies(1);
    double phi = 0.0;
    for (int l = b.nSpan + 1; l <= b.nWakePanels; ++l) {
      const Panel& w = b.wakePanels(l);
      double c = INFLUCOEFF(P[0], P[1], P[2], w, 0, 1).dblCoeff;
      if (doubleBody) {
        const Panel& m = sys.dbBodies(1).wakePanels(sys.imageWakePanel(1, l));
        c += INFLUCOEFF(P[0], P[1], P[2], m, 0, 1).dblCoeff;
      }
      phi += c * (doubleBody ? w.muDB : w.mu);
    }
    return phi;
  }
};

TEST_F(WakeTerms, OlderRowsPotentialIsTheMatrixTimesTheDoubletsOnAnyThreadCount) {
  const struct {
    const char* name;
    int surface;
    bool doubleBody;
  } rows[] = {{"body", 1, false}, {"free surface", 2, false}, {"double body", 1, true}};
  const int saved = omp_get_max_threads();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Body& t = sys.bodies(r.surface);
    ASSERT_GE(static_cast<double>(t.nPanels) * 390, 2.0 * kPairsPerThread);  // a team runs the loops
    DArray phi[2];
    for (int k = 0; k < 2; ++k) {
      const int threads = k == 0 ? 1 : 4;
      omp_set_num_threads(threads);
      cfg.nCores = threads;
      if (r.doubleBody)
        INFLUMATWAKEDB(1, r.surface);
      else
        INFLUMATWAKE(1, r.surface);
      phi[k] = r.doubleBody ? t.phiWakeDB : t.phiWake;
    }
    omp_set_num_threads(saved);
    ASSERT_EQ(phi[0].size(), t.nPanels);
    EXPECT_EQ(std::memcmp(phi[0].data(), phi[1].data(), sizeof(double) * phi[0].size()), 0);
    std::vector<double> ref(t.nPanels);
    for (int i = 1; i <= t.nPanels; ++i) ref[i - 1] = matrix_times_doublets(t.panels(i).centre, r.doubleBody);
    const double scale = *std::max_element(ref.begin(), ref.end(),
                                           [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_GT(std::fabs(scale), 1e-3);
    for (int i = 1; i <= t.nPanels; ++i)
      ASSERT_TRUE(Approx(phi[0](i), ref[i - 1], 1e-14 * std::fabs(scale), 1e-12)) << "panel " << i;
  }
}

// A wake long enough for the cluster tree (10,000 panels behind the sphere):
// at the sphere's collocation points its error against the direct sum stays
// well below the error that the direct sum's own far field (the point
// doublets beyond seven radii) makes against the exact edge formulas, and
// it gives the same bits on 1 and 4 threads.
TEST_F(WakeTerms, LongWakeSumsByTheClusterTreeBelowTheFarFieldError) {
  const Array<Panel> w = test::wake_sheet(1000, 10, 1.02, -0.2, 0.1);
  std::vector<FarColumn> cols;
  std::vector<double> mu;
  for (int l = 1; l <= w.size(); ++l) {
    cols.emplace_back(w(l));
    mu.push_back(w(l).mu);
  }
  ASSERT_GE(cols.size(), kPotentialMinSources);
  const Body& b = sys.bodies(1);
  const TargetPoints t(b);
  const int saved = omp_get_max_threads();
  std::vector<double> phi[2];
  for (int k = 0; k < 2; ++k) {
    omp_set_num_threads(k == 0 ? 1 : 4);
    cfg.nCores = k == 0 ? 1 : 4;
    phi[k].resize(b.nPanels);
    wake_potential(t, cols, mu, phi[k].data());
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(phi[0].data(), phi[1].data(), sizeof(double) * phi[0].size()), 0);
  double treeE = 0.0, switchE = 0.0, s = 0.0;
  for (int i = 1; i <= b.nPanels; ++i) {
    const Vec3& P = b.panels(i).centre;
    double direct = 0.0, exact = 0.0;
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const Panel& q = w(static_cast<int>(c) + 1);
      direct += mu[c] * INFLUCOEFF(P[0], P[1], P[2], q, 0, 1).dblCoeff;
      exact += mu[c] * influcoeff_near(P[0], P[1], P[2], q, VECDOT(P - q.centre, q.normal), 0, 1).dblCoeff;
    }
    treeE += (phi[0][i - 1] - direct) * (phi[0][i - 1] - direct);
    switchE += (direct - exact) * (direct - exact);
    s += exact * exact;
  }
  EXPECT_GT(s, 0.0);
  EXPECT_GT(switchE, 0.0);
  EXPECT_LT(std::sqrt(treeE / switchE), 0.2)
      << "tree " << std::sqrt(treeE / s) << ", far field " << std::sqrt(switchE / s);
}

}  // namespace
}  // namespace tarvik

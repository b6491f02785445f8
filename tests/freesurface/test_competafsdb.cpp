// Elevation on the double-body output grid: the linearised dynamic condition
// on the induced velocity, the free stream alone far from every singularity,
// and the same bits for any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include "freesurface/competafsdb.hpp"
#include "fsfixture.hpp"
#include "panels/compindvel.hpp"

namespace tarvik {
namespace {

using test::Approx;

class CompEtaFsDb : public test::FsTest {
 protected:
  // One source panel of strength sigma below the output grid.
  Body grid_over_source(double sigma) {
    cfg.nBodies = 1;
    cfg.isDB = 1;
    cfg.isDBFS = 1;
    cfg.vInf = {2.0, 0.5, 0.0};
    // Body 1 and its (empty) image slot, as the layout with image bodies has it.
    sys.bodies.allocate(2);
    state.firstImage = state.lastImage = 2;
    Body& b = sys.bodies(1);
    b.nPanels = 1;
    b.panels.allocate(1);
    Panel& p = b.panels(1);
    p.corner(1) = {-0.1, -0.1, -1.0};
    p.corner(2) = {-0.1, 0.1, -1.0};
    p.corner(3) = {0.1, 0.1, -1.0};
    p.corner(4) = {0.1, -0.1, -1.0};
    COMPPANELPROP(1, b.panels);
    p.sigma = sigma;
    Body grid;
    const double bounds[4] = {-2.0, 2.0, -1.5, 1.5};
    const int n[2] = {8, 6};
    BUILDFSMESHDB(bounds, n, 0.0, 0, grid);
    COMPPANELPROP(grid.nPanels, grid.panels);
    return grid;
  }
};

TEST_F(CompEtaFsDb, LinearisedBernoulliOnTheInducedVelocity) {
  Body grid = grid_over_source(1.0);
  COMPETAFSDB(grid);
  const Vec3 U = cfg.vInf;
  bool upstreamRises = false;
  for (int k = 1; k <= grid.nPanels; ++k) {
    const Panel& p = grid.panels(k);
    Vec3 v;
    COMPINDVEL3(p.centre.x(), p.centre.y(), p.centre.z(), 1, 1, v);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.vTotal[i], v[i] + U[i]);
    EXPECT_TRUE(Approx(p.etaFS, -VECDOT(v, U) / 9.81, 1e-15, 1e-14));
    // A source slows the stream ahead of it: the surface rises there.
    if (p.centre.x() < -0.5 && std::fabs(p.centre.y()) < 0.5) upstreamRises = p.etaFS > 0.0;
  }
  EXPECT_TRUE(upstreamRises);
}

TEST_F(CompEtaFsDb, FreeStreamAloneWithoutSingularities) {
  Body grid = grid_over_source(0.0);
  COMPETAFSDB(grid);
  for (int k = 1; k <= grid.nPanels; ++k) {
    EXPECT_EQ(grid.panels(k).vTotal, cfg.vInf);
    EXPECT_EQ(grid.panels(k).etaFS, 0.0);
  }
}

TEST_F(CompEtaFsDb, SameBitsForAnyThreadCount) {
  Body one = grid_over_source(0.7), four = one;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  COMPETAFSDB(one);
  omp_set_num_threads(4);
  COMPETAFSDB(four);
  omp_set_num_threads(saved);
  for (int k = 1; k <= one.nPanels; ++k) {
    EXPECT_EQ(one.panels(k).etaFS, four.panels(k).etaFS);
    EXPECT_EQ(one.panels(k).vTotal, four.panels(k).vTotal);
  }
}

}  // namespace
}  // namespace tarvik

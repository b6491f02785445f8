// CFL number of the free-surface panels: the one-dimensional Courant number,
// the diagonal stream, a grid whose x decreases, and a panel at rest.
#include <gtest/gtest.h>

#include "freesurface/compcfl.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

class CompCfl : public test::FsTest {};

struct CflCase {
  const char* name;
  Vec3 v;
  double cfl;  // panels 0.5 x 0.25, dt 0.1
};

TEST_F(CompCfl, KnownCourantNumbers) {
  Body& g = make_grid(2, 2, 0.0, 1.0, 0.0, 0.5);
  const CflCase cases[] = {
      {"along x", {2.0, 0.0, 0.0}, 0.1 * 2.0 / 0.5},
      {"against x", {-3.0, 0.0, 0.0}, 0.1 * 3.0 / 0.5},
      {"along y", {0.0, 1.0, 0.0}, 0.1 * 1.0 / 0.25},
      {"diagonal", {1.0, 1.0, 0.0}, 0.1 * 2.0 / (0.5 + 0.25)},
      {"vertical part in the numerator only", {1.0, 0.0, 1.0}, 0.1 * 2.0 / 0.5},
      {"at rest", {0.0, 0.0, 0.0}, 0.0},
      {"vertical only", {0.0, 0.0, 2.0}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vTotal = c.v;
    COMPCFL();
    for (int p = 1; p <= g.nPanels; ++p) EXPECT_TRUE(test::Approx(g.panels(p).CFL, c.cfl, 1e-14, 1e-14));
  }
}

TEST_F(CompCfl, SquarePanelsOnGridOfDecreasingX) {
  cfg.nBodies = 0;
  cfg.dt = 0.2;
  sys.bodies.allocate(1);
  const double b[4] = {0.0, 1.0, 0.0, 1.0};
  const int n[2] = {4, 4};
  BUILDFSMESH2(b, n, 0.0, 0);
  Body& g = sys.bodies(1);
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vTotal = {3.0, -3.0, 0.0};
  COMPCFL();
  // dt v / h on a square panel of side h = 0.25.
  for (int p = 1; p <= g.nPanels; ++p) EXPECT_TRUE(test::Approx(g.panels(p).CFL, 0.2 * 3.0 / 0.25, 1e-13));
}

}  // namespace
}  // namespace tarvik

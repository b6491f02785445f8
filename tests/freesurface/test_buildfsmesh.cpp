// Free-surface grids: numbering and corners, exact far edges, shared corners,
// normals and neighbours once the geometry is computed, the output grid with
// x decreasing, and the distribution codes.
#include <gtest/gtest.h>

#include "freesurface/buildfsmesh.hpp"
#include "fsfixture.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/findneighbours.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

// The tests build grids through make_grid, which also runs COMPPANELPROP, or by calling the
// builders directly with bounds {xmin, xmax, ymin, ymax} and counts {nx, ny}. Expected values
// follow from the numbering p = i ny + j + 1, with the row j running fastest.
class BuildFsMesh : public test::FsTest {};

// Expected corners of one panel; c[k - 1] holds corner k, since corners count from 1.
struct CornerCase {
  const char* name;
  int panel;
  Vec3 c[4];
};

// Cells are unit squares, so corners are whole numbers and compare exactly. Column 1, row 1 is
// panel 1 * 2 + 1 + 1 = 4; nodes are shared, (3 + 1)(2 + 1) = 12.
TEST_F(BuildFsMesh, NumberingAndCornersOfThreeByTwoGrid) {
  Body& g = make_grid(3, 2, 0.0, 3.0, 0.0, 2.0, -1.0);
  EXPECT_EQ(g.nx, 3);
  EXPECT_EQ(g.ny, 2);
  EXPECT_EQ(g.nPanels, 6);
  EXPECT_EQ(g.nNodes, 12);
  const CornerCase cases[] = {
      {"column 0 row 0", 1, {{0, 0, -1}, {0, 1, -1}, {1, 1, -1}, {1, 0, -1}}},
      {"column 0 row 1", 2, {{0, 1, -1}, {0, 2, -1}, {1, 2, -1}, {1, 1, -1}}},
      {"column 1 row 1", 4, {{1, 1, -1}, {1, 2, -1}, {2, 2, -1}, {2, 1, -1}}},
      {"column 2 row 1", 6, {{2, 1, -1}, {2, 2, -1}, {3, 2, -1}, {3, 1, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(g.panels(c.panel).corner(k), c.c[k - 1]) << "corner " << k;
  }
}

TEST_F(BuildFsMesh, FarEdgesExactAndSharedCornersBitIdentical) {
  // Spacings 0.3/7 and 0.7/3 are not representable.
  Body& g = make_grid(7, 3, -0.1, 0.2, 0.1, 0.8, 0.25);
  const int nx = 7, ny = 3;
  for (int j = 0; j < ny; ++j) {
    // The last column holds panels 19 to 21; its corners 3 and 4 lie on xmax.
    const Panel& last = g.panels((nx - 1) * ny + j + 1);
    EXPECT_EQ(last.corner(3).x(), 0.2);
    EXPECT_EQ(last.corner(4).x(), 0.2);
  }
  for (int i = 0; i < nx; ++i) {
    const Panel& top = g.panels(i * ny + ny);
    EXPECT_EQ(top.corner(2).y(), 0.8);
    EXPECT_EQ(top.corner(3).y(), 0.8);
    EXPECT_EQ(g.panels(i * ny + 1).corner(1).y(), 0.1);
  }
  for (int p = 1; p <= g.nPanels; ++p) {
    const Panel& a = g.panels(p);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.corner(k).z(), 0.25);
    // Panel p + ny is the same row one column on; panels 19 to 21 have none.
    if (p + ny <= g.nPanels) {
      EXPECT_EQ(a.corner(3), g.panels(p + ny).corner(2));
      EXPECT_EQ(a.corner(4), g.panels(p + ny).corner(1));
    }
    // The top row is skipped because p + 1 there starts the next column: panel 3 is followed by
    // panel 4 at ymin.
    if ((p - 1) % ny != ny - 1) {
      EXPECT_EQ(a.corner(2), g.panels(p + 1).corner(1));
      EXPECT_EQ(a.corner(3), g.panels(p + 1).corner(4));
    }
  }
}

// Sides 1 to 4 face lower x, higher y, higher x and lower y, and 0 marks an edge. Panel 5 (i = 1,
// j = 1) thus has neighbours 2, 6, 8 and 4. The default bounds give unit panels, hence centres at
// i + 0.5.
TEST_F(BuildFsMesh, NormalsDownAndNeighboursAlongTheGridLines) {
  Body& g = make_grid(4, 3);
  FINDNEIGHBOURS(g.nPanels, g.panels);
  const int nx = 4, ny = 3;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const int p = i * ny + j + 1;
      const Panel& q = g.panels(p);
      EXPECT_TRUE(test::Approx(q.normal.z(), -1.0, 1e-14));
      EXPECT_EQ(q.neighbour(1), i > 0 ? p - ny : 0);
      EXPECT_EQ(q.neighbour(2), j < ny - 1 ? p + 1 : 0);
      EXPECT_EQ(q.neighbour(3), i < nx - 1 ? p + ny : 0);
      EXPECT_EQ(q.neighbour(4), j > 0 ? p - 1 : 0);
      EXPECT_TRUE(test::Approx(q.centre.x(), i + 0.5, 1e-14));
      EXPECT_TRUE(test::Approx(q.centre.y(), j + 0.5, 1e-14));
    }
  }
}

// With one panel the first column and row are also the last, so the exact far bound must hold
// there too.
TEST_F(BuildFsMesh, SingleColumnAndSingleRowEndOnTheBounds) {
  Body& g = make_grid(1, 1, 0.0, 0.3, 0.0, 0.7);
  EXPECT_EQ(g.panels(1).corner(3), Vec3(0.3, 0.7, 0.0));
  EXPECT_EQ(g.panels(1).corner(4), Vec3(0.3, 0.0, 0.0));
}

// This builder fills the caller's Body instead of a slot of sys.bodies. Corners 1 and 2 take the
// larger x of each panel.
TEST_F(BuildFsMesh, OutputGridRunsFromXmax) {
  Body grid;
  const double b[4] = {0.0, 2.0, 0.0, 1.0};
  const int n[2] = {2, 1};
  BUILDFSMESHDB(b, n, 0.5, 0, grid);
  EXPECT_EQ(grid.nPanels, 2);
  EXPECT_EQ(grid.nNodes, 6);
  const Vec3 want[2][4] = {{{2, 0, .5}, {2, 1, .5}, {1, 1, .5}, {1, 0, .5}},
                           {{1, 0, .5}, {1, 1, .5}, {0, 1, .5}, {0, 0, .5}}};
  for (int p = 1; p <= 2; ++p)
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(grid.panels(p).corner(k), want[p - 1][k - 1]);
  // Opposite rotational sense to the free-surface grid: the normals point up.
  COMPPANELPROP(grid.nPanels, grid.panels);
  EXPECT_TRUE(test::Approx(grid.panels(1).normal.z(), 1.0, 1e-14));

  // Here the far edge in x is xmin: the last column, panels 19 to 21, must end exactly on -0.1.
  const double odd[4] = {-0.1, 0.2, 0.1, 0.8};
  const int m[2] = {7, 3};
  Body g2;
  BUILDFSMESHDB(odd, m, 0.0, 0, g2);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(g2.panels(6 * 3 + j + 1).corner(3).x(), -0.1);
    EXPECT_EQ(g2.panels(j + 1).corner(1).x(), 0.2);
  }
  EXPECT_EQ(g2.panels(3).corner(2).y(), 0.8);
}

// Code 0 builds a grid, as in the tests above. Code 1 stops the run in both builders, while 2 in
// BUILDFSMESH and 3 in BUILDFSMESHDB return with no panels allocated.
TEST_F(BuildFsMesh, DistributionCodes) {
  cfg.nBodies = 1;
  // The free surface takes slot nBodies + 1 = 2.
  sys.bodies.allocate(2);
  const double b[4] = {0.0, 1.0, 0.0, 1.0};
  const int n[2] = {2, 2};
  const auto dir = test::scratch_dir();
  // The stop leaves its status.dat here, read back below.
  paths.workDir = dir.string() + "/";
  EXPECT_THROW(BUILDFSMESH(b, n, 0.0, 1), RunStop);
  EXPECT_NE(screen().find("Attention taille variable FS pas implementee !!!!!!!!!"), std::string::npos);
  EXPECT_FALSE(sys.bodies(2).panels.allocated());
  EXPECT_EQ(test::read_file(dir / "status.dat").substr(0, 2), "10");

  BUILDFSMESH(b, n, 0.0, 2);
  EXPECT_FALSE(sys.bodies(2).panels.allocated());
  EXPECT_EQ(sys.bodies(2).nPanels, 0);
  Body grid;
  EXPECT_THROW(BUILDFSMESHDB(b, n, 0.0, 1, grid), RunStop);
  BUILDFSMESHDB(b, n, 0.0, 3, grid);
  EXPECT_FALSE(grid.panels.allocated());
}

}  // namespace
}  // namespace tarvik

// Panel properties against hand-worked plane and warped quadrilaterals.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/comppanelprop.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// One row pairs four corners with the properties worked out by hand for them. The table test
// copies each row's corners into a fresh panel, runs COMPPANELPROP on it and compares the fields,
// while later tests borrow single rows for symmetry and for the panel count. The radius is the
// distance from the centre to the farthest corner.
struct PropCase {
  const char* name;
  Vec3 c[4];
  Vec3 normal;
  Vec3 centre;
  double area, radius, warp, perimeter;
};

// Must stay above kCases, whose initialisers read it: within one source file such constants are
// initialised in order of definition.
const double r2 = std::sqrt(2.0);

// Corner order sets the sign of the normal: counter-clockwise seen from its tip, so the reversed
// trapezoid gives -z. The centre is the area centroid, not the corner average: the first triangle
// gives (1, 1, 0), where averaging its four corners would give (0.75, 1, 0). Later tests pick rows
// 0 and 2 by position, so new rows belong at the end.
const PropCase kCases[] = {
    {"rectangle 2x1",
     {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}},
     {0, 0, 1},
     {1, 0.5, 0},
     2.0,
     std::sqrt(1.25),
     0.0,
     6.0},
    {"rectangle in the plane x=0",
     {{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {0, 0, 1}},
     {1, 0, 0},
     {0, 1, 0.5},
     2.0,
     std::sqrt(1.25),
     0.0,
     6.0},
    {"trapezoid",
     {{0, 0, 0}, {4, 0, 0}, {3, 2, 0}, {1, 2, 0}},
     {0, 0, 1},
     {2, 8.0 / 9.0, 0},
     6.0,
     std::sqrt(388.0) / 9.0,
     0.0,
     6.0 + 2.0 * std::sqrt(5.0)},
    {"trapezoid, corners reversed",
     {{1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {0, 0, 0}},
     {0, 0, -1},
     {2, 8.0 / 9.0, 0},
     6.0,
     std::sqrt(388.0) / 9.0,
     0.0,
     6.0 + 2.0 * std::sqrt(5.0)},
    {"general quadrilateral",
     {{0, 0, 0}, {5, 1, 0}, {4, 4, 0}, {-1, 3, 0}},
     {0, 0, 1},
     {2, 2, 0},
     16.0,
     std::sqrt(10.0),
     0.0,
     2.0 * std::sqrt(26.0) + 2.0 * std::sqrt(10.0)},
    {"unit square, corners 2 and 4 lifted 0.1",
     {{0, 0, 0}, {1, 0, 0.1}, {1, 1, 0}, {0, 1, 0.1}},
     {0, 0, 1},
     {0.5, 0.5, 0.05},
     1.0,
     std::sqrt(0.5025),
     0.05 / r2,
     4.0 * std::sqrt(1.01)},
    {"triangle, corners 3 and 4 equal",
     {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 3, 0}},
     {0, 0, 1},
     {1, 1, 0},
     4.5,
     std::sqrt(5.0),
     0.0,
     6.0 + 3.0 * r2},
    {"triangle, corners 1 and 2 equal",
     {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {0, 3, 0}},
     {0, 0, 1},
     {1, 1, 0},
     4.5,
     std::sqrt(5.0),
     0.0,
     6.0 + 3.0 * r2},
};

Array<Panel> one_panel(const Vec3 (&c)[4]) {
  Array<Panel> panels(1);
  // Panels and corners count from 1, the plain array from 0.
  for (int k = 1; k <= 4; ++k) panels(1).corner(k) = c[k - 1];
  return panels;
}

void expect_vec(const Vec3& a, const Vec3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Approx(a[i], b[i], tol)) << "component " << i;
}

TEST(CompPanelProp, HandWorkedQuadrilaterals) {
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Array<Panel> panels = one_panel(row.c);
    COMPPANELPROP(1, panels);
    const Panel& p = panels(1);
    expect_vec(p.normal, row.normal, 1e-14);
    expect_vec(p.centre, row.centre, 1e-14);
    EXPECT_TRUE(Approx(p.area, row.area, 1e-13));
    EXPECT_TRUE(Approx(p.radius, row.radius, 1e-14));
    EXPECT_TRUE(Approx(p.warp, row.warp, 1e-15));
    EXPECT_TRUE(Approx(p.perimeter, row.perimeter, 1e-13));
    for (int k = 1; k <= 4; ++k) {
      const Vec3& a = row.c[k - 1];
      // The modulo closes the loop: edge 4 runs from c[3] back to c[0].
      const Vec3& b = row.c[k % 4];
      expect_vec(p.edgeVec(k), b - a, 1e-15);
      expect_vec(p.edgeMidPt(k), 0.5 * (a + b), 1e-15);
      expect_vec(p.edgeMidRelVec(k), 0.5 * (a + b) - row.centre, 1e-14);
    }
  }
}

TEST(CompPanelProp, RectangleOppositeEdgeMidpointsAreSymmetric) {
  Array<Panel> panels = one_panel(kCases[0].c);
  COMPPANELPROP(1, panels);
  const Panel& p = panels(1);
  // Midpoint 1 is (1, 0, 0) and the centre (1, 0.5, 0), giving (0, -0.5, 0); edge 3 gives (0, 0.5,
  // 0).
  expect_vec(p.edgeMidRelVec(1), -1.0 * p.edgeMidRelVec(3), 1e-15);
  expect_vec(p.edgeMidRelVec(2), -1.0 * p.edgeMidRelVec(4), 1e-15);
}

// Panels without a plane (coincident opposite corners, collinear or
// coincident corners) must give finite values: zero area, no normal.
TEST(CompPanelProp, DegeneratePanelsGiveFiniteValues) {
  struct Row {
    const char* name;
    Vec3 c[4];
    Vec3 centre;
    double radius;
  };
  // With no area to weight by, the expected centre is the corner average: for corners 1 and 3
  // equal, x = (0 + 1 + 0 + 0) / 4 = 0.25.
  const Row rows[] = {
      {"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {1.5, 0, 0}, 1.5},
      {"corners 1 and 3 equal",
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
       {0.25, 0.25, 0},
       std::sqrt(0.625)},
      {"all corners equal", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Array<Panel> panels = one_panel(row.c);
    COMPPANELPROP(1, panels);
    const Panel& p = panels(1);
    // Exact comparison also rejects NaN, which equals nothing.
    EXPECT_EQ(p.area, 0.0);
    EXPECT_EQ(p.warp, 0.0);
    expect_vec(p.normal, Vec3{}, 0.0);
    expect_vec(p.centre, row.centre, 1e-15);
    EXPECT_TRUE(Approx(p.radius, row.radius, 1e-15));
    for (int k = 1; k <= 4; ++k)
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(p.edgeMidRelVec(k)[i]));
  }
}

TEST(CompPanelProp, ProcessesOnlyTheFirstNPanelsAndOnlyGeometry) {
  Array<Panel> panels(2);
  // Both panels get the trapezoid of area 6, so a zero area on panel 2 can only mean it was not
  // processed.
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 4; ++k) panels(i).corner(k) = kCases[2].c[k - 1];
  panels(1).neighbours[0] = 7;
  panels(1).mu = 3.0;
  // The zero count has to come first, while the area of panel 1 is still at its initial zero.
  COMPPANELPROP(0, panels);
  EXPECT_EQ(panels(1).area, 0.0);
  COMPPANELPROP(1, panels);
  EXPECT_TRUE(Approx(panels(1).area, 6.0, 1e-13));
  // neighbour(1) reads the entry set above as neighbours[0].
  EXPECT_EQ(panels(1).neighbour(1), 7);
  EXPECT_EQ(panels(1).mu, 3.0);
  EXPECT_EQ(panels(2).area, 0.0);
}

}  // namespace
}  // namespace tarvik

// Neighbour search on small hand-built panel sets: a sheet, folds just either
// side of 70 degrees, a closed section with a sharp trailing edge, collapsed
// edges and the 1e-6 coincidence bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geomfixtures.hpp"
#include "panels/findneighbours.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using Nb = std::vector<int>;

Nb entries(const Panel& p) { return {p.neighbours[0], p.neighbours[1], p.neighbours[2], p.neighbours[3]}; }

Array<Panel> from_corners(const std::vector<std::vector<Vec3>>& quads) {
  Array<Panel> panels(static_cast<std::int64_t>(quads.size()));
  for (std::size_t i = 0; i < quads.size(); ++i)
    for (int k = 1; k <= 4; ++k) panels(i + 1).corner(k) = quads[i][k - 1];
  COMPPANELPROP(static_cast<int>(quads.size()), panels);
  return panels;
}

void expect_entries(const Array<Panel>& panels, const std::vector<Nb>& want) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("panel " + std::to_string(i + 1));
    EXPECT_EQ(entries(panels(i + 1)), want[i]);
  }
}

TEST(FindNeighbours, SheetOfTwoByTwo) {
  Array<Panel> panels = test::sheet(test::stations(2), test::stations(2));
  FINDNEIGHBOURS(4, panels);
  // Edge 1 faces the previous chord station, edge 2 the next strip.
  expect_entries(panels, {{0, 3, 2, 0}, {1, 4, 0, 0}, {0, 0, 4, 1}, {3, 0, 0, 2}});
}

// Two unit squares folded about their shared edge x = 1 so that the normals
// make the angle theta.
Array<Panel> fold(double thetaDeg) {
  const double t = thetaDeg * std::acos(-1.0) / 180.0, c = std::cos(t), s = std::sin(t);
  return from_corners(
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0}, {1 + c, 0, s}, {1 + c, 1, s}, {1, 1, 0}}});
}

TEST(FindNeighbours, FoldsEitherSideOfSeventyDegrees) {
  struct Row {
    double theta;
    int across;
  };
  for (const Row& row : {Row{0.0, 1}, Row{69.9, 1}, Row{70.1, -2}, Row{120.0, -2}}) {
    SCOPED_TRACE(row.theta);
    Array<Panel> panels = fold(row.theta);
    FINDNEIGHBOURS(2, panels);
    expect_entries(panels, {{0, row.across == 1 ? 2 : -2, 0, 0}, {0, 0, 0, row.across}});
  }
}

// One or two strips around a closed section: trailing edge (1, 0), upper
// surface forward, a rounded leading edge, lower surface back. Panel i of a
// strip joins section nodes i-1 and i; the first and last panels of a strip
// meet at the trailing edge, where the normals are nearly opposite.
Array<Panel> closed_section(int nSpan) {
  const std::vector<std::pair<double, double>> s = {
      {1, 0}, {0.5, 0.1}, {0, 0.1}, {-0.07, 0.07}, {-0.1, 0}, {-0.07, -0.07}, {0, -0.1}, {0.5, -0.1}, {1, 0}};
  std::vector<std::vector<Vec3>> quads;
  for (int j = 1; j <= nSpan; ++j)
    for (std::size_t i = 1; i < s.size(); ++i) {
      const auto [xa, za] = s[i - 1];
      const auto [xb, zb] = s[i];
      quads.push_back({{xa, j - 1.0, za}, {xa, double(j), za}, {xb, double(j), zb}, {xb, j - 1.0, zb}});
    }
  return from_corners(quads);
}

TEST(FindNeighbours, ClosedSectionHasSharpTrailingEdge) {
  Array<Panel> panels = closed_section(2);
  FINDNEIGHBOURS(16, panels);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 8; ++i) {
      const int p = (j - 1) * 8 + i;
      SCOPED_TRACE("panel " + std::to_string(p));
      EXPECT_GT(panels(p).normal.z() * (i <= 4 ? 1 : -1), 0.0);  // outward: up on the upper surface
      const int e1 = i == 1 ? -2 : p - 1;
      const int e3 = i == 8 ? -2 : p + 1;
      const int e2 = j == 1 ? p + 8 : 0;
      const int e4 = j == 2 ? p - 8 : 0;
      EXPECT_EQ(entries(panels(p)), (Nb{e1, e2, e3, e4}));
    }
}

TEST(FindNeighbours, CollapsedEdgeIsDegenerateAndNeverSearched) {
  // A square and, across its edge x = 1, a triangle whose corners 3 and 4
  // coincide; the triangle's collapsed edge 3 touches a third panel's corner.
  Array<Panel> panels = from_corners({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                      {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 1, 0}},
                                      {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}});
  FINDNEIGHBOURS(3, panels);
  expect_entries(panels, {{0, 2, 0, 0}, {0, 0, -1, 1}, {0, 0, 0, 0}});
}

TEST(FindNeighbours, CoincidenceBoundsAtOneMicron) {
  // Edge 3 of this panel is exactly 1e-6 long: degenerate.
  Array<Panel> thin = from_corners({{{0, 0, 0}, {1, 0, 0}, {1e-6, 1, 0}, {0, 1, 0}}});
  FINDNEIGHBOURS(1, thin);
  EXPECT_EQ(entries(thin(1)), (Nb{0, 0, -1, 0}));

  struct Row {
    double gap;
    Nb first, second;
  };
  for (const Row& row : {Row{1e-6, {0, 0, 0, 0}, {0, 0, 0, 0}}, Row{0.9e-6, {0, 2, 0, 0}, {0, 0, 0, 1}}}) {
    SCOPED_TRACE(row.gap);
    const double g = row.gap;
    Array<Panel> panels = from_corners(
        {{{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {{g, 0, 0}, {1, 0, 0}, {1, 1, 0}, {g, 1, 0}}});
    FINDNEIGHBOURS(2, panels);
    expect_entries(panels, {row.first, row.second});
  }
}

TEST(FindNeighbours, CornerContactIsNoNeighbour) {
  Array<Panel> panels = from_corners(
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}});
  FINDNEIGHBOURS(2, panels);
  expect_entries(panels, {{0, 0, 0, 0}, {0, 0, 0, 0}});
}

TEST(FindNeighbours, FirstCandidateInIndexOrderWins) {
  // Panels 2 and 3 are the same square across edge 2 of panel 1.
  const std::vector<Vec3> right = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  Array<Panel> panels = from_corners({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, right, right});
  FINDNEIGHBOURS(3, panels);
  EXPECT_EQ(entries(panels(1)), (Nb{0, 2, 0, 0}));
  EXPECT_EQ(panels(2).neighbour(4), 1);
  EXPECT_EQ(panels(3).neighbour(4), 1);  // its own search finds panel 1; panel 1 keeps 2
}

TEST(FindNeighbours, RerunStartsAfreshAndEmptySetIsNoop) {
  Array<Panel> panels = test::sheet(test::stations(2), test::stations(1));
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 4; ++k) panels(i).neighbour(k) = 9;
  FINDNEIGHBOURS(0, panels);
  EXPECT_EQ(panels(1).neighbour(1), 9);
  FINDNEIGHBOURS(2, panels);
  expect_entries(panels, {{0, 0, 2, 0}, {1, 0, 0, 0}});
}

}  // namespace
}  // namespace tarvik

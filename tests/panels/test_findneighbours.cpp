// Neighbour search on small hand-built panel sets: a sheet, folds just either
// side of 70 degrees, a closed section with a sharp trailing edge, collapsed
// edges and the 1e-6 coincidence bounds.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "geomfixtures.hpp"
#include "panels/findneighbours.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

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

// The search as first written, every panel against every other in index
// order with the settled counts, kept as the reference the binned search
// must reproduce entry for entry.
void all_pairs_reference(int n, Array<Panel>& panels) {
  constexpr double tol = 1e-6, cosSharp = 0.3420201433256688;
  auto coincident = [&](const Panel& q, const Vec3& x, int found[4]) {
    int nf = 0;
    for (int m = 1; m <= 4; ++m)
      if (VECDIST(q.corner(m), x) < tol) found[nf++] = m;
    return nf;
  };
  auto entry = [&](const Panel& a, const Panel& b, int index) {
    return VECDOT(a.normal, b.normal) <= cosSharp ? -2 : index;
  };
  std::vector<int> settled(n + 1, 0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 4; ++k) {
      const bool open = VECDIST(panels(i).corner(k), panels(i).corner(k % 4 + 1)) > tol;
      panels(i).neighbour(k) = open ? 0 : -1;
      if (!open) ++settled[i];
    }
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n && settled[j] < 4; ++k) {
      if (k == j) continue;
      Panel& pj = panels(j);
      Panel& pk = panels(k);
      for (int l = 1; l <= 4; ++l) {
        if (pj.neighbour(l) != 0) continue;
        int a[4], b[4];
        const int na = coincident(pk, pj.corner(l), a), nb = coincident(pk, pj.corner(l % 4 + 1), b);
        if (na == 0 || nb == 0) continue;
        pj.neighbour(l) = entry(pj, pk, k);
        ++settled[j];
        if (na == 1 && nb == 1 && pk.neighbour(EDGENUMQ(a[0], b[0])) == 0) {
          pk.neighbour(EDGENUMQ(a[0], b[0])) = entry(pj, pk, j);
          ++settled[k];
        }
      }
    }
}

// A tangle on a lattice of spacing 1.5e-6 about the point origin: random
// quadrilaterals on neighbouring lattice points (some corners shared, some
// repeated, so that edges collapse), every corner moved by up to 0.45e-6, and
// a tenth of the panels copied with a shift of a multiple of 0.25e-6 or their
// corners turned round. Corners of different lattice points then fall on
// either side of the 1e-6 tolerance and on cell boundaries; ends of an edge
// match one, two or no corners of a candidate, and matched corners may be
// diagonal.
Array<Panel> tangle(int n, const Vec3& origin, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> site(0, 5), step(-1, 1), shift(-6, 6);
  std::uniform_real_distribution<double> jitter(-0.45e-6, 0.45e-6), unit(0.0, 1.0);
  const double h = 1.5e-6;
  std::vector<std::vector<Vec3>> quads;
  while (static_cast<int>(quads.size()) < n) {
    int p[3] = {site(rng), site(rng), site(rng)};
    std::vector<Vec3> q;
    for (int c = 0; c < 4; ++c) {
      for (int& a : p) a += step(rng);
      Vec3 x = origin + Vec3(p[0] * h, p[1] * h, p[2] * h);
      if (unit(rng) < 0.5)
        for (int a = 0; a < 3; ++a) x[a] += jitter(rng);
      q.push_back(x);
    }
    quads.push_back(q);
    if (unit(rng) < 0.1) {
      std::vector<Vec3> copy = quads.back();
      if (unit(rng) < 0.5)
        std::swap(copy[1], copy[3]);
      else
        for (Vec3& x : copy) x[0] += shift(rng) * 0.25e-6;
      quads.push_back(copy);
    }
  }
  quads.resize(n);
  return from_corners(quads);
}

Array<Panel> mesh_panels(const BodyMesh& mesh) {
  Body b;
  fill_body(b, mesh);
  COMPPANELPROP(b.nPanels, b.panels);
  return b.panels;
}

TEST(FindNeighbours, SameAsEveryPanelAgainstEveryOther) {
  struct Row {
    const char* name;
    Array<Panel> panels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Array<Panel> holed = tangle(300, Vec3(), 11);
  holed(7).corner(2) = {nan, 0, 0};
  holed(40).corner(1)[2] = std::numeric_limits<double>::infinity();
  Row rows[] = {
      {"sphere with triangles at the poles", mesh_panels(sphere_mesh(1.0, 12, 10))},
      {"wing with a sharp trailing edge", mesh_panels(naca_wing_mesh("2412", 3.0, 1.0, 6, 12))},
      {"closed section", closed_section(3)},
      {"tangle at the origin", tangle(400, Vec3(), 1)},
      {"tangle off the cell grid", tangle(400, Vec3(-3.3e-6, 5.0e-6, 1.9e-6), 2)},
      {"tangle 1 km away", tangle(400, Vec3(1.0e3, -2.0e3, 0.5e3), 3)},
      {"tangle 1e9 m away", tangle(200, Vec3(1.0e9, 3.0e9, -1.0e9), 4)},
      {"tangle with non-finite corners", holed},
  };
  const int saved = omp_get_max_threads();
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int n = static_cast<int>(row.panels.size());
    Array<Panel> want = row.panels;
    all_pairs_reference(n, want);
    for (int threads : {1, 3}) {
      omp_set_num_threads(threads);
      Array<Panel> got = row.panels;
      FINDNEIGHBOURS(n, got);
      int differ = 0;
      for (int i = 1; i <= n; ++i)
        if (entries(got(i)) != entries(want(i)) && ++differ <= 5)
          ADD_FAILURE() << "panel " << i << " threads " << threads;
      EXPECT_EQ(differ, 0);
    }
  }
  omp_set_num_threads(saved);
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

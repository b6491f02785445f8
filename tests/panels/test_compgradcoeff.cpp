// Surface-gradient weights: exactness of both methods on linear fields and of
// the parabolic method on quadratics over stretched grids, the one-sided
// stencils at sharp edges, and stencils that find no panel (thin meshes,
// collapsed panels) staying finite and leaving the neighbour entries alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geomfixtures.hpp"
#include "panels/compgradcoeff.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/findneighbours.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;
using Field = std::function<double(const Vec3&)>;
using Grad = std::function<Vec3(const Vec3&)>;

class CompGradCoeff : public test::StateTest {};

// A body on the given stations, neighbours searched, mu = f(centre).
Body sheet_body(const std::vector<double>& xs, const std::vector<double>& ys, const Field& f) {
  Body b;
  b.nChord = static_cast<int>(xs.size()) - 1;
  b.nSpan = static_cast<int>(ys.size()) - 1;
  b.nPanels = b.nChord * b.nSpan;
  b.panels = test::sheet(xs, ys);
  FINDNEIGHBOURS(b.nPanels, b.panels);
  for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = f(b.panels(i).centre);
  return b;
}

// Marks the first and last chordwise edges of every strip sharp, as at a
// trailing edge.
void mark_sharp_ends(Body& b) {
  for (int j = 1; j <= b.nSpan; ++j) {
    b.panels((j - 1) * b.nChord + 1).neighbour(1) = -2;
    b.panels(j * b.nChord).neighbour(3) = -2;
  }
}

void expect_gradient(const Body& b, int i, const Vec3& want, double tol) {
  Vec3 g;
  COMPGRADMU(b, b.panels(i), g);
  SCOPED_TRACE("panel " + std::to_string(i));
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(Approx(g[c], want[c], tol)) << "component " << c;
}

const std::vector<double> kStretchedX = {0.0, 0.1, 0.3, 0.7, 1.5, 3.1};
const std::vector<double> kStretchedY = {-1.0, -0.7, 0.2, 0.5};

// Linear field, every panel of a 5 x 3 sheet: method 0 is exact everywhere
// (free edges extrapolate through the opposite edge); method 1 is exact
// along every mesh line that has panels on both sides or a sharp end, and has
// no term across a free edge.
TEST_F(CompGradCoeff, LinearFieldBothMethodsUniformAndStretched) {
  const Field f = [](const Vec3& x) { return 2.0 + 3.0 * x.x() - 5.0 * x.y(); };
  struct Row {
    const char* name;
    int method;
    bool stretched, sharpEnds;
  };
  const Row rows[] = {{"Stokes, uniform", 0, false, false},
                      {"Stokes, stretched", 0, true, false},
                      {"Stokes, stretched, sharp ends", 0, true, true},
                      {"parabolic, uniform", 1, false, false},
                      {"parabolic, stretched, sharp ends", 1, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cfg.gradMethod = row.method;
    Body b = row.stretched ? sheet_body(kStretchedX, kStretchedY, f)
                           : sheet_body(test::stations(5, 0.0, 0.4), test::stations(3, -1.0, 0.5), f);
    if (row.sharpEnds) mark_sharp_ends(b);
    COMPGRADCOEFF(1, b);
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 5; ++i) {
        const bool chordTerm = row.method == 0 || row.sharpEnds || (i > 1 && i < 5);
        const bool spanTerm = row.method == 0 || j == 2;
        expect_gradient(b, (j - 1) * 5 + i, {chordTerm ? 3.0 : 0.0, spanTerm ? -5.0 : 0.0, 0.0}, 1e-12);
      }
  }
}

// A half sheet standing on the plane of symmetry z = 0 of the image problem
// ("Double body ?" 1), its root edge in the plane, against the whole sheet
// (the half and its mirror) with a field even in z: with both methods the
// half's gradients are the whole's, root strip included, where the mirror
// image stands in for the panel across the root edge.
TEST_F(CompGradCoeff, RootOnThePlaneOfSymmetryGivesTheWholeSheetsGradient) {
  const Field f = [](const Vec3& x) {
    return 1.0 + 2.0 * x.z() * x.z() - 0.5 * x.z() * x.x() * x.z() + 0.3 * x.x();
  };
  // The sheet of test::sheet turned upright, its span along z.
  auto upright = [&](const std::vector<double>& zs) {
    Body b = sheet_body(kStretchedX, zs, f);
    for (int i = 1; i <= b.nPanels; ++i)
      for (Vec3& c : b.panels(i).corners) c = Vec3{c.x(), 0.0, c.y()};
    COMPPANELPROP(b.nPanels, b.panels);
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = f(b.panels(i).centre);
    return b;
  };
  Body half = upright({-1.0, -0.7, -0.3, 0.0});
  Body whole = upright({-1.0, -0.7, -0.3, 0.0, 0.3, 0.7, 1.0});
  for (int method : {0, 1}) {
    SCOPED_TRACE("method " + std::to_string(method));
    cfg.gradMethod = method;
    cfg.isDB = 0;
    COMPGRADCOEFF(1, whole);
    cfg.isDB = 1;
    cfg.zFS = 0.0;
    COMPGRADCOEFF(1, half);
    for (int i = 1; i <= half.nPanels; ++i) {
      Vec3 g;
      COMPGRADMU(whole, whole.panels(i), g);
      expect_gradient(half, i, g, 1e-12);
    }
  }
}

// Method 1 on a stretched grid with sharp strip ends: central and one-sided
// three-point formulas are exact for a quadratic, interior and end panels.
TEST_F(CompGradCoeff, ParabolicExactForQuadraticOnStretchedGrid) {
  cfg.gradMethod = 1;
  const Field f = [](const Vec3& x) { return x.x() * x.x() + x.x() * x.y() + 2.0 * x.y() * x.y() - x.x(); };
  const Grad g = [](const Vec3& x) { return Vec3{2.0 * x.x() + x.y() - 1.0, x.x() + 4.0 * x.y(), 0.0}; };
  Body b = sheet_body(kStretchedX, kStretchedY, f);
  mark_sharp_ends(b);
  COMPGRADCOEFF(1, b);
  const int j = 2;  // middle strip: central stencil across the span as well
  for (int i = 1; i <= 5; ++i) {
    const int p = (j - 1) * 5 + i;
    expect_gradient(b, p, g(b.panels(p).centre), 1e-11);
  }
  // The sharp marks now name the second panel along the strip.
  EXPECT_EQ(b.panels(6).neighbour(1), 8);
  EXPECT_EQ(b.panels(10).neighbour(3), 8);
}

TEST_F(CompGradCoeff, StokesInteriorSquareWeights) {
  cfg.gradMethod = 0;
  const double h = 0.5;
  Body b = sheet_body(test::stations(3, 0.0, h), test::stations(3, 0.0, h), [](const Vec3&) { return 0.0; });
  COMPGRADCOEFF(1, b);
  const Panel& p = b.panels(5);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(Approx(p.gradCoef[c], 0.0, 1e-14));
  // Outward unit normals of edges 1..4 (stations x-, span y+, x+, y-) over 2h.
  const Vec3 out[4] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
  for (int k = 1; k <= 4; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(Approx(p.gradNb(k)[c], out[k - 1][c] / (2.0 * h), 1e-14));
}

// Thin meshes: one strip, and one panel wide. No stencil reads a missing
// panel, no neighbour entry is rewritten for such a stencil, the gradient of a
// constant is zero, and where a stencil along the strip exists the gradient
// of a linear field along it is exact.
TEST_F(CompGradCoeff, ThinMeshesNeedNoMissingPanel) {
  // Strips along x, normals -z like the sheets: tapering trapezoids, and
  // rectangles on which the Stokes edge values are exact.
  const std::vector<Vec3> taper = {{0, 0, 0},   {0, 1.0, 0}, {1, 0.9, 0}, {1, 0.1, 0},
                                   {1, 0.1, 0}, {1, 0.9, 0}, {2, 0.8, 0}, {2, 0.2, 0},
                                   {2, 0.2, 0}, {2, 0.8, 0}, {3, 0.7, 0}, {3, 0.3, 0}};
  const std::vector<Vec3> rect = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                  {3, 1, 0}, {3, 0, 0}, {3, 0, 0}, {3, 1, 0}, {4, 1, 0}, {4, 0, 0}};
  struct Row {
    const char* name;
    int method;
    const std::vector<Vec3>& corners;  // 4 per panel
    std::vector<std::vector<int>> nb;
    std::vector<int> exactAlong;  // panels whose x-gradient of f = 2 + 3x is 3
  };
  const Row rows[] = {
      {"parabolic, one panel, sharp both ends", 1, taper, {{-2, 0, -2, 0}}, {}},
      {"parabolic, two panels, sharp ends", 1, taper, {{-2, 0, 2, 0}, {1, 0, -2, 0}}, {}},
      {"parabolic, sharp end facing a free edge", 1, taper, {{0, 0, 2, 0}, {1, 0, -2, 0}}, {}},
      {"parabolic, three panels, free ends", 1, taper, {{0, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, 0, 0}}, {2}},
      {"Stokes, one panel, all free", 0, taper, {{0, 0, 0, 0}}, {}},
      {"Stokes, three tapering panels, sharp ends",
       0,
       taper,
       {{-2, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, -2, 0}},
       {}},
      {"Stokes, three rectangles, sharp ends",
       0,
       rect,
       {{-2, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, -2, 0}},
       {1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cfg.gradMethod = row.method;
    Body b;
    b.nPanels = static_cast<int>(row.nb.size());
    b.panels.allocate(b.nPanels);
    for (int i = 1; i <= b.nPanels; ++i) {
      for (int k = 1; k <= 4; ++k) {
        b.panels(i).corner(k) = row.corners[4 * (i - 1) + k - 1];
        b.panels(i).neighbour(k) = row.nb[i - 1][k - 1];
      }
    }
    COMPPANELPROP(b.nPanels, b.panels);
    COMPGRADCOEFF(1, b);
    for (int i = 1; i <= b.nPanels; ++i) {
      SCOPED_TRACE("panel " + std::to_string(i));
      const Panel& p = b.panels(i);
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(p.neighbour(k), row.nb[i - 1][k - 1]);
      Vec3 sum = p.gradCoef;
      for (int k = 1; k <= 4; ++k)
        if (p.neighbour(k) > 0) sum += p.gradNb(k);
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(Approx(sum[c], 0.0, 1e-12));  // constant field
    }
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = 2.0 + 3.0 * b.panels(i).centre.x();
    for (int i : row.exactAlong) {
      Vec3 g;
      COMPGRADMU(b, b.panels(i), g);
      EXPECT_TRUE(Approx(g.x(), 3.0, 1e-12)) << "panel " << i;
      EXPECT_TRUE(Approx(g.y(), 0.0, 1e-12)) << "panel " << i;
    }
  }
}

// Whole geometry chain on thin and closed meshes (one strip; one panel per
// strip; a sphere with triangular pole panels), both methods: every weight
// finite and the gradient of a constant zero.
TEST_F(CompGradCoeff, ThinAndClosedMeshesThroughTheWholeChain) {
  struct Row {
    const char* name;
    BodyMesh mesh;
  };
  const Row rows[] = {{"wing, one strip", naca_wing_mesh("0012", 1.0, 1.0, 1, 6)},
                      {"wing, one strip of two panels", naca_wing_mesh("0012", 1.0, 1.0, 1, 2)},
                      {"plate, one panel per strip", flat_plate_mesh(2.0, 1.0, 3, 1)},
                      {"plate, one strip", flat_plate_mesh(2.0, 1.0, 1, 4)},
                      {"plate, one panel", flat_plate_mesh(1.0, 1.0, 1, 1)},
                      {"sphere", sphere_mesh(1.0, 6, 5)}};
  for (const Row& row : rows)
    for (int method : {0, 1}) {
      SCOPED_TRACE(std::string(row.name) + (method == 0 ? ", Stokes" : ", parabolic"));
      cfg.gradMethod = method;
      Body b;
      fill_body(b, row.mesh);
      COMPPANELPROP(b.nPanels, b.panels);
      FINDNEIGHBOURS(b.nPanels, b.panels);
      COMPGRADCOEFF(1, b);
      for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = 1.5;
      for (int i = 1; i <= b.nPanels; ++i) {
        Vec3 g;
        COMPGRADMU(b, b.panels(i), g);
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(Approx(g[c], 0.0, 1e-10)) << "panel " << i;
      }
    }
}

// A wing turned after its first weights (dynamic positioning): the weights
// computed again are those of the first call turned with it, for both
// methods. The parabolic method rewrote the trailing-edge entries with the
// second panel of each strip, which lies across no edge; starting from them
// again would take that panel for the one across the trailing edge.
TEST_F(CompGradCoeff, WeightsOfATurnedWingTurnWithIt) {
  const Vec3 centre(0.25, 0.0, 0.0);
  Vec3 axis(0.3, 0.4, 0.866);
  for (int method : {0, 1}) {
    SCOPED_TRACE(method == 0 ? "Stokes" : "parabolic");
    cfg.gradMethod = method;
    Body b;
    fill_body(b, naca_wing_mesh("0012", 2.0, 1.0, 3, 8));
    COMPPANELPROP(b.nPanels, b.panels);
    FINDNEIGHBOURS(b.nPanels, b.panels);
    COMPGRADCOEFF(1, b);
    const Body first = b;
    if (method == 1) EXPECT_GT(b.panels(b.teFirst(1)).neighbour(1), 0);  // rewritten
    EXPECT_EQ(b.panels(b.teFirst(1)).meshNeighbour(1), -2);              // kept
    const double deg = 7.0;
    for (int i = 1; i <= b.nPanels; ++i)
      for (int c = 1; c <= 4; ++c) b.panels(i).corner(c) = ROTATEPOINT(b.panels(i).corner(c), centre, axis, deg);
    COMPPANELPROP(b.nPanels, b.panels);
    recompute_gradient_coefficients(1, b);
    // A weight is a vector: it turns with the body.
    auto turned = [&](const Vec3& w) { return ROTATEPOINT(w, Vec3(), axis, deg); };
    for (int i = 1; i <= b.nPanels; ++i) {
      const Panel &p = b.panels(i), &q = first.panels(i);
      SCOPED_TRACE("panel " + std::to_string(i));
      EXPECT_LT(VECDIST(p.gradCoef, turned(q.gradCoef)), 1e-9 * (1 + VECNORM(q.gradCoef)));
      for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(p.neighbour(k), q.neighbour(k));
        EXPECT_LT(VECDIST(p.gradNb(k), turned(q.gradNb(k))), 1e-9 * (1 + VECNORM(q.gradNb(k))));
      }
    }
  }
}

// A collapsed sliver panel beside a sheet: every weight stays finite and the
// sliver's own weights are zero.
TEST_F(CompGradCoeff, ZeroAreaPanelGivesFiniteWeights) {
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    cfg.gradMethod = method;
    Body b;
    b.nPanels = 4;
    b.panels.allocate(4);
    Array<Panel> s = test::sheet(test::stations(3), test::stations(1));
    for (int i = 1; i <= 3; ++i) b.panels(i) = s(i);
    Panel& sliver = b.panels(4);  // on edge 3 of panel 3
    sliver.corner(1) = {3, 0, 0};
    sliver.corner(2) = {3, 1, 0};
    sliver.corner(3) = {3, 1, 0};
    sliver.corner(4) = {3, 0, 0};
    COMPPANELPROP(4, b.panels);
    FINDNEIGHBOURS(4, b.panels);
    EXPECT_EQ(b.panels(3).neighbour(3), -2);
    for (int i = 1; i <= 4; ++i) b.panels(i).mu = 1.0 + b.panels(i).centre.x();
    COMPGRADCOEFF(1, b);
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE("panel " + std::to_string(i));
      Vec3 g;
      COMPGRADMU(b, b.panels(i), g);
      for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isfinite(g[c]));
        EXPECT_TRUE(std::isfinite(b.panels(i).gradCoef[c]));
        for (int k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(b.panels(i).gradNb(k)[c]));
      }
    }
    EXPECT_EQ(b.panels(4).gradCoef, Vec3{});
  }
}

// The gradient reads the neighbours' values from the surface it is given, on
// mu, muDB and etaOld1 (the last negated and stored).
TEST_F(CompGradCoeff, GradientTakesNeighboursOfTheGivenSurface) {
  cfg.gradMethod = 0;
  Body own = sheet_body(test::stations(3), test::stations(1), [](const Vec3& x) { return x.x(); });
  COMPGRADCOEFF(1, own);
  Body other = own;  // same weights, other values
  for (int i = 1; i <= 3; ++i) {
    own.panels(i).muDB = own.panels(i).etaOld1 = own.panels(i).mu;
    other.panels(i).mu = other.panels(i).muDB = other.panels(i).etaOld1 = 0.0;
  }
  Panel& mid = own.panels(2);
  Vec3 g;
  COMPGRADMU(own, mid, g);
  EXPECT_TRUE(Approx(g.x(), 1.0, 1e-13));
  COMPGRADMUDB(own, mid, g);
  EXPECT_TRUE(Approx(g.x(), 1.0, 1e-13));
  COMPGRADMUDB(other, mid, g);  // own value 0.5 only
  EXPECT_TRUE(Approx(g.x(), mid.gradCoef.x() * mid.muDB, 1e-13));
  COMPGRADETA(own, mid, g);
  EXPECT_TRUE(Approx(g.x(), -1.0, 1e-13));
  EXPECT_EQ(mid.gradEta, g);
  // Through the module's body array.
  sys.bodies.allocate(1);
  sys.bodies(1) = own;
  COMPGRADMU(1, sys.bodies(1).panels(2), g);
  EXPECT_TRUE(Approx(g.x(), 1.0, 1e-13));
}

TEST_F(CompGradCoeff, AllEntriesNonPositiveGiveOwnTermOnly) {
  Panel p;
  p.mu = 2.0;
  p.gradCoef = {1.0, -0.5, 0.25};
  for (int k = 1; k <= 4; ++k) {
    p.neighbour(k) = 1 - k;  // 0, -1, -2, -3
    p.gradNb(k) = {9, 9, 9};
  }
  Body b;
  Vec3 g;
  COMPGRADMU(b, p, g);  // b has no panels: nothing may be read from it
  EXPECT_EQ(g, (Vec3{2.0, -1.0, 0.5}));
}

}  // namespace
}  // namespace tarvik

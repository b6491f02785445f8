// Non-linear part of the trailing-edge pressure jump on flat wings: spanwise
// derivative weights on equal strips, exactness across strips of uneven width
// (a straight line for two strips, nothing for one), the chordwise square,
// mirrored sides, and the double-body twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "liftfixtures.hpp"
#include "solve/kuttajump.hpp"
#include "solve/kuttarows.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;

using KuttaJump = test::OneBodyTest;

const std::vector<double> kUp{1, 0.9, 0.6, 0}, kLo{0, 0.4, 0.9, 1};
const Vec3 kU{1, 0.5, 0};

bool upper(const Panel& p) { return p.normal.z() > 0; }

// Upper doublets f(distance from the trailing edge, y), lower ones 0.
void set_upper(Body& b, const std::function<double(double, double)>& f) {
  for (int i = 1; i <= b.nPanels; ++i) {
    Panel& p = b.panels(i);
    p.mu = upper(p) ? f(1.0 - p.centre.x(), p.centre.y()) : 0.0;
  }
}

// With the lower side at 0 and u = (1, 0.5, 0), strip j's jump is
// -(2 u.yhat S + S^2) - D^2 for the spanwise derivative S and the derivative
// D along the strip of the upper doublet at the edge.
double upper_only_jump(double S, double D) { return -(S + S * S) - D * D; }

// The weight of the non-linear terms of a strip centred at y on a wing
// spanning ys.front() .. ys.back() with free side edges and trailing-edge
// panels 0.1 long: (s / 0.1)^2 within 0.1 of an edge, s the distance from it.
double edge_weight(const std::vector<double>& ys, double y) {
  const double s = std::min(y - ys.front(), ys.back() - y) / 0.1;
  return s < 1.0 ? s * s : 1.0;
}

TEST_F(KuttaJump, EqualStripWeights) {
  const double l = 0.2;
  struct Case {
    int strip, bump;
    double weight;
  } cases[] = {{1, 1, -3 / (2 * l)}, {1, 2, 2 / l},  {1, 3, -1 / (2 * l)},
               {3, 2, -1 / (2 * l)}, {3, 3, 0.0},    {3, 4, 1 / (2 * l)},
               {5, 3, 1 / (2 * l)},  {5, 4, -2 / l}, {5, 5, 3 / (2 * l)}};
  Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, {0, 0.2, 0.4, 0.6, 0.8, 1.0}), kU);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strip) + " " + std::to_string(c.bump));
    const int nc = b.nChord;
    for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = (upper(b.panels(i)) && (i - 1) / nc + 1 == c.bump);
    std::vector<double> jump(5);
    COMPKUTTAJUMP(1, 5, jump.data());
    EXPECT_TRUE(Approx(jump[c.strip - 1], upper_only_jump(c.weight, 0.0), 1e-9));
  }
}

// Spanwise doublets on strips of uneven width: a parabola through three
// strips is exact for a quadratic at every strip, ends included; two strips
// give the slope of the straight line through them; one strip none.
TEST_F(KuttaJump, SpanwiseDerivativeAcrossStrips) {
  struct Case {
    const char* name;
    std::vector<double> ys;
    std::function<double(double)> f, slope;
  } cases[] = {
      {"five strips, linear",
       {0, 0.1, 0.35, 0.5, 0.8, 1.0},
       [](double y) { return 0.4 + 0.7 * y; },
       [](double) { return 0.7; }},
      {"five strips, quadratic",
       {0, 0.1, 0.35, 0.5, 0.8, 1.0},
       [](double y) { return 0.4 - 0.3 * y + 0.9 * y * y; },
       [](double y) { return -0.3 + 1.8 * y; }},
      {"three strips, quadratic",
       {-0.5, 0.1, 0.3, 0.9},
       [](double y) { return 1.0 + y * y; },
       [](double y) { return 2 * y; }},
      {"two strips, linear",
       {0, 0.3, 1.0},
       [](double y) { return 2.0 - 0.6 * y; },
       [](double) { return -0.6; }},
      {"two strips, quadratic",
       {0, 0.3, 1.0},
       [](double y) { return y * y; },
       [](double) { return (0.65 * 0.65 - 0.15 * 0.15) / 0.5; }},
      {"one strip", {0, 0.7}, [](double y) { return 3.0 * y; }, [](double) { return 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, c.ys), kU);
    set_upper(b, [&](double, double y) { return c.f(y); });
    std::vector<double> jump(b.nSpan);
    COMPKUTTAJUMP(1, b.nSpan, jump.data());
    for (int j = 1; j <= b.nSpan; ++j) {
      const double ymid = 0.5 * (c.ys[j - 1] + c.ys[j]);
      EXPECT_TRUE(Approx(jump[j - 1], edge_weight(c.ys, ymid) * upper_only_jump(c.slope(ymid), 0.0), 1e-9))
          << "strip " << j;
    }
  }
}

// Half a wing standing on the plane of symmetry z = 0 of the image problem
// ("Double body ?" 1), its root strip first or last, against the whole wing
// (the half and its mirror image) under a doublet even in z: every strip of
// the half has the whole wing's jump, the root strip's spanwise derivative
// taken across the plane through its mirror image.
TEST_F(KuttaJump, RootOnThePlaneOfSymmetryGivesTheWholeWingsJump) {
  const std::vector<double> half{-1.0, -0.6, -0.25, 0.0}, whole{-1.0, -0.6, -0.25, 0.0, 0.25, 0.6, 1.0};
  const Vec3 u{1, 0.3, 0};
  // The flat wing stood up, its span along z, doublets even in z.
  auto jumps = [&](std::vector<double> zs, int isDB) {
    cfg.isDB = isDB;
    cfg.zFS = 0.0;
    BodyMesh m = test::flat_wing_mesh(kUp, kLo, zs);
    for (Vec3& n : m.nodes) n = Vec3{n.x(), 0.0, n.y()};
    Body& b = test::lifting_body(1, m, u);
    for (int i = 1; i <= b.nPanels; ++i) {
      Panel& p = b.panels(i);
      const double d = 1.0 - p.centre.x(), z = p.centre.z();
      p.mu =
          (0.3 + 0.8 * d) * (1.0 + 0.7 * std::pow(z, 4)) + (p.normal.y() > 0 ? 0.2 * std::cos(3.0 * z) : 0.0);
    }
    std::vector<double> jump(b.nSpan);
    COMPKUTTAJUMP(1, b.nSpan, jump.data());
    return jump;
  };
  const std::vector<double> w = jumps(whole, 0);
  std::vector<double> upper(half.size());
  for (std::size_t k = 0; k < half.size(); ++k) upper[k] = -half[half.size() - 1 - k];
  struct Case {
    const char* name;
    std::vector<double> zs;
    int firstWholeStrip;
  } cases[] = {{"root last", half, 1}, {"root first", upper, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> h = jumps(c.zs, 1);
    for (std::size_t j = 0; j < h.size(); ++j)
      EXPECT_TRUE(Approx(h[j], w[j + static_cast<std::size_t>(c.firstWholeStrip) - 1], 1e-12))
          << "strip " << j + 1;
  }
}

// The non-linear terms fade out within one trailing-edge panel length of a
// free side edge, as (s / dx)^2, and keep their full weight where the end
// strip stands on a plane of symmetry or has a neighbour across its edge;
// strips narrower than their trailing-edge panels, in groups that shed one
// wake doublet, take the linear condition.
TEST_F(KuttaJump, EdgeWeightsNearFreeSideEdges) {
  const std::vector<double> ys{0, 0.12, 0.3, 0.5, 0.7, 0.88, 1.0};
  Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, ys), kU);
  std::vector<double> theta(b.nSpan);
  kutta_edge_weights(1, b.nSpan, theta.data());
  for (int j = 1; j <= b.nSpan; ++j)
    EXPECT_TRUE(Approx(theta[j - 1], edge_weight(ys, 0.5 * (ys[j - 1] + ys[j])), 1e-12)) << "strip " << j;
  EXPECT_TRUE(Approx(theta[0], 0.6 * 0.6, 1e-12));

  // A neighbour across the side edge of strip 1: only the far end fades.
  b.panels(b.teFirst(1)).meshNeighbours[3] = b.teFirst(2);
  kutta_edge_weights(1, b.nSpan, theta.data());
  EXPECT_EQ(theta[0], 1.0);
  EXPECT_EQ(theta[1], 1.0);
  EXPECT_TRUE(Approx(theta[5], 0.6 * 0.6, 1e-12));

  // Strips 1 to 3 (0.3 wide together) and 5, 6 in groups take the linear
  // condition, faded or not (a neighbour across the side edge of strip 1);
  // strip 4 alone the full one.
  const std::vector<double> narrow{0, 0.02, 0.06, 0.3, 0.5, 0.94, 1.0};
  Body& g = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, narrow), kU);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) g.panels(g.teFirst(1)).meshNeighbours[3] = g.teFirst(2);
    kutta_edge_weights(1, g.nSpan, theta.data());
    for (int j = 1; j <= g.nSpan; ++j) EXPECT_EQ(theta[j - 1], j == 4 ? 1.0 : 0.0) << "pass " << pass << ", strip " << j;
  }
}

// A trailing edge swept by more than 30 degrees (within 60 of its strips)
// fades the non-linear terms as (sine / sin 60)^2; the end strips of an
// elliptic planform, whose tips close to a point, take the linear condition,
// and its inner strips keep the full one.
TEST_F(KuttaJump, EdgeWeightsOfSweptAndPointedTrailingEdges) {
  const std::vector<double> ys{0, 0.5, 1.0, 1.5, 2.0};
  struct Case {
    double sweepDeg, theta;
  } cases[] = {{20.0, 1.0}, {45.0, 2.0 / 3.0}};
  std::vector<double> theta(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweepDeg);
    Body& b = test::lifting_body(
        1, test::flat_wing_mesh(kUp, kLo, ys, std::tan(c.sweepDeg * std::numbers::pi / 180.0)), kU);
    kutta_edge_weights(1, b.nSpan, theta.data());
    for (int j = 1; j <= 4; ++j) EXPECT_TRUE(Approx(theta[j - 1], c.theta, 1e-12)) << "strip " << j;
  }
  WingPlanform elliptic;
  elliptic.elliptic = true;
  Body& b = test::lifting_body(1, naca_wing_mesh("0012", 4.0, 1.0, 12, 16, true, false, elliptic), kU);
  theta.resize(12);
  kutta_edge_weights(1, b.nSpan, theta.data());
  EXPECT_EQ(theta[0], 0.0);
  EXPECT_EQ(theta[11], 0.0);
  EXPECT_GT(theta[1], 0.0);
  EXPECT_LT(theta[1], 1.0);
  for (int j = 4; j <= 9; ++j) EXPECT_EQ(theta[j - 1], 1.0) << "strip " << j;
}

// The derivatives that the Newton iterations use are those of the jump:
// central differences of COMPKUTTAJUMP on every panel, for a doublet that
// varies along and across the strips, on a swept wing with faded end strips.
TEST_F(KuttaJump, DerivativesAreThoseOfTheJump) {
  const std::vector<double> ys{0, 0.05, 0.2, 0.45, 0.6, 0.9, 1.0};
  Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, ys, 0.3), kU);
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    b.panels(i).mu = std::sin(2.0 * p.centre.x() + 3.0 * p.centre.y()) + (p.normal.z() > 0 ? 0.5 : -0.2);
  }
  const int n = b.nSpan;
  std::vector<double> jump(n), plus(n), minus(n);
  KuttaRows jac;
  kutta_jump_linearised(1, n, jump.data(), jac, 0, false);
  DArray D(n, b.nPanels);
  jac.for_each([&](int q, int c, double v) { D(q + 1, c + 1) += v; });
  const double h = 1e-6;
  for (int i = 1; i <= b.nPanels; ++i) {
    const double mu = b.panels(i).mu;
    b.panels(i).mu = mu + h;
    COMPKUTTAJUMP(1, n, plus.data());
    b.panels(i).mu = mu - h;
    COMPKUTTAJUMP(1, n, minus.data());
    b.panels(i).mu = mu;
    for (int j = 1; j <= n; ++j)
      EXPECT_TRUE(Approx(D(j, i), (plus[j - 1] - minus[j - 1]) / (2 * h), 1e-6, 1e-6))
          << "strip " << j << " panel " << i;
  }
  std::vector<double> again(n);
  COMPKUTTAJUMP(1, n, again.data());
  for (int j = 0; j < n; ++j) EXPECT_EQ(again[j], jump[j]);
}

// A doublet linear along the strip, constant across it: only the square of
// the chordwise gradient remains.
TEST_F(KuttaJump, ChordwiseSquare) {
  Body& b = test::lifting_body(1, test::flat_wing_mesh(kUp, kLo, {0, 0.3, 0.5, 1.0}), kU);
  set_upper(b, [](double d, double) { return 0.2 - 1.5 * d; });
  std::vector<double> jump(3);
  COMPKUTTAJUMP(1, 3, jump.data());
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(Approx(jump[j], upper_only_jump(0.0, 1.5), 1e-10)) << j;
}

// Mirrored sides (equal spacing, equal doublets at equal distances from the
// edge, equal known velocities) have equal pressures: no jump. The twin
// reads muDB and gives the same as COMPKUTTAJUMP on the same values.
TEST_F(KuttaJump, MirroredSidesAndTheDoubleBodyTwin) {
  const std::vector<double> up{1, 0.85, 0.55, 0}, lo{0, 0.45, 0.75, 1};
  Body& b = test::lifting_body(1, test::flat_wing_mesh(up, lo, {0, 0.2, 0.5, 0.6, 1.0}), kU);
  for (int i = 1; i <= b.nPanels; ++i) {
    Panel& p = b.panels(i);
    const double d = 1.0 - p.centre.x(), y = p.centre.y();
    p.mu = 0.3 + 0.8 * d - 0.4 * d * d + 0.5 * y + 0.7 * y * y;
    p.muDB = -0.1 + 0.2 * d * y + (upper(p) ? 0.3 : -0.2) * y;
  }
  std::vector<double> jump(4), jumpDB(4), jumpMu(4);
  COMPKUTTAJUMP(1, 4, jump.data());
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(Approx(jump[j], 0.0, 1e-10)) << j;

  COMPKUTTAJUMPDB(1, 4, jumpDB.data());
  for (int i = 1; i <= b.nPanels; ++i) b.panels(i).mu = b.panels(i).muDB;
  COMPKUTTAJUMP(1, 4, jumpMu.data());
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(jumpDB[j], jumpMu[j]) << j;
    EXPECT_NE(jumpDB[j], 0.0) << j;
  }
}

}  // namespace
}  // namespace tarvik

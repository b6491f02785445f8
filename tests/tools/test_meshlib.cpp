// Structured test meshes: outward normals (enclosed volume by the divergence
// theorem), the strip layout with its sharp trailing edge, the mesh file text
// and the Body copy with its trailing-edge data.
#include <cmath>
#include <numbers>

#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Area vector 0.5 (c3 - c1) x (c4 - c2) and mean point of panel k.
Vec3 area_vec(const BodyMesh& m, int k) {
  return 0.5 * VECCROSS(m.corner(k, 3) - m.corner(k, 1), m.corner(k, 4) - m.corner(k, 2));
}
Vec3 mean_pt(const BodyMesh& m, int k) {
  return 0.25 * (m.corner(k, 1) + m.corner(k, 2) + m.corner(k, 3) + m.corner(k, 4));
}

// Volume enclosed, by the divergence theorem with the field w x (weights
// per axis, summing to 1 over the axes that close the surface).
double volume(const BodyMesh& m, const Vec3& w) {
  double v = 0.0;
  for (int k = 1; k <= m.nPanels(); ++k) {
    const Vec3 a = area_vec(m, k), c = mean_pt(m, k);
    v += w[0] * c[0] * a[0] + w[1] * c[1] * a[1] + w[2] * c[2] * a[2];
  }
  return v;
}

TEST(MeshLib, NormalsPointOutOfTheBody) {
  const double pi = std::numbers::pi;
  // The open wing tips carry no flux of (x/2, 0, z/2), so the wing encloses its
  // section area (0.68088 t c^2 for the closed-edge four-digit thickness) times span.
  struct Row {
    const char* name;
    BodyMesh mesh;
    Vec3 weights;
    double volume;
    double relTol;
  } rows[] = {
      {"sphere", sphere_mesh(1.5, 48, 32), {1. / 3, 1. / 3, 1. / 3}, 4.0 / 3 * pi * 1.5 * 1.5 * 1.5, 0.01},
      {"spheroid", spheroid_mesh(3.0, 1.0, 48, 48), {1. / 3, 1. / 3, 1. / 3}, 4.0 / 3 * pi * 3.0, 0.01},
      {"wing 0012",
       naca_wing_mesh("0012", 4.0, 0.5, 4, 80),
       {0.5, 0.0, 0.5},
       0.68088 * 0.12 * 0.25 * 4.0,
       0.002},
      {"wing 0012 cosine span",
       naca_wing_mesh("0012", 4.0, 0.5, 5, 80, true),
       {0.5, 0.0, 0.5},
       0.68088 * 0.12 * 0.25 * 4.0,
       0.002},
      // closed tips: the end strips taper the section linearly to the tip's
      // mean line over their width w, each enclosing half a strip's volume
      {"wing 0012 closed tips",
       naca_wing_mesh("0012", 4.0, 0.5, 8, 80, true, true),
       {1. / 3, 1. / 3, 1. / 3},
       0.68088 * 0.12 * 0.25 * (4.0 - 2.0 * (1.0 - std::cos(pi / 8))),
       0.002},
      {"wing 0012 closed tips, flux across the span",
       naca_wing_mesh("0012", 4.0, 0.5, 8, 80, true, true),
       {0.0, 1.0, 0.0},
       0.68088 * 0.12 * 0.25 * (4.0 - 2.0 * (1.0 - std::cos(pi / 8))),
       0.002},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(Approx(volume(r.mesh, r.weights), r.volume, 0.0, r.relTol));
  }
  // every panel of a sphere faces away from the centre
  const BodyMesh s = sphere_mesh(1.0, 8, 6);
  for (int k = 1; k <= s.nPanels(); ++k) EXPECT_GT(VECDOT(area_vec(s, k), mean_pt(s, k)), 0.0) << k;
  // the plate faces +z
  const BodyMesh p = flat_plate_mesh(2.0, 1.0, 2, 3);
  for (int k = 1; k <= p.nPanels(); ++k) EXPECT_TRUE(Approx(area_vec(p, k)[2], 1.0 / 3.0, 1e-12)) << k;
}

TEST(MeshLib, StripsStartAndEndAtTheTrailingEdge) {
  struct Row {
    const char* name;
    BodyMesh mesh;
    double xTE;
    int nNodes;
  } rows[] = {
      {"wing 2412", naca_wing_mesh("2412", 3.0, 0.8, 3, 10), 0.8, 4 * 10},
      {"plate", flat_plate_mesh(2.0, 0.5, 2, 3), 0.5, 3 * 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const BodyMesh& m = r.mesh;
    ASSERT_EQ(m.nPanels(), m.nSpan * m.nChord);
    EXPECT_EQ(m.nNodes(), r.nNodes);
    for (int j = 1; j <= m.nSpan; ++j) {
      const int first = m.nChord * (j - 1) + 1;
      EXPECT_TRUE(Approx(m.corner(first, 1)[0], r.xTE, 1e-14));
      EXPECT_TRUE(Approx(m.corner(first, 2)[0], r.xTE, 1e-14));
      EXPECT_GT(m.corner(first, 2)[1], m.corner(first, 1)[1]);
      EXPECT_TRUE(Approx(m.corner(first, 1)[2], 0.0, 1e-14));
      // neighbouring strips share their side nodes
      if (j > 1) {
        EXPECT_EQ(m.panels[first - 1][0], m.panels[first - 1 - m.nChord][1]);
      }
    }
  }
  // the wing's first and last panel of a strip meet on the one trailing-edge node
  const BodyMesh w = naca_wing_mesh("0012", 1.0, 1.0, 2, 8);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(w.panels[8 * (j - 1)][0], w.panels[8 * j - 1][3]);
    EXPECT_EQ(w.panels[8 * (j - 1)][1], w.panels[8 * j - 1][2]);
  }
  // the leading edge of a symmetric section lies at x = 0, z = 0
  EXPECT_TRUE(Approx(w.corner(4, 3)[0], 0.0, 1e-15));
  EXPECT_TRUE(Approx(w.corner(4, 3)[2], 0.0, 1e-15));
}

// Closed tips: every strip, the end strips included, keeps a trailing edge of
// finite length (so every wake strip has an influence), and the end stations
// lie on the tip planes, upper and lower halves meeting on the mean line.
TEST(MeshLib, ClosedTipsKeepFiniteTrailingEdges) {
  const BodyMesh m = naca_wing_mesh("2412", 3.0, 0.8, 6, 16, true, true);
  for (int j = 1; j <= m.nSpan; ++j) {
    const int first = m.nChord * (j - 1) + 1;
    EXPECT_GT(VECDIST(m.corner(first, 1), m.corner(first, 2)), 0.05) << "strip " << j;
  }
  for (int i = 1; i <= m.nChord; ++i) {
    const int up = i, lo = m.nChord + 1 - i;  // panels of strip 1 facing each other
    EXPECT_DOUBLE_EQ(m.corner(up, 1)[1], -1.5);
    EXPECT_EQ(m.panels[up - 1][0], m.panels[lo - 1][3]);
    EXPECT_EQ(m.panels[up - 1][3], m.panels[lo - 1][0]);
  }
  EXPECT_THROW(naca_wing_mesh("0012", 1, 1, 1, 8, false, true), std::invalid_argument);
}

TEST(MeshLib, RefusesBadArguments) {
  EXPECT_THROW(naca_wing_mesh("12", 1, 1, 2, 8), std::invalid_argument);
  EXPECT_THROW(naca_wing_mesh("0012", 1, 1, 2, 7), std::invalid_argument);
  EXPECT_THROW(sphere_mesh(1, 2, 4), std::invalid_argument);
  EXPECT_THROW(flat_plate_mesh(1, 0, 2, 4), std::invalid_argument);
}

TEST(MeshLib, WritesTheMeshFileLayout) {
  const auto dir = test::scratch_dir();
  write_mesh_file(dir / "plate.dat", flat_plate_mesh(2.0, 1.0, 1, 1));
  EXPECT_EQ(test::read_file(dir / "plate.dat"),
            "flat plate\n1 1 4\nnodes\n1 1 -1 0\n2 0 -1 0\n3 1 1 0\n4 0 1 0\n"
            "connectivities\n1 1 3 4 2\n");
  EXPECT_THROW(write_mesh_file(dir / "missing" / "x.dat", flat_plate_mesh(1, 1, 1, 1)), std::runtime_error);
}

class MeshLibBody : public test::StateTest {};

TEST_F(MeshLibBody, FillBodyGivesCornersAndTrailingEdge) {
  Body b;
  fill_body(b, naca_wing_mesh("0012", 2.0, 1.0, 4, 6));
  EXPECT_EQ(b.nSpan, 4);
  EXPECT_EQ(b.nChord, 6);
  EXPECT_EQ(b.nPanels, 24);
  EXPECT_EQ(b.nNodes, 30);
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(b.teFirst(j), 6 * (j - 1) + 1);
    EXPECT_EQ(b.teLast(j), 6 * j);
    EXPECT_TRUE(Approx(b.teMid(j)[1], -1.0 + 0.5 * (j - 0.5), 1e-14));
    EXPECT_TRUE(Approx(b.sTE(j), 0.25 * (j - 1), 1e-14));
    EXPECT_TRUE(Approx(b.sTEMid(j), 0.25 * (j - 0.5), 1e-14));
  }
  EXPECT_TRUE(Approx(b.sTE(5), 1.0, 1e-14));
  EXPECT_EQ(b.panels(7).corner(1), Vec3(1.0, -0.5, 0.0));
}

}  // namespace
}  // namespace tarvik

// Residual check of the non-linear free-surface conditions on known states:
// rest, a raised uniform surface, the convected potential, the curvature and
// vertical-velocity terms of the elevation, and the per-panel file read back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "freesurface/compfsresnl.hpp"
#include "nlfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

struct Row {
  double x, y, z, reseta, resphi;
};

class CompFsResNl : public test::NlTest {
 protected:
  void SetUp() override {
    NlTest::SetUp();
    dir_ = test::scratch_dir();
    paths.workDir = dir_.string() + "/";
  }

  // 7 x 6 grid, spacing 0.5 both ways.
  Body& grid(Vec3 stream) { return make_nl_grid(7, 6, -1.0, 2.5, 0.0, 3.0, stream); }

  // "residuals_FS.dat": the header line, then five numbers per panel.
  std::vector<Row> read_rows(std::string* header) {
    std::ifstream in(dir_ / "residuals_FS.dat");
    std::getline(in, *header);
    std::vector<Row> rows;
    Row r;
    while (in >> r.x >> r.y >> r.z >> r.reseta >> r.resphi) rows.push_back(r);
    return rows;
  }

  std::filesystem::path dir_;
};

TEST_F(CompFsResNl, FileHoldsTheCentresAndResidualsOfEveryPanel) {
  Body& g = grid({1.0, 0.0, 0.0});
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).sigma = 0.1 * p;
  double resEta = -1, resPhi = -1;
  COMPFSRESNL(resEta, resPhi);
  std::string header;
  std::vector<Row> rows = read_rows(&header);
  EXPECT_EQ(header, " VARIABLES = X,Y,Z,reseta,resphi");
  ASSERT_EQ(static_cast<int>(rows.size()), g.nPanels);
  double sumEta = 0, sumPhi = 0;
  for (int p = 1; p <= g.nPanels; ++p) {
    const Row& r = rows[p - 1];
    const Vec3& c = g.panels(p).centre;
    EXPECT_DOUBLE_EQ(r.x, c.x());
    EXPECT_DOUBLE_EQ(r.y, c.y());
    EXPECT_DOUBLE_EQ(r.z, c.z());
    // No elevation: the kinematic residual is minus the source.
    EXPECT_DOUBLE_EQ(r.reseta, -0.1 * p);
    sumEta += r.reseta * r.reseta;
    sumPhi += r.resphi * r.resphi;
  }
  EXPECT_TRUE(Approx(resEta, std::sqrt(sumEta), 0.0, 1e-14));
  EXPECT_TRUE(Approx(resPhi, std::sqrt(sumPhi), 0.0, 1e-14));
  // A second check without a solve in between gives the same file.
  const std::string first = test::read_file(dir_ / "residuals_FS.dat");
  double e2 = 0, p2 = 0;
  COMPFSRESNL(e2, p2);
  EXPECT_EQ(e2, resEta);
  EXPECT_EQ(p2, resPhi);
  EXPECT_EQ(test::read_file(dir_ / "residuals_FS.dat"), first);
}

// Each case sets the free-surface fields and gives the expected residuals of
// panel p, with the velocities the check left on the panels.
struct Case {
  const char* name;
  Vec3 stream;
  std::function<void(Body&)> set;
  std::function<double(const Body&, int)> reseta, resphi;
  int margin;    // panels nearer than this to the edges x = xmin, y = ymin are skipped
  bool skipFar;  // and the last column and row
};

TEST_F(CompFsResNl, ResidualsOfKnownStates) {
  const double dt = 0.1, c = 0.05, a = 0.3, b = -0.2, k = 0.4, m = -0.6, s = 0.8, Wz = 0.5;
  auto each = [](Body& g, const std::function<void(Panel&)>& f) {
    for (int p = 1; p <= g.nPanels; ++p) f(g.panels(p));
  };
  auto half_speed2 = [](const Body& g, int p) { return 0.5 * VECDOT(g.panels(p).vPert, g.panels(p).vPert); };
  auto col = [](const Body& g, int p) { return (p - 1) / g.ny + 1; };
  const Case cases[] = {
      {"surface at rest",
       {1.2, 0.7, 0.0},
       [](Body&) {},
       [](const Body&, int) { return 0.0; },
       [](const Body&, int) { return 0.0; },
       0,
       false},
      {"raised uniform surface: only gravity is out of balance",
       {1.2, 0.0, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.etaFS = q.etaOld1 = c; }); },
       [](const Body&, int) { return 0.0; },
       [&](const Body&, int) { return -9.81 * c; },
       0,
       false},
      {"steady linear potential convected by the stream",
       {1.2, 0.7, 0.0},
       [&](Body& g) { each(g, [&](Panel& q) { q.mu = q.muOld1 = k * q.centre.x() + m * q.centre.y(); }); },
       [](const Body&, int) { return 0.0; },
       [&](const Body& g, int p) { return -half_speed2(g, p) - 1.2 * k - 0.7 * m; },
       3,
       false},
      {"raised surface over a curved potential",
       {0.0, 0.0, Wz},
       [&](Body& g) {
         each(g, [&](Panel& q) {
           q.etaFS = q.etaOld1 = c;
           q.mu = q.muOld1 = a * q.centre.x() * q.centre.x() + b * q.centre.y() * q.centre.y();
         });
       },
       [&](const Body&, int) { return -c * (a + b); },
       [&](const Body& g, int p) { return -9.81 * c - half_speed2(g, p) + c * Wz * (a + b); },
       1,
       true},
      {"raised surface over a source growing along x",
       {1.5, 0.0, 0.0},
       [&](Body& g) {
         each(g, [&](Panel& q) {
           q.etaFS = q.etaOld1 = c;
           q.sigma = s * q.centre.x();
           q.vPertOld1 = {0.0, 0.0, -q.sigma};
         });
       },
       [&](const Body& g, int p) { return -s * g.panels(p).centre.x(); },
       [&](const Body& g, int p) {
         const double sg = s * g.panels(p).centre.x();
         return -9.81 * c - 0.5 * sg * sg + (col(g, p) > 1 ? c * 1.5 * s : 0.0);
       },
       0,
       false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Body& g = grid(t.stream);
    cfg.dt = dt;
    t.set(g);
    double resEta = 0, resPhi = 0;
    COMPFSRESNL(resEta, resPhi);
    std::string header;
    const std::vector<Row> rows = read_rows(&header);
    ASSERT_EQ(static_cast<int>(rows.size()), g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) {
      if (t.margin > 0 && !inner(g, p, t.margin)) continue;
      if (t.skipFar && (col(g, p) == g.nx || (p - 1) % g.ny + 1 == g.ny)) continue;
      EXPECT_TRUE(Approx(rows[p - 1].reseta, t.reseta(g, p), 1e-10, 1e-10)) << "panel " << p;
      EXPECT_TRUE(Approx(rows[p - 1].resphi, t.resphi(g, p), 1e-10, 1e-10)) << "panel " << p;
    }
  }
}

}  // namespace
}  // namespace tarvik

// Per-panel pressure and velocity lists of every body, and the velocity file
// on a plane grid of probe points.
#include "exportfixtures.hpp"
#include "output/writeplanevel.hpp"
#include "run/fortfmt.hpp"

namespace tarvik {
namespace {

class PressVelTest : public test::StateTest {};

TEST_F(PressVelTest, ListsOfATwelvePanelBody) {
  const auto dir = test::scratch_workdir();
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  test::make_plate_body(1, 3, 4, 0);
  Body& b = sys.bodies(1);
  for (int k = 1; k <= 12; ++k) {
    b.panels(k).pres = 100.0 * k;
    b.panels(k).vTotal = Vec3(1.0 + k, -0.5, 0.25 * k);
  }
  WRITEPRESSVEL();
  const auto P = test::file_lines(dir / "press_body_0001.dat");
  const auto V = test::file_lines(dir / "vel_full_body_0001.dat");
  ASSERT_EQ(P.size(), 12u);
  ASSERT_EQ(V.size(), 12u);
  for (int k = 1; k <= 12; ++k) {
    const Panel& p = b.panels(k);
    const auto e = [](double v) { return ff::E(v, 15, 7); };
    EXPECT_EQ(P[k - 1], std::to_string(k) + " " + e(p.centre.x()) + " " + e(p.centre.y()) + " " +
                            e(p.centre.z()) + " " + e(100.0 * k) + " " + e(p.area));
    EXPECT_EQ(V[k - 1], " " + e(p.centre.x()) + ", " + e(p.centre.y()) + ", " + e(p.centre.z()) + ", " +
                            e(1.0 + k) + ", " + e(-0.5) + ", " + e(0.25 * k));
  }
  EXPECT_EQ(P[0].substr(0, 2), "1 ");
  EXPECT_EQ(P[11].substr(0, 3), "12 ");
}

// With no panel and no wake the flow velocity is the free stream, so the file
// shows the grid layout alone: j fastest, edges through P0 left out, one
// zone per call, the file header once.
TEST_F(PressVelTest, PlaneGridOfTheFreeStream) {
  const auto dir = test::scratch_workdir();
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  cfg.vInf = Vec3(2.5, 0.0, -0.125);
  state.simTime = 1.5;
  const Vec3 P0(1, 0, 0), P1(3, 0, 0), P2(1, 3, 3);
  WRITEPLANEVEL(P0, P1, P2, 2, 3, 1);
  WRITEPLANEVEL(P0, P1, P2, 2, 3, 0);
  const auto L = test::file_lines(dir / "plane_velocities.dat");
  // TITLE and VARIABLES head the file once; the second call adds a zone.
  ASSERT_EQ(L.size(), 2u + 2u * (5 + 6));
  const std::vector<std::string> header = {
      "TITLE = \"Velocities in a plane\"",
      " VARIABLES = X,Y,Z,Vx,Vy,Vz",
      "ZONE T=\"      1.5000000 s\"",
      "STRANDID=     1 SOLUTIONTIME=      1.5000000",
      "I=     3,J=     2, K=1",
      " DATAPACKING=POINT",
      "DT=(SINGLE SINGLE SINGLE SINGLE SINGLE SINGLE)",
  };
  for (int call = 0; call < 2; ++call) {
    const std::size_t start = call == 0 ? 0 : 13, skip = call == 0 ? 0 : 2;
    for (std::size_t h = skip; h < header.size(); ++h) EXPECT_EQ(L[start + h - skip], header[h]);
    auto line = static_cast<int>(start + header.size() - skip);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 3; ++j) {
        const Vec3 p = P0 + (i / 2.0) * (P1 - P0) + (j / 3.0) * (P2 - P0);
        std::string s;
        for (double v : {p.x(), p.y(), p.z(), 2.5, 0.0, -0.125}) s += ff::F(v, 15, 7);
        EXPECT_EQ(L[static_cast<std::size_t>(line++)], s);
      }
  }
  EXPECT_EQ(L[7].substr(0, 30), "      2.0000000      1.0000000");  // P0 + (P1 - P0)/2 + (P2 - P0)/3
}

}  // namespace
}  // namespace tarvik

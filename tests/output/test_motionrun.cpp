// Runs through the executable as a user starts them, with the velocity ramp,
// dynamic positioning and the end-of-run exports: a sphere whose force while
// the stream ramps up is its added mass times the acceleration, rows of
// "dynPos_results.dat" at the due steps with the flat-plate increments of a
// sphere, the APAME and beam files of the final geometry, and a V-wing
// trimmed to its target forces whose wake turns with it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "exportfixtures.hpp"
#include "output/resultfixtures.hpp"
#include "run/flowcase.hpp"
#include "run/fortfmt.hpp"
#include "run/vecmath.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;

using test::box;

// Numbers of the lines of a file that hold any.
std::vector<std::vector<double>> number_rows(const fs::path& p) {
  std::vector<std::vector<double>> rows;
  for (const std::string& l : test::file_lines(p))
    if (auto v = test::numbers(l); !v.empty()) rows.push_back(std::move(v));
  return rows;
}

// A unit sphere about the x axis in a unit stream along x, rho 1000, not lifting.
class SphereMotionRun : public ::testing::Test {
 protected:
  static constexpr int kSpan = 16, kChord = 16;
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "sphere.dat", sphere_mesh(1.0, kSpan, kChord));
  }
  int run(int nSteps, const std::string& extra, std::string* out) {
    test::write_file(dir / "flow.dat", box("Name", "sphere") + box("No. bodies", std::to_string(nBodies)) +
                                           box("Body 1: Mesh", "sphere.dat") + box("Body 1: Lifting", "0") +
                                           box("Free stream velocities", "1. 0. 0.") +
                                           box("Fluid density", "1000.") +
                                           box("Number of time steps", std::to_string(nSteps)) +
                                           box("Time step value", "0.1") + extra);
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), out);
  }
  fs::path dir;
  int nBodies = 1;
};

// A linear ramp over 0.5 s raises the stream by 2 m/s^2: at steps 3 to 6 the
// doublets follow the ramp linearly (stream 0.2 to 1.0 of the previous times)
// and the unsteady pressure pushes the sphere with its added mass,
// rho V / 2 times the acceleration. From step 7 the stream is steady again.
TEST_F(SphereMotionRun, RampedStreamGivesTheAddedMassForce) {
  std::string out;
  ASSERT_EQ(run(9, box("Velocity ramp", "1") + box("Velocity ramp: duration", "0.5"), &out), 0) << out;
  const auto f = number_rows(dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 9u);
  const double addedMass = 0.5 * 1000.0 * 4.0 / 3.0 * std::numbers::pi;
  for (int it = 3; it <= 6; ++it)
    EXPECT_TRUE(Approx(f[it - 1][1], addedMass * 2.0, 0.0, 0.04)) << "step " << it;
  // Two steps after the ramp the doublets are steady: d'Alembert.
  EXPECT_LT(std::fabs(f[8][1]), 1e-3 * addedMass);

  // Cp of the last step is referred to the reference stream, which the ramp has reached.
  const auto last = test::read_tecplot(dir / "Cp_body_0001_last_Tarvik.dat");
  ASSERT_EQ(last.size(), 1u);
  double cpMin = 1;
  for (double cp : last[0].values[3]) cpMin = std::min(cpMin, cp);
  EXPECT_TRUE(Approx(cpMin, 1.0 - 2.25, 0.05));
}

// Positioning due at steps 3, 5 and 7 (start 3, every 2 steps), without the
// secant correction: every due step corrects by the flat-plate increments of
// a sphere, whose projected sums are -+pi^2 R^2 / 4: dFy / (-pi^3 rho U^2 R^2
// / 4) of leeway and dFz / (pi^3 rho U^2 R^2 / 4) of rake. (Turning the
// panelled sphere changes the doublet of every panel, and the unsteady
// pressure of that change is the force the later rows see.)
TEST_F(SphereMotionRun, PositioningRowsAtTheDueSteps) {
  std::string out;
  ASSERT_EQ(run(8,
                box("Dynamic positioning ?", "1") + box("Dynamic positioning: start", "3") +
                    box("Dynamic positioning: frequency", "2") +
                    box("Dynamic positioning: reference point", "0. 0. 0.") +
                    box("Dynamic positioning: target forces", "100. 200.") +
                    box("Dynamic positioning: accelerate ?", "0"),
                &out),
            0)
      << out;
  const auto L = test::file_lines(dir / "dynPos_results.dat");
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0], " VARIABLES=t,dphiy,dphiz,phiy,phiz,Fy,Fz,dFy,dFz");
  const double D = std::pow(std::numbers::pi, 3) * 1000.0 / 4.0;
  const double deg = 180.0 / std::numbers::pi;
  double phiy = 0, phiz = 0;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(L[k].size(), 9u * 15);
    const auto r = test::numbers(L[k]);
    EXPECT_TRUE(Approx(r[0], 0.1 * (2 * k), 1e-9));  // time of the step before the due step
    EXPECT_TRUE(Approx(r[7], 100.0 - r[5], 1e-6));   // force errors of the previous step
    EXPECT_TRUE(Approx(r[8], 200.0 - r[6], 1e-6));
    EXPECT_TRUE(Approx(r[1], r[8] / D * deg, 0.0, 0.03));
    EXPECT_TRUE(Approx(r[2], -r[7] / D * deg, 0.0, 0.03));
    phiy += r[1];
    phiz += r[2];
    EXPECT_TRUE(Approx(r[3], phiy, 1e-6));
    EXPECT_TRUE(Approx(r[4], phiz, 1e-6));
  }
  // Before the first correction the sphere feels no side or vertical force.
  const auto first = test::numbers(L[1]);
  EXPECT_LT(std::fabs(first[5]) + std::fabs(first[6]), 1e-3);
  EXPECT_NE(out.find("+ + + Dynamic positioning + + +"), std::string::npos);
  EXPECT_NE(out.find(" leeway angle :    -0."), std::string::npos) << out;
  EXPECT_NE(test::read_file(dir / "sphere.log").find("% of time spent to update the position"),
            std::string::npos);
}

// The exports of the final geometry: every node record of the APAME file is a
// corner of the mesh, each panel's four nodes are its corners in order, and
// its neighbours share an edge with it; the beam files number the mesh nodes.
// A second sphere 4 m aside gets its own files.
TEST_F(SphereMotionRun, ApameAndBeamExportsOfTheFinalGeometry) {
  std::string out;
  nBodies = 2;
  ASSERT_EQ(run(2,
                box("Body 2: Mesh", "sphere.dat") + box("Body 2: Lifting", "0") +
                    box("Body 2: Mesh: Translations", "0. 4. 0.") + box("Output APAME ?", "1") +
                    box("Output beam ?", "1"),
                &out),
            0)
      << out;
  const auto A = test::file_lines(dir / "geometry_body_0001_apame.dat");
  const int nP = kSpan * kChord;
  ASSERT_EQ(A.size(), 1u + 4 * nP + 1 + nP + 1);
  EXPECT_EQ(A[0], "NODES " + std::to_string(4 * nP));
  EXPECT_EQ(A[static_cast<std::size_t>(1 + 4 * nP)], "PANELS  " + std::to_string(nP));
  std::vector<Vec3> nodes;
  for (int n = 1; n <= 4 * nP; ++n) {
    const auto v = test::numbers(A[static_cast<std::size_t>(n)]);
    ASSERT_EQ(v.size(), 3u);
    nodes.emplace_back(v[0], v[1], v[2]);
    EXPECT_TRUE(Approx(VECNORM(nodes.back()), 1.0, 1e-12)) << "node " << n << " on the unit sphere";
  }
  const BodyMesh mesh = sphere_mesh(1.0, kSpan, kChord);
  int shared = 0;
  for (int i = 1; i <= nP; ++i) {
    const auto v = test::numbers(A[static_cast<std::size_t>(1 + 4 * nP + i)]);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 1);
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(v[c], 4 * (i - 1) + c);
      EXPECT_LT(VECDIST(nodes[static_cast<std::size_t>(v[c]) - 1], mesh.corner(i, c)), 1e-12);
    }
    for (int e = 1; e <= 4; ++e) {
      // A pole edge of zero length takes a second neighbour for the gradient stencils.
      const int nb = static_cast<int>(v[4 + e]);
      if (nb == 0 || VECDIST(mesh.corner(i, e), mesh.corner(i, e % 4 + 1)) < 1e-9) continue;
      int common = 0;
      for (int c = 1; c <= 4; ++c)
        for (int d = 1; d <= 4; ++d) common += VECDIST(mesh.corner(i, c), mesh.corner(nb, d)) < 1e-9;
      EXPECT_GE(common, 2) << "panel " << i << " edge " << e;
      ++shared;
    }
  }
  EXPECT_GT(shared, 3 * nP);
  EXPECT_EQ(A.back(), "  ");
  const auto A2 = test::file_lines(dir / "geometry_body_0002_apame.dat");
  ASSERT_EQ(A2.size(), A.size());
  const auto second = test::numbers(A2[1]);
  EXPECT_LT(VECDIST(Vec3(second[0], second[1], second[2]), mesh.corner(1, 1) + Vec3(0, 4, 0)), 1e-12);
  EXPECT_EQ(test::file_lines(dir / "press_body_0002_4beam.dat").size(), static_cast<std::size_t>(nP));

  const auto N = number_rows(dir / "nodes_body_0001_4beam.dat");
  const auto P = number_rows(dir / "press_body_0001_4beam.dat");
  ASSERT_EQ(N.size(), static_cast<std::size_t>((kSpan + 1) * (kChord + 1)));
  ASSERT_EQ(P.size(), static_cast<std::size_t>(nP));
  for (int k = 1; k <= nP; ++k)
    for (int c = 1; c <= 4; ++c) {
      const auto& n = N[static_cast<std::size_t>(P[k - 1][c]) - 1];
      EXPECT_LT(VECDIST(Vec3(n[1], n[2], n[3]), mesh.corner(k, c)), 1e-6);
    }
}

// The V-shaped wing of the positioning runs (NACA 0012, span 4, chord 1, 20
// degrees of dihedral each side) in a 10 m/s stream of water, steady, with
// the entries of extra.
std::string vwing_flow(const fs::path& dir, int nSteps, const std::string& extra) {
  BodyMesh m = naca_wing_mesh("0012", 4.0, 1.0, 8, 12);
  const double tanG = std::tan(20.0 * std::numbers::pi / 180.0);
  for (Vec3& n : m.nodes) n[2] += std::fabs(n[1]) * tanG;
  write_mesh_file(dir / "vwing.dat", m);
  return box("Name", "vwing") + box("No. bodies", "1") + box("Body 1: Mesh", "vwing.dat") +
         box("Body 1: Lifting", "1") + box("Free stream velocities", "10. 0. 0.") +
         box("Fluid density", "1000.") + box("Number of time steps", std::to_string(nSteps)) +
         box("Time step value", "0.1") + box("Steady ?", "1") + box("Reference point", "0.25 0. 0.") + extra;
}

// The V-wing trimmed by leeway and rake to a side force of -2 kN and a lift
// of 20 kN. Its lift slopes are those of a wing of aspect ratio 4, well below
// the flat-plate estimates, so the first corrections fall short and the
// secant correction takes over from the third due step. Rows: one per due
// step (start 4, every 3 steps). Once trimmed, its forces are those of the
// same wing started at the attitude the trim converged to (rake about y,
// then leeway about z, through the reference point) and never moved.
TEST(WingPositioningRun, VWingConvergesToItsTargetForces) {
  const fs::path dir = test::scratch_dir();
  const int nSteps = 31;
  test::write_file(
      dir / "flow.dat",
      vwing_flow(dir, nSteps,
                 box("Dynamic positioning ?", "1") + box("Dynamic positioning: start", "4") +
                     box("Dynamic positioning: frequency", "3") +
                     box("Dynamic positioning: reference point", "0.25 0. 0.") +
                     box("Dynamic positioning: target forces", "-2000. 20000.") +
                     box("Dynamic positioning: tolerance", "0.02") + box("Output APAME ?", "1")));
  std::string out;
  ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;

  const auto rows = number_rows(dir / "dynPos_results.dat");
  ASSERT_EQ(rows.size(), 10u);  // steps 4, 7, ..., 31
  const auto f = number_rows(dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), static_cast<std::size_t>(nSteps));
  EXPECT_TRUE(Approx(f.back()[2], -2000.0, 0.0, 0.02)) << "side force";
  EXPECT_TRUE(Approx(f.back()[3], 20000.0, 0.0, 0.02)) << "lift";
  // Converged: the last due step needed no correction and repeats the
  // increments. The tolerance is taken on the magnitude of the negative side
  // force target (dpTol times the signed target would correct at every step).
  EXPECT_TRUE(Approx(rows.back()[5], -2000.0, 0.0, 0.02));
  EXPECT_TRUE(Approx(rows.back()[6], 20000.0, 0.0, 0.02));
  const auto& prev = rows[rows.size() - 2];
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(rows.back()[c], prev[c]) << "column " << c;

  const fs::path fixed = dir / "fixed";
  fs::create_directories(fixed);
  test::write_file(fixed / "flow.dat",
                   vwing_flow(fixed, nSteps,
                              box("Body 1: Mesh: Rotations", "0. " + ff::free_real(rows.back()[3]) + " " +
                                                                 ff::free_real(rows.back()[4])) +
                                  box("Body 1: Mesh: Center of rotations", "0.25 0. 0.")));
  ASSERT_EQ(test::run_tarvik(fixed, "flow=" + (fixed / "flow.dat").string(), &out), 0) << out;
  const auto g = number_rows(fixed / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(g.size(), static_cast<std::size_t>(nSteps));
  for (int c = 1; c <= 3; ++c) EXPECT_TRUE(Approx(f.back()[c], g.back()[c], 0.0, 0.005)) << "F column " << c;

  // The APAME file of the trimmed wing: body panels, then one wake panel per
  // strip and row, shed from the strip's first and last panels.
  const auto A = test::file_lines(dir / "geometry_body_0001_apame.dat");
  const int nP = 8 * 12;
  const auto nodesLine = test::numbers(A[0].substr(5));
  ASSERT_EQ(nodesLine.size(), 1u);
  const int nCells = static_cast<int>(nodesLine[0]) / 4;
  const int nWake = nCells - nP;
  ASSERT_GT(nWake, 0);
  ASSERT_EQ(nWake % 8, 0);
  ASSERT_EQ(A.size(), static_cast<std::size_t>(1 + 4 * nCells + 1 + nCells + 1));
  EXPECT_EQ(A[static_cast<std::size_t>(1 + 4 * nCells)], "PANELS" + ff::I(nCells, 5));
  for (int w = 1; w <= nWake; ++w) {
    const int j = (w - 1) % 8 + 1, n0 = 4 * nP + 4 * (w - 1);
    EXPECT_EQ(A[static_cast<std::size_t>(1 + 4 * nCells + nP + w)],
              "10  " + std::to_string(n0 + 1) + "  " + std::to_string(n0 + 2) + "  " +
                  std::to_string(n0 + 3) + "  " + std::to_string(n0 + 4) + "  " +
                  std::to_string((j - 1) * 12 + 1) + "  " + std::to_string(j * 12));
  }
}

// The node lines of a wake zone, trailing edge first: line q, node i.
std::vector<std::vector<Vec3>> wake_lines(const test::TecZone& z) {
  std::vector<std::vector<Vec3>> L(static_cast<std::size_t>(z.J));
  for (int q = 0; q < z.J; ++q)
    for (int i = 0; i < z.I; ++i) {
      const std::size_t n = static_cast<std::size_t>(q) * z.I + i;
      L[static_cast<std::size_t>(q)].emplace_back(z.values[0][n], z.values[1][n], z.values[2][n]);
    }
  return L;
}

// One correction at step 4 turns the V-wing by a few degrees of rake and
// leeway about the positioning reference point, and its wake with it: the
// rows shed before it are those of step 3 turned as the body was and then
// carried one step down the stream, each node by U dt and the small velocity
// induced by a wing that has barely lifted yet. Left unturned they would lie
// off by the turn itself, 13 to 30 cm here against 6 mm of induced drift.
TEST(WingPositioningRun, OneCorrectionTurnsTheWakeWithTheWing) {
  const fs::path dir = test::scratch_dir();
  test::write_file(
      dir / "flow.dat",
      vwing_flow(dir, 4,
                 box("Dynamic positioning ?", "1") + box("Dynamic positioning: start", "4") +
                     box("Dynamic positioning: frequency", "10") +
                     box("Dynamic positioning: reference point", "0.25 0. 0.") +
                     box("Dynamic positioning: target forces", "-8000. 60000.") + box("Probes interval", "1")));
  std::string out;
  ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
  const auto rows = number_rows(dir / "dynPos_results.dat");
  ASSERT_EQ(rows.size(), 1u);
  const double rakeDeg = rows[0][1], leewayDeg = rows[0][2];
  ASSERT_GT(std::fabs(rakeDeg), 2.0);
  ASSERT_GT(std::fabs(leewayDeg), 2.0);
  const auto series = test::read_tecplot(dir / "Wake_body_0001_Tarvik.dat");
  const auto last = test::read_tecplot(dir / "Wake_body_0001_last_Tarvik.dat");
  ASSERT_EQ(series.size(), 3u);  // steps 1 to 3 (no wake at step 0)
  ASSERT_EQ(last.size(), 1u);
  EXPECT_TRUE(Approx(series[2].solutionTime, 0.3, 1e-9));
  const auto before = wake_lines(series[2]), after = wake_lines(last[0]);
  ASSERT_EQ(before.size(), 4u);  // trailing edge and three shed lines
  ASSERT_EQ(after.size(), 5u);
  const Vec3 ref(0.25, 0, 0), Udt(1.0, 0, 0);
  for (std::size_t q = 1; q < before.size(); ++q)
    for (std::size_t i = 0; i < before[q].size(); ++i) {
      Vec3 y(0, 1, 0), z(0, 0, 1);
      const Vec3 turned = ROTATEPOINT(ROTATEPOINT(before[q][i], ref, y, rakeDeg), ref, z, leewayDeg);
      ASSERT_GT(VECDIST(turned, before[q][i]), 0.1);
      // 2 % of a row's length: the induced velocity moves a node by 0.6 % at most.
      EXPECT_LT(VECDIST(after[q + 1][i], turned + Udt), 0.02) << "line " << q << " node " << i;
    }
}

}  // namespace
}  // namespace tarvik

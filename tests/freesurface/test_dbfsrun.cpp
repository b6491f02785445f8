// Whole runs of the double-body free-surface models through the executable:
// a submerged spheroid under the symmetric (isFS 2) and antisymmetric (isFS 3)
// linearisations gives a finite wave elevation and the double-body files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "output/resultfixtures.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

std::string box(const std::string& key, const std::string& values) {
  const std::string plus(32, '+');
  return plus + "\n++ " + key + " ++\n" + plus + "\n" + values + "\n";
}

int lines_of(const fs::path& p) {
  const std::string s = test::read_file(p);
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Spheroid of half-length 1 and radius 0.2, axis 0.5 below the surface, in a
// 2 m/s stream; free-surface grid 24 x 12 over (-3, 6) x (-2.5, 2.5), 6 steps.
TEST(DoubleBodySpheroid, FiniteWavesAndDoubleBodyFiles) {
  const fs::path dir = test::scratch_dir();
  for (int isFS : {2, 3}) {
    SCOPED_TRACE("isFS " + std::to_string(isFS));
    const fs::path d = dir / ("isFS" + std::to_string(isFS));
    fs::create_directories(d);
    write_mesh_file(d / "spheroid.dat", spheroid_mesh(1.0, 0.2, 8, 12));
    test::write_file(
        d / "flow.dat",
        box("Name", "spheroid") + box("No. bodies", "1") + box("Body 1: Mesh", "spheroid.dat") +
            box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -0.5") +
            box("Free stream velocities", "2. 0. 0.") + box("Fluid density", "1000.") +
            box("Number of time steps", "6") + box("Time step value", "0.1") + box("NL max. iter", "3") +
            box("Free Surface ?", std::to_string(isFS)) + box("Free Surface: initial position", "0.") +
            box("Free Surface: no. panels", "24 12") + box("Free Surface: boundaries", "-3. 6. -2.5 2.5"));
    // A row left by an earlier run in the same folder.
    test::write_file(d / "residuals_Tarvik_DB.dat", " 0.5\n");
    std::string out;
    ASSERT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
    ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;

    const auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
    ASSERT_EQ(zones.size(), 1u);
    double etaMax = 0.0;
    for (double e : zones[0].values[3]) {
      ASSERT_TRUE(std::isfinite(e));
      etaMax = std::max(etaMax, std::fabs(e));
    }
    EXPECT_GT(etaMax, 1e-4);
    EXPECT_LT(etaMax, 0.5);

    // One force row per step (a row of four reals takes two lines) after the header.
    EXPECT_EQ(lines_of(d / "forces_body_DB_0001_Tarvik.dat"), 1 + 2 * 6);
    const auto db = test::read_tecplot(d / "Cp_body_DB_0001_last_Tarvik.dat");
    ASSERT_EQ(db.size(), 1u);
    for (double cp : db[0].values[3]) EXPECT_TRUE(std::isfinite(cp));
    // No lifting body: one double-body residual row per step, of this run only.
    EXPECT_EQ(lines_of(d / "residuals_Tarvik_DB.dat"), 6);
  }
}

// Last value of column c (0-based) of a free-format history whose rows of
// four reals take two lines each.
double last_of(const fs::path& p, int c) {
  std::vector<double> v;
  std::istringstream in(test::read_file(p).substr(test::read_file(p).find('\n') + 1));
  double a;
  while (in >> a) v.push_back(a);
  return v[v.size() - 4 + c];
}

// A lifting wing of aspect ratio 4 at 5 degrees, 0.8 chord below the
// surface, under the symmetric model: the double-body Kutta iterations
// converge within the ten allowed per step, the copy (the wing mirrored
// above the surface) carries the mirrored lift, and its wake is written.
// Cauchy-Poisson start under the symmetric model: the instant a submerged
// sphere starts, the potential of the surface is still zero, so the surface
// first moves with the vertical velocity of the flow that keeps it so (the
// sphere and its negative image), twice the sphere's own:
// deta/dt = -3 U a^3 x f / r^5, r^2 = x^2 + y^2 + f^2. A sphere of radius
// a = 0.3 at depth f = 0.45 and Froude number U / sqrt(g a) = 1, after one
// step of 0.01 s, rises ahead of itself and falls behind at that rate within
// the grid's error (seen: the base-flow elevation term of the kinematic
// condition with its sign turned moved both extremes by a fifth).
TEST(DoubleBodySphere, SurfaceFirstMovesWithTheImpulsiveFlow) {
  const double a = 0.3, f = 0.45, U = std::sqrt(9.81 * a), t = 0.01;
  const fs::path d = test::scratch_dir();
  write_mesh_file(d / "sphere.dat", sphere_mesh(a, 10, 16));
  test::write_file(
      d / "flow.dat",
      box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") + box("Body 1: Lifting", "0") +
          box("Body 1: Mesh: Translations", "0. 0. -0.45") +
          box("Free stream velocities", std::to_string(U) + " 0. 0.") + box("Fluid density", "1000.") +
          box("Number of time steps", "1") + box("Time step value", "0.01") + box("Free Surface ?", "2") +
          box("Free Surface: initial position", "0.") + box("Free Surface: no. panels", "40 20") +
          box("Free Surface: boundaries", "-2. 2. -2. 2."));
  std::string out;
  ASSERT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  const auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
  ASSERT_EQ(zones.size(), 1u);
  const test::TecZone& z = zones[0];
  const int ny = z.I - 1, nx = z.J - 1;
  ASSERT_EQ(z.values[3].size(), static_cast<std::size_t>(nx * ny));
  // Panel (column c, row j) has corners at nodes j + i (ny + 1), i = c, c + 1.
  auto node = [&](int v, int c, int j) { return z.values[v][static_cast<std::size_t>(c * (ny + 1) + j)]; };
  double err2 = 0.0, ref2 = 0.0;
  double etaMax = 0.0, etaMin = 0.0, exMax = 0.0, exMin = 0.0, xMax = 0.0, xMin = 0.0;
  for (int c = 0; c < nx; ++c)
    for (int j = 0; j < ny; ++j) {
      const double x = 0.25 * (node(0, c, j) + node(0, c + 1, j) + node(0, c, j + 1) + node(0, c + 1, j + 1));
      const double y = 0.25 * (node(1, c, j) + node(1, c + 1, j) + node(1, c, j + 1) + node(1, c + 1, j + 1));
      const double r2 = x * x + y * y + f * f;
      const double exact = -3.0 * U * a * a * a * x * f / (r2 * r2 * std::sqrt(r2)) * t;
      const double eta = z.values[3][static_cast<std::size_t>(c * ny + j)];
      err2 += (eta - exact) * (eta - exact);
      ref2 += exact * exact;
      exMax = std::max(exMax, exact);
      exMin = std::min(exMin, exact);
      if (eta > etaMax) etaMax = eta, xMax = x;
      if (eta < etaMin) etaMin = eta, xMin = x;
    }
  EXPECT_TRUE(test::Approx(etaMax, exMax, 0.0, 0.08));
  EXPECT_TRUE(test::Approx(etaMin, exMin, 0.0, 0.08));
  // the extremes stand half a depth ahead of and behind the centre
  EXPECT_TRUE(test::Approx(xMax, -0.5 * f, 0.1));
  EXPECT_TRUE(test::Approx(xMin, 0.5 * f, 0.1));
  EXPECT_LT(std::sqrt(err2 / ref2), 0.2);
}

TEST(DoubleBodyWing, KuttaIterationsAndMirroredLift) {
  const fs::path d = test::scratch_dir();
  write_mesh_file(d / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 6, 12));
  test::write_file(
      d / "flow.dat",
      box("Name", "wing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
          box("Body 1: Mesh: Rotations", "0. 5. 0.") +
          box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
          box("Body 1: Mesh: Translations", "0. 0. -0.8") + box("Free stream velocities", "10. 0. 0.") +
          box("Fluid density", "1025.") + box("Number of time steps", "6") + box("Time step value", "0.025") +
          box("Free Surface ?", "2") + box("Free Surface: initial position", "0.") +
          box("Free Surface: no. panels", "16 10") + box("Free Surface: boundaries", "-2. 6. -3. 3."));
  std::string out;
  ASSERT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;

  const int rows = lines_of(d / "residuals_Tarvik_DB.dat");
  EXPECT_GE(rows, 2 * 6);
  EXPECT_LT(rows, 10 * 6);
  const double lift = last_of(d / "forces_body_DB_0001_Tarvik.dat", 3);
  EXPECT_LT(lift, -1000.0) << "the mirrored wing lifts downwards";
  const auto wake = test::read_tecplot(d / "Wake_body_DB_0001_last_Tarvik.dat");
  ASSERT_EQ(wake.size(), 1u);
  EXPECT_EQ(wake[0].J, 7);  // six wake rows
  for (double mu : wake[0].values[6]) EXPECT_TRUE(std::isfinite(mu));
}

}  // namespace
}  // namespace tarvik

// Whole runs under a free surface through the executable: a slender prolate
// spheroid at depth in a uniform stream makes a Kelvin wave train behind it
// and feels the wave resistance, under the uniform-stream model (isFS 1) and
// the folded model (isFS 5); without the free surface d'Alembert holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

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

// Fx of every step from the force history (rows t, Fx, Fy, Fz, ...).
std::vector<double> drag_history(const fs::path& p) {
  std::vector<double> fx;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    double t, f;
    if (ss >> t >> f) fx.push_back(f);
  }
  return fx;
}

// Centre line (row ny/2) of the last free surface of a run on an nx x ny grid
// over x = -3 .. 6: a trough over the body and crests behind it one Kelvin
// wavelength 2 pi U^2 / g apart, U = 2 m/s.
std::vector<test::TecZone> expect_kelvin_train(const fs::path& d, int nx = 36, int ny = 20) {
  const double lambda = 2.0 * std::numbers::pi * 4.0 / 9.81;
  auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
  EXPECT_EQ(zones.size(), 1u);
  if (zones.size() != 1u) return zones;
  EXPECT_EQ(zones[0].variables[3], "etaFS");
  const std::vector<double>& eta = zones[0].values[3];
  EXPECT_EQ(eta.size(), static_cast<std::size_t>(nx * ny));
  if (eta.size() != static_cast<std::size_t>(nx * ny)) return zones;
  auto centre = [&](int c) { return eta[c * ny + ny / 2]; };
  auto x = [&](int c) { return -3.0 + (c + 0.5) * 9.0 / nx; };
  double trough = 0.0;
  std::vector<double> crests;
  for (int c = 1; c < nx - 1; ++c) {
    if (x(c) > 0.0 && x(c) < 1.0) trough = std::min(trough, centre(c));
    if (x(c) > 1.0 && centre(c) > 0.0 && centre(c) > centre(c - 1) && centre(c) >= centre(c + 1))
      crests.push_back(x(c));
  }
  EXPECT_LT(trough, -0.02);
  EXPECT_GE(crests.size(), 2u);
  if (crests.size() >= 2u) {
    EXPECT_TRUE(test::Approx(crests[1] - crests[0], lambda, 0.0, 0.10));
  }
  return zones;
}

// Spheroid of half-length 1 and radius 0.2, its axis 0.5 below the free
// surface, in a 2 m/s stream: Froude number U / sqrt(g L) = 0.45, Kelvin
// wavelength 2 pi U^2 / g = 2.56 m. Free-surface grid 36 x 20 over
// (-3, 6) x (-2.5, 2.5), 40 steps of 0.1 s.
class SubmergedSpheroid : public ::testing::Test {
 protected:
  static constexpr int kNx = 36, kNy = 20;
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "spheroid.dat", spheroid_mesh(1.0, 0.2, 12, 16));
  }
  // Runs the case with the free-surface model isFS in its own folder; extra
  // entries replace the free-surface grid when given.
  fs::path run(int isFS, const std::string& extra = "") {
    const fs::path d = dir / ("isFS" + std::to_string(isFS));
    fs::create_directories(d);
    fs::copy_file(dir / "spheroid.dat", d / "spheroid.dat");
    std::string surface;
    if (isFS != 0)
      surface = box("Free Surface ?", std::to_string(isFS)) + box("Free Surface: initial position", "0.") +
                box("Free Surface: no. panels", "36 20") + box("Free Surface: boundaries", "-3. 6. -2.5 2.5");
    test::write_file(d / "flow.dat",
                     box("Name", "spheroid") + box("No. bodies", "1") + box("Body 1: Mesh", "spheroid.dat") +
                         box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -0.5") +
                         box("Free stream velocities", "2. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", "40") + box("Time step value", "0.1") +
                         box("NL max. iter", "3") + surface + extra);
    std::string out;
    EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    // The empty Kutta system of a non-lifting case is not handed to LAPACK.
    EXPECT_EQ(out.find("On entry to"), std::string::npos) << out;
    return d;
  }
  fs::path dir;
};

TEST_F(SubmergedSpheroid, KelvinWavesAndWaveResistance) {
  const std::vector<double> still = drag_history(run(0) / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(still.size(), 40u);
  EXPECT_LT(std::fabs(still.back()), 1.0) << "d'Alembert without a free surface";

  std::vector<double> lastDrag;
  for (int isFS : {1, 5}) {
    SCOPED_TRACE("isFS " + std::to_string(isFS));
    const fs::path d = run(isFS);
    const std::vector<double> fx = drag_history(d / "forces_body_0001_Tarvik.dat");
    ASSERT_EQ(fx.size(), 40u);
    for (int k = 30; k < 40; ++k) EXPECT_GT(fx[k], 5.0) << "step " << k + 1;
    lastDrag.push_back(fx.back());

    const auto zones = expect_kelvin_train(d);
    ASSERT_EQ(zones.size(), 1u);

    // Courant number of the panels in the stream: dt U / dx = 0.8.
    const std::vector<double>& cfl = zones[0].values[6];
    EXPECT_TRUE(test::Approx(cfl[kNy / 2], 0.8, 0.0, 0.1));
  }
  // The two discretisations of the linearised conditions agree on the wave resistance.
  EXPECT_TRUE(test::Approx(lastDrag[1], lastDrag[0], 0.0, 0.2));
}

// The linearisations about the symmetric (isFS 2) and antisymmetric (isFS 3)
// double-body flow, started impulsively, carry the same Kelvin wave train.
// The second-order upwind differences of isFS 2 advect a wave of ten panels
// too fast by about a tenth, which lengthens the standing wave by a fifth:
// its grid has twenty panels per wavelength along x.
TEST_F(SubmergedSpheroid, KelvinWavelengthOfTheDoubleBodyModels) {
  {
    SCOPED_TRACE("isFS 2");
    expect_kelvin_train(run(2, box("Free Surface: no. panels", "72 10")), 72, 10);
  }
  SCOPED_TRACE("isFS 3");
  expect_kelvin_train(run(3));
}

TEST_F(SubmergedSpheroid, ResidualsOfTheFreeSurfaceIterations) {
  const fs::path d = run(1);
  std::ifstream in(d / "residuals_Tarvik.dat");
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, " VARIABLES=iter,reskutta,reseta,resphi");
  // Three iterations per step, four numbers per row: iter, reskutta (0, no
  // lifting body), reseta, resphi (rounding level).
  std::vector<double> v;
  double a;
  while (in >> a) v.push_back(a);
  ASSERT_EQ(v.size(), 4u * 3u * 40u);
  for (std::size_t r = 0; r < v.size() / 4; ++r) {
    EXPECT_EQ(v[4 * r], static_cast<double>(r + 1));
    EXPECT_EQ(v[4 * r + 1], 0.0);
    EXPECT_LT(v[4 * r + 3], 1e-8);
  }
  // Within a step the kinematic residual falls as the sources converge.
  EXPECT_LT(v[4 * 2 + 2], v[4 * 0 + 2]);
  EXPECT_NE(test::read_file(d / "spheroid.log").find("norme 2 for eta"), std::string::npos);
}

// The image-body model makes z = 0 a plane of symmetry; its output grid shows
// the elevation -(v . U)/g of that flow: fore-aft symmetric about the
// spheroid, a trough over it where the flow is fastest, rises at its ends.
TEST_F(SubmergedSpheroid, ElevationOfTheImageBodyModel) {
  const fs::path d =
      run(0, box("Double body ?", "1") + box("Double body: FS ?", "1") +
                 box("Free Surface: initial position", "0.") + box("Free Surface: no. panels", "32 20") +
                 box("Free Surface: boundaries", "-4. 4. -2.5 2.5"));
  const auto zones = test::read_tecplot(d / "free_surface_DB_last_Tarvik.dat");
  ASSERT_EQ(zones.size(), 1u);
  ASSERT_EQ(zones[0].variables[3], "etaFS");
  const std::vector<double>& eta = zones[0].values[3];
  ASSERT_EQ(eta.size(), 32u * kNy);
  // Column c of the output grid is centred on x = 4 - (c + 1/2) 0.25.
  auto centre = [&](int c) { return eta[c * kNy + kNy / 2]; };
  int lowest = 0, highest = 0;
  for (int c = 0; c < 32; ++c) {
    EXPECT_TRUE(test::Approx(centre(c), centre(31 - c), 1e-4, 0.02)) << "column " << c;
    if (centre(c) < centre(lowest)) lowest = c;
    if (centre(c) > centre(highest)) highest = c;
  }
  const double xLow = 4.0 - (lowest + 0.5) * 0.25, xHigh = 4.0 - (highest + 0.5) * 0.25;
  EXPECT_LT(std::fabs(xLow), 0.3);
  EXPECT_LT(centre(lowest), -0.01);
  EXPECT_GT(std::fabs(xHigh), 0.8);
  EXPECT_LT(std::fabs(xHigh), 2.0);
  EXPECT_GT(centre(highest), 0.002);
}

// A NACA 0012 strut of chord 1 m across the whole free-surface strip (span 5
// m, |y| <= 2.5 m), at zero incidence in a stream of U = 1.7671 m/s, so that
// the Kelvin wave length 2 pi U^2 / g is 2 m: a body whose waves have their
// crests across the stream and do not spread along it. Free surface x = -2 ..
// 9 m at lambda/8 with a damping layer of lambda/2 downstream, U dt/dx = 1,
// 140 steps (20 s: the train has filled the grid). Two-dimensional linear
// theory (sources U T'(x) along the chord under the linearised surface)
// leaves behind the section a constant train of 0.0168 m with the mid-chord
// 1 m down and 0.00073 m at 2 m: the wave decays with depth as exp(-k0 h).
class QuasiTwoDimensionalStrut : public ::testing::Test {
 protected:
  static constexpr double kU = 1.767093654, kLambda = 2.0, kDx = kLambda / 8.0;
  static constexpr int kNx = 44, kNy = 20;

  // Runs the strut with its mid-chord at the given depth; mid-span elevation
  // of the columns of the grid inside the damping layer, centred on x(c).
  void run(const std::string& depth) {
    const fs::path d = test::scratch_dir() / ("strut" + depth);
    fs::create_directories(d);
    write_mesh_file(d / "strut.dat", naca_wing_mesh("0012", 5.0, 1.0, 6, 12, true, false));
    std::ostringstream stream, step;
    stream.precision(12);
    stream << kU << " 0. 0.";
    step.precision(12);
    step << kDx / kU;
    test::write_file(
        d / "flow.dat",
        box("Name", "strut") + box("No. bodies", "1") + box("No. cores ", "1") +
            box("Body 1: Mesh", "strut.dat") + box("Body 1: Lifting", "0") +
            box("Body 1: Mesh: Translations", "0. 0. -" + depth) +
            box("Free stream velocities", stream.str()) + box("Fluid density", "1000.") +
            box("Number of time steps", "140") + box("Time step value", step.str()) +
            box("NL max. iter", "10") + box("Free Surface ?", "1") +
            box("Free Surface: initial position", "0.") + box("Free Surface: no. panels", "44 20") +
            box("Free Surface: boundaries", "-2. 9. -2.5 2.5") + box("Free Surface: damping layers ? ", "1") +
            box("Free Surface: damping distances ", "0. 1. 0. 0.") +
            box("Free Surface: damping strength ", "0. 3.534 0. 0."));
    std::string out;
    ASSERT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
    ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    const auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
    ASSERT_EQ(zones.size(), 1u);
    const std::vector<double>& eta = zones[0].values[3];
    ASSERT_EQ(eta.size(), static_cast<std::size_t>((kNx + 4) * kNy));
    mid.clear();
    for (int c = 0; c < kNx; ++c) mid.push_back(0.5 * (eta[c * kNy + kNy / 2 - 1] + eta[c * kNy + kNy / 2]));
  }
  static double x(int c) { return -2.0 + (c + 0.5) * kDx; }

  // Least-squares a cos(k0 x) + b sin(k0 x) + m over x0 < x < x1: the amplitude.
  double amplitude(double x0, double x1) const {
    const double k0 = 2.0 * std::numbers::pi / kLambda;
    double A[3][4] = {};
    for (int c = 0; c < kNx; ++c) {
      if (x(c) <= x0 || x(c) >= x1) continue;
      const double f[3] = {std::cos(k0 * x(c)), std::sin(k0 * x(c)), 1.0};
      for (int r = 0; r < 3; ++r) {
        for (int q = 0; q < 3; ++q) A[r][q] += f[r] * f[q];
        A[r][3] += f[r] * mid[c];
      }
    }
    for (int r = 0; r < 3; ++r)  // Gauss-Jordan on the normal equations
      for (int q = 0; q < 3; ++q) {
        if (q == r) continue;
        const double m = A[q][r] / A[r][r];
        for (int k = 0; k < 4; ++k) A[q][k] -= m * A[r][k];
      }
    return std::hypot(A[0][3] / A[0][0], A[1][3] / A[1][1]);
  }

  std::vector<double> mid;
};

TEST_F(QuasiTwoDimensionalStrut, WaveTrainOfLinearTheory) {
  run("1.");
  ASSERT_EQ(mid.size(), static_cast<std::size_t>(kNx));
  EXPECT_TRUE(test::Approx(amplitude(4.0, 8.0), 0.0168, 0.0, 0.35)) << amplitude(4.0, 8.0);
  // The train does not grow downstream (the one-sided third-order difference
  // tripled it from x = 4 to x = 8 m); the upwind-biased one damps it by about
  // 6 % per metre on lambda/8 panels.
  const double near = amplitude(3.0, 5.0), far = amplitude(7.0, 9.0);
  EXPECT_LT(far / near, 1.1) << near << " " << far;
  EXPECT_GT(far / near, 0.6) << near << " " << far;
  // Its crests are one Kelvin wave length apart: downward zero crossings of
  // the elevation about its mean over x = 3 .. 9 m.
  double mean = 0.0;
  int count = 0;
  for (int c = 0; c < kNx; ++c)
    if (x(c) > 3.0 && x(c) < 9.0) mean += mid[c], ++count;
  mean /= count;
  std::vector<double> down;
  for (int c = 0; c + 1 < kNx; ++c) {
    const double e0 = mid[c] - mean, e1 = mid[c + 1] - mean;
    if (x(c) > 3.0 && x(c + 1) < 9.0 && e0 > 0.0 && e1 <= 0.0) down.push_back(x(c) + kDx * e0 / (e0 - e1));
  }
  ASSERT_GE(down.size(), 2u);
  EXPECT_TRUE(test::Approx((down.back() - down.front()) / (down.size() - 1), kLambda, 0.0, 0.05));
}

// Two chords down the section's own wave is 20 times smaller; what the grid
// adds to it must be smaller still (before: a train five times the wave of
// linear theory, launched at the inflow edge and growing downstream).
TEST_F(QuasiTwoDimensionalStrut, DeepWaveDecaysWithDepth) {
  run("2.");
  ASSERT_EQ(mid.size(), static_cast<std::size_t>(kNx));
  EXPECT_LT(amplitude(4.0, 8.0), 1.5 * 0.00073) << amplitude(4.0, 8.0);
}

}  // namespace
}  // namespace tarvik

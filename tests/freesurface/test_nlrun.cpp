// Whole run under the non-linear free-surface model (isFS 4) through the
// executable: a submerged spheroid in a uniform stream feels the wave
// resistance of the linearised conditions, the free-surface state stays
// symmetric about the centre plane, and the per-panel residual file agrees
// with the residual history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/resultfixtures.hpp"
#include "run/flowcase.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

using test::box;

// The numbers after the header line of a free-format file.
std::vector<double> numbers_after_header(const fs::path& p) {
  std::ifstream in(p);
  std::string header;
  std::getline(in, header);
  std::vector<double> v;
  double a;
  while (in >> a) v.push_back(a);
  return v;
}

// Fx of every step from the force history (rows t, Fx, Fy, Fz, ...).
std::vector<double> drag_history(const fs::path& d) {
  std::vector<double> fx;
  for (const auto& row : test::number_rows(d / "forces_body_0001_Tarvik.dat")) fx.push_back(row[1]);
  return fx;
}

constexpr int kNx = 24, kNy = 12, kSteps = 20, kIter = 3;

// Spheroid of half-length 1 and radius 0.2, axis 0.5 below the surface, in a
// 2 m/s stream; free-surface grid 24 x 12 over (-3, 6) x (-2.5, 2.5), 20 steps
// of 0.1 s with three non-linear iterations each, under the model isFS.
fs::path run_spheroid(const fs::path& dir, int isFS) {
  const fs::path d = dir / ("isFS" + std::to_string(isFS));
  fs::create_directories(d);
  write_mesh_file(d / "spheroid.dat", spheroid_mesh(1.0, 0.2, 8, 12));
  test::write_file(
      d / "flow.dat",
      box("Name", "spheroid") + box("No. bodies", "1") + box("Body 1: Mesh", "spheroid.dat") +
          box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -0.5") +
          box("Free stream velocities", "2. 0. 0.") + box("Fluid density", "1000.") +
          box("Number of time steps", std::to_string(kSteps)) + box("Time step value", "0.1") +
          box("NL max. iter", std::to_string(kIter)) + box("Free Surface ?", std::to_string(isFS)) +
          box("Free Surface: initial position", "0.") + box("Free Surface: no. panels", "24 12") +
          box("Free Surface: boundaries", "-3. 6. -2.5 2.5"));
  std::string out;
  EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  // The empty Kutta system of a non-lifting case is not handed to LAPACK.
  EXPECT_EQ(out.find("On entry to"), std::string::npos) << out;
  return d;
}

TEST(NonLinearFreeSurface, SubmergedSpheroidRun) {
  const fs::path dir = test::scratch_dir();
  const fs::path d = run_spheroid(dir, 4);

  // Wave resistance (d'Alembert gives none without the free surface); at this
  // small wave slope the non-linear conditions give the drag of the
  // conditions linearised about the stream.
  const std::vector<double> fx = drag_history(d), fx1 = drag_history(run_spheroid(dir, 1));
  ASSERT_EQ(fx.size(), static_cast<std::size_t>(kSteps));
  ASSERT_EQ(fx1.size(), static_cast<std::size_t>(kSteps));
  for (int k = 9; k < kSteps; ++k) {
    EXPECT_GT(fx[k], 5.0) << "step " << k + 1;
    EXPECT_TRUE(test::Approx(fx[k], fx1[k], 0.0, 0.1)) << "step " << k + 1;
  }

  // History: iter, reskutta, reseta, resphi for every iteration, all finite.
  const std::vector<double> hist = numbers_after_header(d / "residuals_Tarvik.dat");
  ASSERT_EQ(hist.size(), 4u * kIter * kSteps);
  for (double v : hist) ASSERT_TRUE(std::isfinite(v));

  // The per-panel file of the last check: its norms are the last history row.
  const std::vector<double> res = numbers_after_header(d / "residuals_FS.dat");
  ASSERT_EQ(res.size(), 5u * kNx * kNy);
  double sumEta = 0, sumPhi = 0;
  for (std::size_t p = 0; p < res.size() / 5; ++p) {
    sumEta += res[5 * p + 3] * res[5 * p + 3];
    sumPhi += res[5 * p + 4] * res[5 * p + 4];
  }
  EXPECT_TRUE(test::Approx(std::sqrt(sumEta), hist[hist.size() - 2], 0.0, 1e-12));
  EXPECT_TRUE(test::Approx(std::sqrt(sumPhi), hist[hist.size() - 1], 0.0, 1e-12));

  // The model leaves the elevation at rest, so the kinematic residual is
  // minus the source; potential, source and residuals are mirror images
  // about the centre plane y = 0.
  const auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
  ASSERT_EQ(zones.size(), 1u);
  ASSERT_EQ(zones[0].variables[4], "doublet");
  ASSERT_EQ(zones[0].variables[5], "source");
  const std::vector<double>&eta = zones[0].values[3], &mu = zones[0].values[4], &sigma = zones[0].values[5];
  ASSERT_EQ(mu.size(), static_cast<std::size_t>(kNx * kNy));
  double muMax = 0.0;
  for (int c = 0; c < kNx; ++c)
    for (int j = 0; j < kNy; ++j) {
      const int p = c * kNy + j, q = c * kNy + kNy - 1 - j;
      EXPECT_EQ(eta[p], 0.0);
      EXPECT_TRUE(test::Approx(res[5 * p + 3], -sigma[p], 1e-6, 1e-5)) << "panel " << p + 1;
      EXPECT_TRUE(test::Approx(mu[p], mu[q], 1e-9, 1e-6)) << "panel " << p + 1;
      EXPECT_TRUE(test::Approx(res[5 * p + 4], res[5 * q + 4], 1e-9, 1e-6)) << "panel " << p + 1;
      muMax = std::max(muMax, std::fabs(mu[p]));
    }
  EXPECT_GT(muMax, 1e-3);
}

// Sphere of radius 1 with its centre f below the surface at Froude number
// U / sqrt(g a) = 1 (Kelvin wavelength 2 pi), impulsively started, on a grid
// of lambda/10 panels at U dt/dx = 1. Regressions: the non-linear model
// stopped on "Divergence found in residuals !" at step 3 with f = 3, and at
// step 8 with f = 2, where the two-panel wave of its non-linear terms grew
// behind the sphere. Its drag follows that of the linearised model with the
// same first-order time differences, to which it reduces at small slope; its
// quadratic terms raise it by 10 to 15 % over these steps.
fs::path run_sphere(const fs::path& dir, int isFS, int steps, const std::string& depth) {
  const fs::path d = dir / ("sphere" + std::to_string(isFS) + "_" + depth);
  fs::create_directories(d);
  write_mesh_file(d / "sphere.dat", sphere_mesh(1.0, 12, 12));
  test::write_file(d / "flow.dat",
                   box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
                       box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -" + depth) +
                       box("Free stream velocities", "3.1321 0. 0.") + box("Fluid density", "1000.") +
                       box("Number of time steps", std::to_string(steps)) + box("Time step value", "0.2") +
                       box("NL max. iter", "10") + box("Free Surface ?", std::to_string(isFS)) +
                       box("Time order", "1") + box("Free Surface: initial position", "0.") +
                       box("Free Surface: no. panels", "30 20") +
                       box("Free Surface: boundaries", "-6.28 12.57 -6.28 6.28"));
  std::string out;
  EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  return d;
}

TEST(NonLinearFreeSurface, SphereAtFroudeOneOnTheWavelengthGrid) {
  const fs::path dir = test::scratch_dir();
  constexpr int steps = 14;
  for (const std::string depth : {"3.", "2."}) {
    SCOPED_TRACE("depth " + depth);
    const std::vector<double> fx = drag_history(run_sphere(dir, 4, steps, depth)),
                              fx1 = drag_history(run_sphere(dir, 1, steps, depth));
    ASSERT_EQ(fx.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(fx1.size(), static_cast<std::size_t>(steps));
    for (int k = 4; k < steps; ++k) {
      EXPECT_GT(fx1[k], 100.0) << "step " << k + 1;
      EXPECT_TRUE(test::Approx(fx[k], fx1[k], 0.0, 0.2)) << "step " << k + 1;
    }
  }
}

// Sphere of radius 1, centre 2.5 down, at Froude number 1 on a short grid of
// lambda/10 panels whose outflow edge lies 1.3 lambda behind it,
// impulsively started, U dt/dx = 1, 60 steps (twice the time the waves take
// to reach the edge); with damping layers of 0.3 lambda downstream and on
// both sides or without. Regressions: without layers the potential of the
// outflow column grew from step to step as the train arrived, where the
// non-linear terms of the cut-off surface do not cancel, and the run stopped
// at step 31 with "Divergence found in residuals !"; with layers the
// non-linear model took them as plain panels without damping and its drag
// left that of the linearised model by up to 9 %.
fs::path run_short_grid(const fs::path& dir, int isFS, bool layers, double radius = 1.0) {
  const fs::path d =
      dir / ("short" + std::to_string(isFS) + (layers ? "_layers" : "") + (radius != 1.0 ? "_small" : ""));
  fs::create_directories(d);
  write_mesh_file(d / "sphere.dat", sphere_mesh(radius, 12, 12));
  std::string damping;
  if (layers)
    damping = box("Free Surface: damping layers ? ", "1") +
              box("Free Surface: damping distances ", "0. 1.88 1.88 1.88") +
              box("Free Surface: damping strength ", "0. 6.26 6.26 6.26");
  test::write_file(d / "flow.dat",
                   box("Name", "sphere") + box("No. bodies", "1") + box("No. cores ", "1") +
                       box("Body 1: Mesh", "sphere.dat") + box("Body 1: Lifting", "0") +
                       box("Body 1: Mesh: Translations", "0. 0. -2.5") +
                       box("Free stream velocities", "3.1321 0. 0.") + box("Fluid density", "1000.") +
                       box("Number of time steps", "60") + box("Time step value", "0.2006") +
                       box("NL max. iter", "5") + box("Free Surface ?", std::to_string(isFS)) +
                       box("Time order", "1") + box("Free Surface: initial position", "0.") +
                       box("Free Surface: no. panels", "18 14") +
                       box("Free Surface: boundaries", "-3.1416 8.1681 -4.3982 4.3982") + damping);
  std::string out;
  EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  return d;
}

// The drag of the last 20 steps against the linearised model's on the same
// grid, step by step. The quadratic terms raise the wave resistance here by
// 10 to 20 %; the damping layers take up the transient of both models alike,
// so that the ratio of the two drags is the same with layers as without.
std::vector<double> drag_ratios(const fs::path& dir, bool layers, double radius = 1.0) {
  const std::vector<double> fx = drag_history(run_short_grid(dir, 4, layers, radius)),
                            fx1 = drag_history(run_short_grid(dir, 1, layers, radius));
  EXPECT_EQ(fx.size(), 60u);
  EXPECT_EQ(fx1.size(), 60u);
  std::vector<double> r;
  for (std::size_t k = 40; k < std::min<std::size_t>(60, std::min(fx.size(), fx1.size())); ++k) {
    EXPECT_GT(fx1[k], 200.0 * std::pow(radius, 6)) << "step " << k + 1;
    r.push_back(fx[k] / fx1[k]);
    EXPECT_GT(r.back(), 1.0) << "step " << k + 1;
    EXPECT_LT(r.back(), 1.2) << "step " << k + 1;
  }
  return r;
}

TEST(NonLinearFreeSurface, WaveTrainLeavesAShortGridAsInTheLinearisedModel) {
  const fs::path dir = test::scratch_dir();
  const std::vector<double> open = drag_ratios(dir, false), damped = drag_ratios(dir, true);
  ASSERT_EQ(open.size(), damped.size());
  for (std::size_t k = 0; k < open.size(); ++k)
    EXPECT_TRUE(test::Approx(damped[k], open[k], 0.0, 0.02)) << "step " << k + 41;
}

// The same sphere at 0.6 of the radius, at the same depth: a source of the
// waves 0.6^3 = 0.216 as strong. The quadratic terms are of second order in
// the waves and the body's own flow, so their share of the wave resistance
// falls in proportion to the strength, and the model becomes the linearised
// one as the body vanishes. (A share that stayed would be a term linear in
// the disturbance, that is a fault of the linear part.)
TEST(NonLinearFreeSurface, QuadraticShareFallsWithTheBodysStrength) {
  const fs::path dir = test::scratch_dir();
  auto share = [](const std::vector<double>& r) {
    double s = 0.0;
    for (double x : r) s += x;
    return s / static_cast<double>(r.size()) - 1.0;
  };
  const double big = share(drag_ratios(dir, false)), small = share(drag_ratios(dir, false, 0.6));
  EXPECT_GT(big, 0.05);
  EXPECT_TRUE(test::Approx(small / big, 0.216, 0.0, 0.3)) << big << " " << small;
}

}  // namespace
}  // namespace tarvik

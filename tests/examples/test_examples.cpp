// The bundled example cases, run as a user runs them (the folder copied, its
// meshes made by the tarvik_meshgen lines of its flow file, the
// boundary-layer stand-in in place where the case couples one): each ends
// normally and gives the number that physics predicts for it, the exact
// pressure of a sphere, the lifting-surface lift of a wing, Havelock's wave resistance,
// the attraction of a sphere by its image, the whole wing of a half wing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "output/resultfixtures.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;
constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

const fs::path examples = fs::path(TARVIK_SOURCE_DIR) / "examples";

// Runs command (a program and arguments fixed by the repository) in dir.
int run_in(const fs::path& dir, const std::string& command, std::string* out) {
  std::FILE* p = popen(("cd '" + dir.string() + "' && " + command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int st = pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream s(line);
  for (double x; s >> x;) v.push_back(x);
  return v;
}

// The rows of a fixed-point history file, header left out.
std::vector<std::vector<double>> rows_of(const fs::path& p) {
  std::vector<std::vector<double>> rows;
  for (const std::string& l : lines_of(p))
    if (l.find("VARIABLES") == std::string::npos && !l.empty()) rows.push_back(numbers_of(l));
  return rows;
}

// The rows of a free-format history file, whose records continue on a second
// line: the numbers of the file regrouped by width.
std::vector<std::vector<double>> records_of(const fs::path& p, std::size_t width) {
  std::vector<double> all;
  for (const std::string& l : lines_of(p))
    if (l.find("VARIABLES") == std::string::npos)
      for (double x : numbers_of(l)) all.push_back(x);
  std::vector<std::vector<double>> rows;
  for (std::size_t k = 0; k + width <= all.size(); k += width)
    rows.emplace_back(all.begin() + k, all.begin() + k + width);
  return rows;
}

struct ExampleRun {
  fs::path dir;
  std::string out;
};

// Copies examples/name into base/name, makes its meshes and runs it there;
// fails the test unless the run ends normally (exit 0, status 0, the last
// message of a normal end).
ExampleRun run_example(const fs::path& base, const std::string& name, bool coupled = false) {
  ExampleRun r;
  r.dir = base / name;
  fs::copy(examples / name, r.dir, fs::copy_options::recursive);
  for (const std::string& line : lines_of(r.dir / "flow.dat")) {
    const std::string tool = "  tarvik_meshgen ";
    if (line.rfind(tool, 0) != 0) continue;
    std::istringstream words(line.substr(tool.size()));
    std::string file;
    for (std::string w; words >> w;)
      if (w.size() > 4 && w.compare(w.size() - 4, 4, ".dat") == 0) {
        file = w;
        break;
      }
    if (fs::exists(r.dir / file)) continue;  // shipped with the case
    std::string out;
    EXPECT_EQ(run_in(r.dir, std::string("'") + TARVIK_MESHGEN + "' " + line.substr(tool.size()), &out), 0)
        << line << "\n"
        << out;
  }
  std::string args = "flow=flow.dat";
  if (coupled) {
    const fs::path vyrn = r.dir / "BL" / "Vyrn";
    fs::create_directories(vyrn);
    fs::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
    for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
      fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn" / f, vyrn / f);
    args += " bl=BL";
  }
  EXPECT_EQ(test::run_tarvik(r.dir, args, &r.out), 0) << r.out;
  EXPECT_EQ(test::read_file(r.dir / "status.dat"), " 0\n");
  EXPECT_NE(r.out.find("Normal end of Tarvik"), std::string::npos) << r.out;
  return r;
}

// Lifting-surface lift slope per radian of a rectangular wing of aspect ratio
// 4 to 6 with a 12 % section: the flat plate's (E.O. Tuck's fit, 3.624,
// 3.957 and 4.216 at 4, 5 and 6, linear between), plus 6 % (low) to 9 %
// (high) for the thickness.
struct SlopeBand {
  double low, high;
};
SlopeBand lifting_surface_slope(double AR) {
  const double t = std::clamp(AR - 4.0, 0.0, 2.0);
  const double flat = t <= 1.0 ? 3.624 + t * (3.957 - 3.624) : 3.957 + (t - 1.0) * (4.216 - 3.957);
  return {1.06 * flat, 1.09 * flat};
}

// Havelock's wave resistance coefficient R / (0.5 rho U^2 pi a^2) of a sphere
// of radius a, centre at depth f, at Froude number Fa = U / sqrt(g a):
// 8 (k a)^4 int_0^pi/2 sec^5 t exp(-2 k f sec^2 t) dt, k = g / U^2.
double havelock_cw(double Fa, double fOverA) {
  const double ka = 1.0 / (Fa * Fa);
  const int n = 20000;
  const double h = 0.5 * kPi / n;
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    const double sec = 1.0 / std::cos((i + 0.5) * h);
    s += std::pow(sec, 5) * std::exp(-2.0 * ka * fOverA * sec * sec);
  }
  return 8.0 * std::pow(ka, 4) * s * h;
}

// Attraction of a sphere of radius a moving at U parallel to a rigid wall,
// its centre at h from the wall: the image dipole's force to leading order,
// 3 pi rho U^2 a^6 / (16 h^4).
double wall_attraction(double rho, double U, double a, double h) {
  return 3.0 * kPi * rho * U * U * std::pow(a, 6) / (16.0 * std::pow(h, 4));
}

// The cell values of variable var of a Tecplot zone with the centres of the
// cells (mean of their four nodes).
struct Cells {
  std::vector<Vec3> centre;
  std::vector<double> value;
};
Cells cells_of(const test::TecZone& z, int var) {
  Cells c;
  c.value = z.values[static_cast<std::size_t>(var)];
  auto node = [&](int i, int j) {
    const std::size_t k = static_cast<std::size_t>(j * z.I + i);
    return Vec3(z.values[0][k], z.values[1][k], z.values[2][k]);
  };
  for (int j = 0; j + 1 < z.J; ++j)
    for (int i = 0; i + 1 < z.I; ++i)
      c.centre.push_back(0.25 * (node(i, j) + node(i + 1, j) + node(i + 1, j + 1) + node(i, j + 1)));
  return c;
}

// The picture and the plot that tools/picture.py draws of a run's folder: both
// written, PNG files, each under 200 kB. Left out when the Python found has no
// matplotlib (make deps installs it).
void expect_pictures(const fs::path& dir) {
  if (run_in(dir, "/usr/bin/python3 -c 'import matplotlib, numpy'", nullptr) != 0) {
    std::printf("tools/picture.py not checked: /usr/bin/python3 has no matplotlib\n");
    return;
  }
  for (const char* png : {"picture.png", "plot.png"}) fs::remove(dir / png);  // the copies of the example's
  std::string out;
  ASSERT_EQ(run_in(dir, "'" + (fs::path(TARVIK_SOURCE_DIR) / "tools" / "picture.py").string() + "' .", &out),
            0)
      << out;
  for (const char* png : {"picture.png", "plot.png"}) {
    SCOPED_TRACE(png);
    ASSERT_TRUE(fs::exists(dir / png));
    EXPECT_EQ(test::read_file(dir / png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_LT(fs::file_size(dir / png), 200u * 1024u);
  }
}

// What the downstream damping layer leaves of the steady waves, from the
// free-surface series of the last `window` seconds of a run (the waves swing
// with the start-up oscillation, so each figure is the largest over those
// steps): the wave arriving at the layer (the largest |eta| over the
// wavelength of grid before it), the largest |eta| of the outermost column
// and of any column of the layer, all over the rows between the side layers.
// The grid before the layers ends at x = xInner and |y| = yInner.
struct LayerWaves {
  double arriving = 0.0, outermost = 0.0, layer = 0.0;
  int steps = 0;
};
LayerWaves downstream_layer(const fs::path& file, double window, double xInner, double yInner,
                            double lambda) {
  LayerWaves w;
  const auto zones = test::read_tecplot(file);
  if (zones.empty()) return w;
  for (const test::TecZone& z : zones) {
    if (z.solutionTime < zones.back().solutionTime - window - 1e-9) continue;
    ++w.steps;
    const Cells c = cells_of(z, 3);
    double xLast = -1e300;
    for (const Vec3& x : c.centre) xLast = std::max(xLast, x[0]);
    for (std::size_t k = 0; k < c.value.size(); ++k) {
      const Vec3& x = c.centre[k];
      if (std::fabs(x[1]) > yInner) continue;
      const double a = std::fabs(c.value[k]);
      if (x[0] < xInner && x[0] >= xInner - lambda) w.arriving = std::max(w.arriving, a);
      if (x[0] > xInner) w.layer = std::max(w.layer, a);
      if (x[0] > xLast - 1e-6) w.outermost = std::max(w.outermost, a);
    }
  }
  return w;
}

// The sphere in a uniform stream: Cp = 1 - 9/4 sin^2 theta on every panel
// (16 x 16 panels leave it within 0.03), and no force (d'Alembert).
TEST(Examples, SphereHasTheExactPressure) {
  const ExampleRun r = run_example(test::scratch_dir(), "sphere");
  const auto zones = test::read_tecplot(r.dir / "Cp_body_0001_last_Tarvik.dat");
  ASSERT_EQ(zones.size(), 1u);
  const Cells c = cells_of(zones[0], 3);
  ASSERT_EQ(c.value.size(), 256u);
  double worst = 0.0, cpMin = 1.0;
  for (std::size_t k = 0; k < c.value.size(); ++k) {
    const Vec3& x = c.centre[k];
    const double sin2 = (x[1] * x[1] + x[2] * x[2]) / VECDOT(x, x);
    worst = std::max(worst, std::fabs(c.value[k] - (1.0 - 2.25 * sin2)));
    cpMin = std::min(cpMin, c.value[k]);
  }
  EXPECT_LT(worst, 0.04);
  EXPECT_TRUE(Approx(cpMin, -1.25, 0.05));
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 1u);
  const double q = 0.5 * 1000.0 * kPi;  // dynamic pressure times the frontal area
  for (int i = 1; i <= 6; ++i) EXPECT_LT(std::fabs(f[0][i]), 1e-6 * q) << i;
}

// The wing of aspect ratio 4 at 5 degrees: the lift within 3 % of the band
// of lifting-surface theory for its section (0.335 to 0.345; the 10 coarse
// strips overestimate the converged lift, the ten chords of wake
// underestimate the steady one; Prandtl's lifting line, 0.352, is no
// reference at this aspect ratio), the pressure drag positive; its ParaView
// series list steps 0, 10, 20 and 30 (the wake from step 10), each piece
// loads in VTK, and the last step lies in the "_last_" pieces.
TEST(Examples, WingLiftsAsTheLiftingSurfaceAndWritesParaviewSeries) {
  const ExampleRun r = run_example(test::scratch_dir(), "wing");
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 40u);
  const double qS = 0.5 * 1025.0 * 100.0 * 4.0;
  const double cl = f.back()[3] / qS;
  const SlopeBand band = lifting_surface_slope(4.0);
  const double alpha = 5.0 * kPi / 180.0;
  EXPECT_GT(cl, 0.97 * band.low * alpha) << cl;
  EXPECT_LT(cl, 1.03 * band.high * alpha) << cl;
  EXPECT_GT(f.back()[1], 0.0);
  EXPECT_EQ(f.back()[3], f.back()[6]);  // no hydrostatic part without a free surface

  test::SeriesExpect e;
  for (const char* stem : {"Cp_body_0001", "Wake_body_0001"}) {
    std::vector<std::string> files;
    for (int step : {0, 10, 20, 30})
      if (step > 0 || stem[0] == 'C')
        files.push_back(std::string("paraview_time_series/") + stem + "_Tarvik_" + std::to_string(step) +
                        ".vts");
    e.collections[r.dir / (std::string(stem) + "_Tarvik.pvd")] = files;
    EXPECT_GT(fs::file_size(r.dir / (std::string(stem) + "_last_Tarvik.vts")), 0u) << stem;
  }
  expect_pictures(r.dir);
  const std::string report = test::check_with_vtk(e, r.dir);
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The same wing by GMRES at a tolerance of 1e-10: the forces of the direct
// solver within 1e-6 of the lift, every step's Kutta iterations converged
// (down to what the solves can resolve: no "NL max. iter" warning), and the
// convergence history in fort.20 of the folder the program runs in.
TEST(Examples, GmresGivesTheForcesOfTheDirectSolver) {
  const fs::path base = test::scratch_dir();
  const ExampleRun g = run_example(base, "gmres");
  const ExampleRun d = run_example(base, "wing");
  const auto fg = rows_of(g.dir / "forces_body_0001_Tarvik.dat");
  const auto fd = rows_of(d.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(fg.size(), fd.size());
  for (std::size_t it = 2; it < fg.size(); ++it)
    for (int i : {1, 3}) EXPECT_TRUE(Approx(fg[it][i], fd[it][i], 1e-6 * fd[it][3])) << it << " " << i;
  EXPECT_EQ(g.out.find("ended at \"NL max. iter\""), std::string::npos) << g.out;
  EXPECT_NE(test::read_file(g.dir / "fort.20").find("CONVERGENCE HISTORY FOR GMRES"), std::string::npos);
}

// The sphere two radii below the Neumann-Kelvin free surface at Froude
// number 1.2: a wave resistance, the mean over the last 4 wavelengths of run
// (one period of the start-up oscillation), of Havelock's less 8 % on panels
// of lambda/12 and a sphere of 16 x 16 (between -16 % and 0); its vertical
// force carries the buoyancy of the panelled sphere, its pressure force does
// not. The damping layers of the docs' recipe (1.5 lambda downstream, lambda/2
// at the sides, 3 U) take the waves out: the outermost column carries at most
// a tenth of the wave arriving at the layer, no column more than it.
TEST(Examples, SubmergedSphereFeelsHavelocksWaveResistance) {
  const ExampleRun r = run_example(test::scratch_dir(), "submerged_sphere");
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 96u);
  const double U = 3.7586, q = 0.5 * 1000.0 * U * U * kPi, lambda = 2.0 * kPi * U * U / kG;
  const std::size_t window = 48;  // 4 lambda / (U dt)
  double fx = 0.0;
  for (std::size_t k = f.size() - window; k < f.size(); ++k) fx += f[k][1] / window;
  const double ratio = fx / q / havelock_cw(U / std::sqrt(kG), 2.0);
  EXPECT_GT(ratio, 0.84);
  EXPECT_LT(ratio, 1.0);
  const double buoyancy = 1000.0 * kG * 4.0 / 3.0 * kPi;
  EXPECT_TRUE(Approx(f.back()[3] - f.back()[6], buoyancy, 0.0, 0.05));
  EXPECT_LT(std::fabs(f.back()[6]), 0.02 * buoyancy);

  const auto fsz = test::read_tecplot(r.dir / "free_surface_last_Tarvik.dat");
  ASSERT_EQ(fsz.size(), 1u);
  EXPECT_EQ(fsz[0].J - 1, 27 + 18);  // eighteen damping panels downstream, none upstream
  EXPECT_EQ(fsz[0].I - 1, 18 + 12);
  const LayerWaves w =
      downstream_layer(r.dir / "free_surface_Tarvik.dat", 4.0 * lambda / U, 13.5, 6.75, lambda);
  EXPECT_GE(w.steps, 3);
  EXPECT_GT(w.arriving, 0.2);  // the waves of about 0.3 m reach the layer
  EXPECT_LT(w.outermost, 0.1 * w.arriving);
  EXPECT_LT(w.layer, w.arriving);
  // Residual records span two lines under a free surface: iter, reskutta, reseta, resphi.
  const auto res = records_of(r.dir / "residuals_Tarvik.dat", 4);
  ASSERT_FALSE(res.empty());
  EXPECT_EQ(res[0][0], 1.0);
  expect_pictures(r.dir);
}

// The complex amplitude A = a - i b of the wave eta = a cos k x + b sin k x + c
// = Re(A e^{ikx}) + c of wavenumber k fitted by least squares to the values at
// x0 <= x <= x1.
std::complex<double> fitted_wave(const std::vector<double>& x, const std::vector<double>& eta, double k,
                                 double x0, double x1) {
  double A[3][4] = {};
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] < x0 || x[i] > x1) continue;
    const double r[4] = {std::cos(k * x[i]), std::sin(k * x[i]), 1.0, eta[i]};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 4; ++b) A[a][b] += r[a] * r[b];
  }
  for (int c = 0; c < 3; ++c)  // Gauss-Jordan; the normal matrix is positive definite
    for (int a = 0; a < 3; ++a)
      if (a != c) {
        const double f = A[a][c] / A[c][c];
        for (int b = 0; b < 4; ++b) A[a][b] -= f * A[c][b];
      }
  return {A[0][3] / A[0][0], -A[1][3] / A[1][1]};
}

// The hydrofoil under the Neumann-Kelvin surface: at mid-span, over two
// wavelengths from 1.5 m behind the foil, the wave of the 2-D linear theory
// of its section at the lift coefficient of its midspan strip (0.0374 m at
// CL = 0.615: the exact-body linear solution of a NACA 0012 at a mid-chord
// depth of 1.034 chords and chord Froude number 0.567, shipped as
// "wave_2d.dat"). The mid-span wave swings with the start-up oscillation
// (from 0.79 to 0.96 of theory's over the last 4 wavelengths of run, 0.87 on
// the mean, on these panels) and keeps theory's phase. The midspan strip lifts
// as the section under the surface (2-D CL 0.73 at 5 degrees) less the span's
// downwash. The damping layers of the docs' recipe for a foil this deep (2
// lambda downstream, 1.5 U) take the waves out: the outermost column carries
// at most a tenth of the wave arriving at the layer, and no crest piles up.
TEST(Examples, HydrofoilMakesTheWaveOfTheSectionAtMidSpan) {
  const ExampleRun r = run_example(test::scratch_dir(), "hydrofoil");
  const double U = 1.776, q = 0.5 * 1000.0 * U * U, span = 6.0, dt = 0.1126, k = kG / (U * U);
  const double lambda = 2.0 * kPi / k;
  const auto f2d = records_of(r.dir / "forces_body_0001_Tarvik_2D.dat", 4);
  ASSERT_EQ(f2d.size(), 112u);
  const double cl = f2d.back()[3] / (q * span);
  EXPECT_GT(cl, 0.55);
  EXPECT_LT(cl, 0.68);

  // The shipped 2-D theory: far downstream a lift part of 0.03424 m per unit
  // CL and a thickness part of 0.01781 m, 31.8 degrees behind it.
  std::vector<double> tx, tl, tt;
  for (const std::string& line : lines_of(r.dir / "wave_2d.dat"))
    if (!line.empty() && line[0] != '#') {
      const auto v = numbers_of(line);
      ASSERT_EQ(v.size(), 3u) << line;
      tx.push_back(v[0]);
      tl.push_back(v[1]);
      tt.push_back(v[2]);
    }
  const std::complex<double> AL = fitted_wave(tx, tl, k, 6.0, 12.0), AT = fitted_wave(tx, tt, k, 6.0, 12.0);
  EXPECT_TRUE(Approx(std::abs(AL), 0.03424, 0.0, 0.01));
  EXPECT_TRUE(Approx(std::abs(AT), 0.01781, 0.0, 0.01));
  EXPECT_NEAR(std::arg(AL / AT) * 180.0 / kPi, 31.8, 1.0);

  // The saved mid-span rows of the last 4 wavelengths of run, each against the
  // theory at its step's lift.
  const auto cuts = test::read_tecplot(r.dir / "free_surface_Tarvik_2D.dat");
  double sum = 0.0;
  int n = 0;
  for (const test::TecZone& z : cuts) {
    const int step = static_cast<int>(std::lround(z.solutionTime / dt));
    if (step < 1 || step > 112 || (112 - step) * dt * U > 4.0 * lambda) continue;
    ASSERT_EQ(z.values.size(), 9u);
    const double c = f2d[static_cast<std::size_t>(step - 1)][3] / (q * span);
    const std::complex<double> run = fitted_wave(z.values[0], z.values[3], k, 2.0, 6.0);
    const std::complex<double> theory = c * AL + AT;
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_GT(std::abs(run) / std::abs(theory), 0.7);
    EXPECT_LT(std::abs(run) / std::abs(theory), 1.05);
    EXPECT_LT(std::fabs(std::arg(run / theory)) * 180.0 / kPi, 20.0);
    sum += std::abs(run) / std::abs(theory);
    ++n;
  }
  ASSERT_GE(n, 5);
  EXPECT_GT(sum / n, 0.8);
  EXPECT_LT(sum / n, 0.95);

  const LayerWaves w =
      downstream_layer(r.dir / "free_surface_Tarvik.dat", 4.0 * lambda / U, 7.1, 4.0, lambda);
  EXPECT_GE(w.steps, 5);
  EXPECT_GT(w.arriving, 0.03);
  EXPECT_LT(w.outermost, 0.1 * w.arriving);
  // The train still grows a little as it runs into the layer (the tips'
  // waves); a crest piled up by too strong a layer would stand far higher.
  EXPECT_LT(w.layer, 1.1 * w.arriving);
}

// The double-body linearisation of the same case: the double-body flow pulls
// the sphere towards its image as the image dipole does (the copy's force in
// the double-body file is that pull, downwards), and the waves resist.
TEST(Examples, DoubleBodyFreeSurfaceHasTheWallAttraction) {
  const ExampleRun r = run_example(test::scratch_dir(), "double_body_fs");
  const double U = 3.7586;
  const auto db = records_of(r.dir / "forces_body_DB_0001_Tarvik.dat", 4);
  ASSERT_EQ(db.size(), 40u);
  EXPECT_TRUE(Approx(-db.back()[3], wall_attraction(1000.0, U, 1.0, 2.0), 0.0, 0.1));
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 40u);
  const double cw = f.back()[1] / (0.5 * 1000.0 * U * U * kPi);
  EXPECT_GT(cw, 0.5 * havelock_cw(U / std::sqrt(kG), 2.0));
  EXPECT_LT(cw, havelock_cw(U / std::sqrt(kG), 2.0));
  EXPECT_TRUE(fs::exists(r.dir / "Cp_body_DB_0001_last_Tarvik.dat"));
}

// The sphere below a wall modelled by its image: the attraction of the image
// dipole within 10 % in the pressure force, the image body's force its
// mirror, the buoyancy in the total.
TEST(Examples, ImageBodyPullsTheSphereTowardsTheWall) {
  const ExampleRun r = run_example(test::scratch_dir(), "image_body");
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  const auto fi = rows_of(r.dir / "forces_body_sym_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(fi.size(), 1u);
  EXPECT_TRUE(Approx(f[0][6], wall_attraction(1000.0, 3.7586, 1.0, 2.0), 0.0, 0.1)) << f[0][6];
  EXPECT_TRUE(Approx(fi[0][6], -f[0][6], 1e-9, 1e-9));
  EXPECT_TRUE(Approx(f[0][3] - f[0][6], 1000.0 * kG * 4.0 / 3.0 * kPi, 0.0, 0.05));
  EXPECT_LT(std::fabs(f[0][1]), 1e-6 * f[0][6]);
}

// flow with the value line of its entry "key" replaced by value.
std::string with_value(std::string flow, const std::string& key, const std::string& value) {
  const std::size_t k = flow.find("++ " + key + " ++\n");
  EXPECT_NE(k, std::string::npos) << key;
  const std::size_t v = flow.find('\n', flow.find('\n', k) + 1) + 1;  // below the closing rule
  return flow.replace(v, flow.find('\n', v) - v, value);
}

// The whole wing of a half-wing mesh whose root strip is strip 1 at y =
// -span/2: the strips moved to y = 0 .. span, and beside them their mirror
// images in y = 0 (reversed, corners 2, 1, 4, 3), so that the trailing edge
// runs tip to tip with y growing.
BodyMesh whole_of_half(const BodyMesh& half, double span) {
  BodyMesh w;
  w.name = "whole wing";
  w.nSpan = 2 * half.nSpan;
  w.nChord = half.nChord;
  const int n = half.nNodes();
  for (const Vec3& p : half.nodes) w.nodes.push_back({p[0], -(p[1] + 0.5 * span), p[2]});
  for (const Vec3& p : half.nodes) w.nodes.push_back({p[0], p[1] + 0.5 * span, p[2]});
  for (int s = half.nSpan; s >= 1; --s)
    for (int c = 1; c <= half.nChord; ++c) {
      const auto& q = half.panels[static_cast<std::size_t>((s - 1) * half.nChord + c - 1)];
      w.panels.push_back({q[1], q[0], q[3], q[2]});
    }
  for (const auto& q : half.panels) w.panels.push_back({q[0] + n, q[1] + n, q[2] + n, q[3] + n});
  return w;
}

// Largest distance between the nodes of the half wing's wake (Tecplot file
// half) and those of the same half of the whole wing's (file whole), and the
// largest |z| of the half's root line.
struct WakeGap {
  double worst = 0.0, rootZ = 0.0;
};
WakeGap wake_gap(const fs::path& half, const fs::path& whole) {
  WakeGap g;
  const auto wh = test::read_tecplot(half);
  const auto ww = test::read_tecplot(whole);
  EXPECT_EQ(wh.size(), 1u);
  EXPECT_EQ(ww.size(), 1u);
  if (wh.size() != 1 || ww.size() != 1) return {1e300, 1e300};
  EXPECT_EQ(wh[0].J, ww[0].J);
  EXPECT_EQ(ww[0].I, 2 * wh[0].I - 1);
  const int off = wh[0].I - 1;  // the whole wing's root node
  for (int j = 0; j < std::min(wh[0].J, ww[0].J); ++j)
    for (int i = 0; i < wh[0].I; ++i) {
      const std::size_t a = static_cast<std::size_t>(j * wh[0].I + i);
      const std::size_t b = static_cast<std::size_t>(j * ww[0].I + i + off);
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += std::pow(wh[0].values[c][a] - ww[0].values[c][b], 2);
      g.worst = std::max(g.worst, std::sqrt(d2));
      if (i == 0) g.rootZ = std::max(g.rootZ, std::fabs(wh[0].values[2][a]));
    }
  return g;
}

// Half a wing of aspect ratio 5 with its root on the plane of symmetry, the
// other half its image, from an impulsive start (the example as shipped),
// after either velocity ramp, and with 15 degrees of dihedral (the mesh
// sheared, its sections upright): the side force and the wake of the same
// wing meshed whole (the strips and their mirror images, no image body),
// half the force within 0.1 % at every step, every wake node within 1e-3
// chord of the whole wing's, the root line on the plane; and the lift within
// 3 % of the lifting-surface band for aspect ratio 5 (0.439 to 0.452).
TEST(Examples, HalfWingOnItsPlaneOfSymmetryRunsAsTheWholeWing) {
  struct Case {
    const char* name;
    int ramp;
    double dihedral;  // degrees
  } cases[] = {{"impulsive", 0, 0.0}, {"linear ramp, dihedral", 1, 15.0}, {"sine ramp", 2, 0.0}};
  const fs::path base = test::scratch_dir();
  const ExampleRun shipped = run_example(base, "half_wing");
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path half = base / ("half_" + std::to_string(++k)),
                   whole = base / ("whole_" + std::to_string(k));
    fs::copy(shipped.dir, half, fs::copy_options::recursive);
    BodyMesh mesh = naca_wing_mesh("0012", 2.5, 1.0, 10, 20, true);
    for (Vec3& n : mesh.nodes) n[2] += (n[1] + 1.25) * std::tan(c.dihedral * kPi / 180.0);
    std::string flow = test::read_file(half / "flow.dat");
    if (c.ramp != 0) {
      for (const char* key : {"Velocity ramp", "Velocity ramp: duration"})
        flow += std::string("++++++++++++++++++++++++++++++++++++++++\n++ ") + key +
                " ++\n++++++++++++++++++++++++++++++++++++++++\nx\n\n";
      flow = with_value(with_value(flow, "Velocity ramp", std::to_string(c.ramp)), "Velocity ramp: duration",
                        "0.25");
    }
    if (k > 1) {
      write_mesh_file(half / "half_wing.dat", mesh);
      std::ofstream(half / "flow.dat") << flow;
      std::string out;
      ASSERT_EQ(test::run_tarvik(half, "flow=flow.dat", &out), 0) << out;
      ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    }
    fs::create_directories(whole);
    write_mesh_file(whole / "whole_wing.dat", whole_of_half(mesh, 2.5));
    flow = with_value(flow, "Double body ?", "0");
    flow = with_value(flow, "Body 1: Mesh", "whole_wing.dat");
    flow = with_value(flow, "Body 1: Mesh: Translations", "0. 0. 0.");
    std::ofstream(whole / "flow.dat") << flow;
    std::string out;
    ASSERT_EQ(test::run_tarvik(whole, "flow=flow.dat", &out), 0) << out;
    ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;

    const auto fh = rows_of(half / "forces_body_0001_Tarvik.dat");
    const auto fw = rows_of(whole / "forces_body_0001_Tarvik.dat");
    ASSERT_EQ(fh.size(), 40u);
    ASSERT_EQ(fw.size(), 40u);
    for (std::size_t it = 0; it < fh.size(); ++it)
      EXPECT_TRUE(Approx(2.0 * fh[it][2], fw[it][2], 0.0, 1e-3)) << "step " << it + 1;
    if (k == 1) {
      const double qS = 0.5 * 1025.0 * 100.0 * 5.0;
      const SlopeBand band = lifting_surface_slope(5.0);
      const double cl = 2.0 * fh.back()[2] / qS, alpha = 6.0 * kPi / 180.0;
      EXPECT_GT(cl, 0.97 * band.low * alpha) << cl;
      EXPECT_LT(cl, 1.03 * band.high * alpha) << cl;
    }
    const WakeGap g =
        wake_gap(half / "Wake_body_0001_last_Tarvik.dat", whole / "Wake_body_0001_last_Tarvik.dat");
    EXPECT_LT(g.worst, 1e-3);
    EXPECT_LT(g.rootZ, 1e-9);
  }
}

// The ramped stream and the dynamic positioning of a wing: during the ramp
// the lift grows, then the positioning finds the incidence that the
// lifting-surface band gives for a lift coefficient of 0.3 (4.35 to 4.47
// degrees) within 3 %, and the lift reaches its target.
TEST(Examples, PositioningFindsTheIncidenceOfTheTargetLift) {
  const ExampleRun r = run_example(test::scratch_dir(), "ramp_positioning");
  const auto dp = rows_of(r.dir / "dynPos_results.dat");
  ASSERT_EQ(dp.size(), 6u);  // due at steps 20, 30, .. 70
  // At no incidence the Kutta residual is all rounding: converged, no warning.
  EXPECT_EQ(r.out.find("ended at \"NL max. iter\""), std::string::npos) << r.out;
  const SlopeBand band = lifting_surface_slope(4.0);
  EXPECT_GT(dp.back()[3], 0.97 * 0.3 / band.high * 180.0 / kPi) << dp.back()[3];
  EXPECT_LT(dp.back()[3], 1.03 * 0.3 / band.low * 180.0 / kPi) << dp.back()[3];
  EXPECT_LT(std::fabs(dp.back()[4]), 1e-6);  // no leeway
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 70u);
  EXPECT_TRUE(Approx(f.back()[3], 61500.0, 0.0, 0.01));
  EXPECT_LT(std::fabs(f[18][3]), 1e-3 * 61500.0);  // step 19: at no incidence, no lift
  EXPECT_NE(r.out.find("% of time spent to update the position"), std::string::npos);
}

// The wing coupled with the boundary-layer stand-in: coupled at steps 15, 20,
// 25 and 30, a viscous drag of the flat-plate friction of its wetted area
// (laminar to Re 5e5, then turbulent), and the viscous columns in the files.
TEST(Examples, BoundaryLayerGivesTheSkinFriction) {
  const ExampleRun r = run_example(test::scratch_dir(), "boundary_layer", true);
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
  std::size_t couplings = 0;
  for (auto p = r.out.find("++++ Coupling with boundary layer ++++"); p != std::string::npos;
       p = r.out.find("++++ Coupling with boundary layer ++++", p + 1))
    ++couplings;
  EXPECT_EQ(couplings, 4u);
  EXPECT_EQ(lines_of(r.dir / "forces_body_0001_Tarvik.dat")[0],
            " VARIABLES=t,Fx,Fy,Fz,FxPres,FyPres,FzPres,FxVisc,FyVisc,FzVisc");
  const auto f = rows_of(r.dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 30u);
  const double re = 2.0 * 1.0 / 1e-6;
  const double plate = 0.5 * 1000.0 * 4.0 * 2.0 * 4.0 * (0.074 * std::pow(re, -0.2) - 1700.0 / re);
  EXPECT_EQ(f[14][7], 0.0);  // the stresses of step 15 enter the forces from step 16
  EXPECT_GT(f.back()[7], 0.9 * plate);
  EXPECT_LT(f.back()[7], 1.3 * plate);
  EXPECT_TRUE(Approx(f.back()[1], f.back()[4] + f.back()[7], 1e-6));
}

// Every example's README shows the picture and the plot shipped beside it,
// PNG files of under 200 kB each.
TEST(Examples, EveryReadmeShowsItsPictureAndPlot) {
  int cases = 0;
  for (const auto& d : fs::directory_iterator(examples)) {
    if (!fs::exists(d.path() / "flow.dat")) continue;
    ++cases;
    SCOPED_TRACE(d.path().filename().string());
    const std::string readme = test::read_file(d.path() / "README.md");
    for (const char* png : {"picture.png", "plot.png"}) {
      EXPECT_NE(readme.find(std::string("](") + png + ")"), std::string::npos) << png;
      ASSERT_TRUE(fs::exists(d.path() / png)) << png;
      EXPECT_EQ(test::read_file(d.path() / png).substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
      EXPECT_LT(fs::file_size(d.path() / png), 200u * 1024u) << png;
    }
  }
  EXPECT_GT(cases, 0);
}

// The wing's mesh is shipped: it is what the command in its flow file makes.
TEST(Examples, ShippedMeshIsWhatItsCommandMakes) {
  const fs::path dir = test::scratch_dir();
  std::string out;
  ASSERT_EQ(run_in(dir, std::string("'") + TARVIK_MESHGEN + "' wing 0012 4 1 10 20 wing.dat cosine", &out), 0)
      << out;
  EXPECT_EQ(test::read_file(dir / "wing.dat"), test::read_file(examples / "wing" / "wing_naca0012.dat"));
  EXPECT_NE(test::read_file(examples / "wing" / "flow.dat")
                .find("\n  tarvik_meshgen wing 0012 4 1 10 20 wing_naca0012.dat cosine\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvik

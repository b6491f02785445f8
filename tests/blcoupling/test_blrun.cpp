// A coupled run through the executable: a NACA 0012 wing at zero incidence in
// a uniform stream of water, coupled with the stand-in boundary-layer solver.
// The coupling runs at the due steps only, and the viscous drag it reports is
// that of a flat plate of the same wetted area and raises the total drag.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "blcoupling/blfixtures.hpp"
#include "run/flowcase.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

// The stand-in solver and its templates in dir/BL/Vyrn.
fs::path install_solver(const fs::path& dir) {
  const fs::path vyrn = dir / "BL" / "Vyrn";
  fs::create_directories(vyrn);
  fs::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
  for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
    fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn" / f, vyrn / f);
  return vyrn;
}

// Rows t, F, FPres (and FVisc when coupled) of every step.
std::vector<std::vector<double>> force_rows(const fs::path& file) {
  std::vector<std::vector<double>> f;
  for (const std::string& l : test::file_lines(file))
    if (l.find("VARIABLES") == std::string::npos) f.push_back(test::numbers_of(l));
  return f;
}

// Flat plate of the wetted area (about twice the planform of a thin
// section), laminar to Re 5e5, turbulent after: Cf = 0.074 Re^-0.2 - 1700/Re.
double plate_friction(double span, double chord, double U, double rho) {
  const double re = U * chord / 1e-6;
  return 0.5 * rho * U * U * 2.0 * span * chord * (0.074 * std::pow(re, -0.2) - 1700.0 / re);
}

TEST(BlCoupledRun, WingDragRisesByItsSkinFriction) {
  const fs::path dir = test::scratch_dir();
  const fs::path vyrn = install_solver(dir);
  const double span = 4.0, chord = 1.0, U = 1.0, rho = 1000.0;
  write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", span, chord, 4, 20));
  test::write_file(dir / "flow.dat",
                   box("Name", "blwing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                       box("Body 1: Lifting", "0") + box("Free stream velocities", "1. 0. 0.") +
                       box("Fluid density", "1000.") + box("Number of time steps", "5") +
                       box("Time step value", "0.1") + box("Steady ?", "1") + box("Boundary layer ?", "1") +
                       box("Boundary layer : frequency", "1") + box("Boundary layer : start", "2") +
                       box("Boundary layer : relax", "1"));
  std::string out;
  ASSERT_EQ(
      test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string() + " bl=" + (dir / "BL").string(), &out), 0)
      << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");

  // Coupled at steps 3, 4 and 5 (after step 2 = start): the stresses of step
  // 3 enter the forces from step 4 on.
  std::size_t couplings = 0;
  for (auto p = out.find("++++ Coupling with boundary layer ++++"); p != std::string::npos;
       p = out.find("++++ Coupling with boundary layer ++++", p + 1))
    ++couplings;
  EXPECT_EQ(couplings, 3u);
  EXPECT_TRUE(fs::exists(vyrn / "velVyrn_0001.dat"));
  EXPECT_TRUE(fs::exists(vyrn / "outVyrn_0001_part2.txt"));

  const auto f = force_rows(dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(f.size(), 5u);
  for (int it = 1; it <= 3; ++it) EXPECT_EQ(f[it - 1][7], 0.0) << it;
  const double plate = plate_friction(span, chord, U, rho);
  for (int it = 4; it <= 5; ++it) {
    SCOPED_TRACE(it);
    EXPECT_GT(f[it - 1][7], 0.7 * plate);
    EXPECT_LT(f[it - 1][7], 1.5 * plate);
    EXPECT_GT(f[it - 1][1] - f[1][1], 0.5 * f[it - 1][7]);  // total drag up
  }
}

// A lifting wing at 4 degrees, run once inviscid and once coupled from step
// 3 on: the coupled run adds the skin friction of the plate, the displacement
// of the layer adds a form drag (a fraction of the friction) to the pressure
// drag and takes a little of the lift.
TEST(BlCoupledRun, LiftingWingKeepsItsLiftAndGainsFormDrag) {
  const fs::path dir = test::scratch_dir();
  install_solver(dir);
  const double span = 4.0, chord = 1.0, U = 1.0, rho = 1000.0;
  write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", span, chord, 4, 20));
  std::vector<std::vector<double>> last;  // last force row, inviscid then coupled
  for (const char* coupled : {"0", "1"}) {
    SCOPED_TRACE(std::string("Boundary layer ? ") + coupled);
    test::write_file(dir / "flow.dat",
                     box("Name", "blwing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                         box("Body 1: Lifting", "1") + box("Body 1: Mesh: Rotations", "0. 4. 0.") +
                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                         box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", "8") + box("Time step value", "0.5") +
                         box("Steady ?", "1") + box("Boundary layer ?", coupled) +
                         box("Boundary layer : frequency", "1") + box("Boundary layer : start", "2") +
                         box("Boundary layer : relax", "1"));
    std::string out;
    ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string() + " bl=" + (dir / "BL").string(), &out),
              0)
        << out;
    const auto f = force_rows(dir / "forces_body_0001_Tarvik.dat");
    ASSERT_EQ(f.size(), 8u);
    last.push_back(f.back());
  }
  const double plate = plate_friction(span, chord, U, rho);
  const auto &inviscid = last[0], &coupled = last[1];
  EXPECT_GT(inviscid[3], 400.0);
  EXPECT_GT(coupled[7], 0.7 * plate);  // FxVisc
  EXPECT_LT(coupled[7], 1.5 * plate);
  const double formDrag = coupled[4] - inviscid[4];  // FxPres
  EXPECT_GT(formDrag, 0.05 * coupled[7]);
  EXPECT_LT(formDrag, 0.5 * coupled[7]);
  EXPECT_LT(coupled[3], inviscid[3]);
  EXPECT_GT(coupled[3], 0.97 * inviscid[3]);
}

}  // namespace
}  // namespace tarvik

// Non-linear resolution by GMRES on small systems: the manufactured linear
// system with images, the same Picard iterates as the Schur resolution on a
// quadratic Kutta term, the messages of an iteration, no iteration at all, a
// first residual of zero, the not-a-number stop and one GMRES history per
// iteration. Then whole runs through the executable with "Linear solver" 1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "output/resultfixtures.hpp"
#include "run/flowcase.hpp"
#include "run/fortfmt.hpp"
#include "run/stop.hpp"
#include "solve/factorlu.hpp"
#include "solve/gmresrc.hpp"
#include "solve/invertlu.hpp"
#include "solve/nlfixture.hpp"
#include "solve/solvenonlin.hpp"
#include "solve/solveschur.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;
using test::box;
using test::number_rows;

class SolveNonlin : public test::NonlinSystem {
 protected:
  void SetUp() override {
    NonlinSystem::SetUp();
    cfg.gmresTol = 1e-13;
    gmres_assign_unit(20, paths.workDir + "fort.20");
  }
  void TearDown() override {
    gmres_close_units();
    NonlinSystem::TearDown();
  }
  // Runs the resolution quietly; returns the screen output and whether it stopped.
  std::string solve(int it, bool* stopped = nullptr, std::string* stopText = nullptr) {
    testing::internal::CaptureStdout();
    bool s = false;
    try {
      SOLVENONLIN(state.N, state.Nb, state.Nw, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs, sys.globKuttaRHS,
                  sys.globMat, it);
    } catch (const RunStop& e) {
      s = true;
      if (stopText) *stopText = e.message;
    }
    if (stopped) *stopped = s;
    return testing::internal::GetCapturedStdout();
  }
  int histories() {
    gmres_close_units();
    const std::string h = test::read_file(paths.workDir + "fort.20");
    gmres_assign_unit(20, paths.workDir + "fort.20.more");
    int k = 0;
    for (auto p = h.find("CONVERGENCE HISTORY FOR GMRES"); p != std::string::npos;
         p = h.find("CONVERGENCE HISTORY FOR GMRES", p + 1))
      ++k;
    return k;
  }
};

// b = A x* + W g* and k = K x*: one GMRES solve of the extended system
// recovers x* on every body, the non-lifting one included, and g* on the
// newest wake rows, and mirrors them onto the image bodies.
TEST_F(SolveNonlin, ManufacturedLinearSystem) {
  struct Case {
    const char* name;
    int isDB, isAntiSym;
  } cases[] = {{"no images", 0, 0}, {"symmetric images", 1, 0}, {"antisymmetric images", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    SetUp();
    std::vector<double> xs, gs;
    manufactured_system(c.isDB, c.isAntiSym, xs, gs);
    const std::string out = solve(1);
    EXPECT_EQ(out.find("Compute Schur complement"), std::string::npos);
    EXPECT_NE(out.find("Start of GMRES(m) with m=   14"), std::string::npos);
    EXPECT_EQ(out.find("  iteration 2"), std::string::npos);
    expect_manufactured_solution(xs, gs, 1e-11);
    EXPECT_EQ(residual_rows().size(), 1u);
    EXPECT_EQ(histories(), 1);
  }
}

// mu3 = k + g^2 mu3^2: the Picard iterates of the GMRES resolution are those
// of the Schur resolution, row by row of the residual file, and "fort.20"
// holds one history per iteration.
TEST_F(SolveNonlin, SameIteratesAsTheSchurResolution) {
  std::vector<std::pair<int, double>> rows[2];
  double mu[2][3];
  for (int solver = 0; solver <= 1; ++solver) {
    reset_state();
    SetUp();
    Body& b = scalar_problem(std::sqrt(0.1), 1.0);
    cfg.nlTol = 1e-6;
    cfg.nlMaxIter = 20;
    sys.rhs(1) = 0.5;
    sys.rhs(3) = 2.0;
    if (solver == 0) {
      testing::internal::CaptureStdout();
      DArray A = sys.globMat;
      LUFactors lu;
      factor_lu(A, lu);
      SOLVESCHUR(state.N, state.Nb, state.Nw, lu, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs,
                 sys.globKuttaRHS, 1);
      testing::internal::GetCapturedStdout();
    } else {
      solve(1);
    }
    rows[solver] = residual_rows();
    for (int j = 1; j <= 3; ++j) mu[solver][j - 1] = b.panels(j).mu;
    if (solver == 1) {
      EXPECT_EQ(histories(), static_cast<int>(rows[1].size()));
    }
  }
  ASSERT_GE(rows[0].size(), 3u);
  ASSERT_EQ(rows[1].size(), rows[0].size());
  for (std::size_t k = 0; k < rows[0].size(); ++k) {
    EXPECT_EQ(rows[1][k].first, rows[0][k].first);
    EXPECT_TRUE(Approx(rows[1][k].second, rows[0][k].second, 1e-12, 1e-8)) << "row " << k + 1;
  }
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(Approx(mu[1][j], mu[0][j], 1e-12)) << "panel " << j + 1;
  EXPECT_TRUE(Approx(mu[1][2], (1.0 - std::sqrt(0.6)) / 0.2, 1e-5));
}

// mu3 = k + g^2 mu3^2 with "NL conv order" 1e-14, which solves to a
// tolerance of 1e-3 cannot reach: once the Kutta residual is at the level
// the solve left in the Kutta rows the step ends as converged, with no
// warning, the doublet as close to the root as the solves allow. Solves cut
// short of their tolerance (one GMRES iteration) set no such level: the
// iterations run to "NL max. iter", the strip misses and takes the linear
// condition, and the step solved again misses as much: the run stops naming
// it. With one iteration allowed the step is reported.
TEST_F(SolveNonlin, KuttaResidualAtTheSolvesFloorEndsTheStep) {
  struct Case {
    const char* name;
    double gmresTol;
    int gmresN, nlMaxIter;
    bool warned;
    std::size_t rows;
    bool stops;
  } cases[] = {{"solves to 1e-3", 1e-3, 0, 20, false, 3, false},
               {"solves cut short", 1e-13, 1, 20, true, 40, true},
               {"one iteration", 1e-3, 0, 1, true, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    SetUp();
    Body& b = scalar_problem(std::sqrt(0.1), 1.0);
    cfg.nlTol = 1e-14;
    cfg.nlMaxIter = c.nlMaxIter;
    cfg.gmresTol = c.gmresTol;
    cfg.gmresN = c.gmresN;
    sys.rhs(1) = 0.5;
    sys.rhs(3) = 2.0;
    bool stopped = false;
    std::string text;
    const std::string out = solve(1, &stopped, &text);
    const auto rows = residual_rows();
    EXPECT_EQ(out.find("Warning ! Step 1 ended at \"NL max. iter\"") != std::string::npos, c.warned) << out;
    EXPECT_EQ(state.nlShortSteps, c.warned ? 1 : 0);
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(out.find("these strips keep its linear part") != std::string::npos, c.stops);
    if (c.stops)
      EXPECT_EQ(
          text.rfind("Error ! Step 1: the Kutta condition finds no equal trailing-edge pressures at strips 1 "
                     "of body 1 (",
                     0),
          0u)
          << text;
    if (!c.warned) EXPECT_TRUE(Approx(b.panels(3).mu, (1.0 - std::sqrt(0.6)) / 0.2, 5e-3));
  }
}

TEST_F(SolveNonlin, MessagesOfOneIteration) {
  scalar_problem(0.0, 1.0);
  cfg.nlMaxIter = 1;
  sys.rhs(3) = 3.0;
  const std::string out = solve(1);
  // The solution: x = (0, 0, 1), gamma = 2; both residuals vanish.
  const auto line = [](const std::string& s) { return msg_line(s) + "\n"; };
  const std::string head = "  Start of non linear resolution\n \n \n" + line("  iteration 1") +
                           line("Start of GMRES(m) with m=    4") + line("End of GMRES (2 iterations)");
  EXPECT_EQ(out.substr(0, head.size()), head);
  const std::string rest = out.substr(head.size());
  ASSERT_EQ(rest.substr(0, 29), "L2 norm of residual for Kutta") << rest;
  EXPECT_LT(std::fabs(std::stod(rest.substr(29, 6) + "E" + rest.substr(36, 3))), 1e-12) << rest;
  EXPECT_NE(rest.find("L2 norm of residual for principal system"), std::string::npos);
  // The closing lines: " ", the elapsed time, " ".
  const auto t = rest.find(" \nTime = ");
  ASSERT_NE(t, std::string::npos);
  const std::string closing = rest.substr(t);
  ASSERT_EQ(closing.size(), 2u + 101u + 2u);
  EXPECT_EQ(closing.substr(15, 9), " seconds.");
  EXPECT_EQ(closing.substr(closing.size() - 2), " \n");
  EXPECT_TRUE(Approx(sys.bodies(1).wakePanels(1).mu, 2.0, 1e-12));
}

TEST_F(SolveNonlin, NoIterationKeepsTheDoublets) {
  Body& b = scalar_problem(0.0, 1.0, 0.25);
  cfg.nlMaxIter = 0;
  const std::string out = solve(1);
  const std::string head = "  Start of non linear resolution\n \n \nTime = ";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.find("GMRES"), std::string::npos);
  EXPECT_EQ(b.panels(3).mu, 0.25);
  EXPECT_EQ(state.nlIter, 0);
  EXPECT_FALSE(fs::exists(paths.workDir + "fort.20"));
}

// A start that satisfies the Kutta condition exactly: the reference residual
// is 0 and the step ends after one iteration, however many are allowed.
TEST_F(SolveNonlin, ZeroFirstResidualEndsTheStep) {
  Body& b = scalar_problem(0.0, 0.5, 0.5);
  cfg.nlMaxIter = 10;
  cfg.nlTol = 1e-9;
  sys.rhs(3) = 0.5;
  bool stopped = true;
  solve(1, &stopped);
  EXPECT_FALSE(stopped);
  const auto rows = residual_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, 0.0);
  EXPECT_EQ(b.panels(3).mu, 0.5);
}

TEST_F(SolveNonlin, NotANumberStopsAfterItsRow) {
  scalar_problem(1.0, 1.0, std::numeric_limits<double>::quiet_NaN());
  bool stopped = false;
  std::string text;
  const std::string out = solve(1, &stopped, &text);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(text, "NaN found in residuals");
  EXPECT_NE(out.find("NaN found in residuals"), std::string::npos);
  const auto rows = residual_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::isnan(rows[0].second));
  EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
}

// A sphere (no lifting body) with either solver: the direct solution by the
// stored inverse, which the GMRES run builds as well.
TEST(GmresRun, CaseWithoutLiftingBodyMatchesTheDirectSolver) {
  const fs::path root = test::scratch_dir();
  std::string results[2];
  for (int solver = 0; solver <= 1; ++solver) {
    SCOPED_TRACE(solver);
    const fs::path dir = root / ("solver" + std::to_string(solver));
    fs::create_directories(dir);
    write_mesh_file(dir / "sphere.dat", sphere_mesh(1.0, 8, 8));
    test::write_file(dir / "flow.dat",
                     box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
                         box("Body 1: Lifting", "0") + box("Free stream velocities", "1. 0. 0.") +
                         box("Fluid density", "1000.") + box("Number of time steps", "2") +
                         box("Time step value", "0.1") + box("Linear solver", std::to_string(solver)));
    std::string out;
    ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    EXPECT_NE(out.find("Inverting global influence matrix"), std::string::npos);
    results[solver] = test::read_file(dir / "Cp_body_0001_last_Tarvik.dat");
    EXPECT_FALSE(fs::exists(dir / "fort.20")) << "no GMRES solve without lifting bodies";
  }
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(results[0], results[1]);
}

// The aspect-ratio-6 NACA 0012 wing at 5 degrees after an impulsive start,
// with the non-linear Kutta iterations of every step, by either solver: the
// GMRES run gives the circulations (the wake doublets) and the forces of the
// direct solver, and "fort.20" holds one complete history per GMRES solve.
TEST(GmresRun, LiftingWingMatchesTheDirectSolver) {
  const fs::path root = test::scratch_dir();
  std::vector<std::vector<double>> forces[2];
  std::vector<double> wake[2];
  for (int solver = 0; solver <= 1; ++solver) {
    SCOPED_TRACE(solver);
    const fs::path dir = root / ("solver" + std::to_string(solver));
    fs::create_directories(dir);
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 6.0, 1.0, 8, 12, true));
    test::write_file(dir / "flow.dat",
                     box("Name", "wing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                         box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                         box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", "6") + box("Time step value", "0.1") +
                         box("Reference point", "0.25 0. 0.") + box("Linear solver", std::to_string(solver)) +
                         box("GMRES: tolerance", "1e-10"));
    std::string out;
    ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
    forces[solver] = number_rows(dir / "forces_body_0001_Tarvik.dat");
    const auto zones = test::read_tecplot(dir / "Wake_body_0001_last_Tarvik.dat");
    ASSERT_EQ(zones.size(), 1u);
    wake[solver] = zones[0].values.at(3);
    const std::size_t iterations = number_rows(dir / "residuals_Tarvik.dat").size();
    if (solver == 0) {
      EXPECT_FALSE(fs::exists(dir / "fort.20"));
      continue;
    }
    EXPECT_EQ(out.find("Inverting global influence matrix"), std::string::npos);
    const std::string h = test::read_file(dir / "fort.20");
    std::size_t starts = 0, ends = 0;
    for (auto p = h.find("CONVERGENCE HISTORY FOR GMRES"); p != std::string::npos;
         p = h.find("CONVERGENCE HISTORY FOR GMRES", p + 1))
      ++starts;
    for (auto p = h.find("Number of iterations (info(2)):"); p != std::string::npos;
         p = h.find("Number of iterations (info(2)):", p + 1))
      ++ends;
    EXPECT_GT(iterations, 6u);
    EXPECT_EQ(starts, iterations);
    EXPECT_EQ(ends, iterations);
    EXPECT_EQ(h.find("info(1) = -4"), std::string::npos) << "every solve converged";
  }
  ASSERT_EQ(forces[0].size(), 6u);
  ASSERT_EQ(forces[1].size(), forces[0].size());
  const double lift = std::fabs(forces[0].back().at(3));
  EXPECT_GT(lift, 100.0);
  for (std::size_t k = 0; k < forces[0].size(); ++k)
    for (std::size_t c = 1; c < forces[0][k].size(); ++c)
      EXPECT_TRUE(Approx(forces[1][k][c], forces[0][k][c], 1e-6 * lift, 1e-6))
          << "step " << k + 1 << " column " << c;
  ASSERT_EQ(wake[1].size(), wake[0].size());
  double gammaMax = 0;
  for (double g : wake[0]) gammaMax = std::max(gammaMax, std::fabs(g));
  EXPECT_GT(gammaMax, 0.01);
  for (std::size_t k = 0; k < wake[0].size(); ++k)
    EXPECT_TRUE(Approx(wake[1][k], wake[0][k], 1e-6 * gammaMax, 1e-6)) << "wake node " << k;
}

// A lifting wing 0.8 chord below a free surface, under the uniform-stream
// (isFS 1) and the symmetric double-body (isFS 2) models, by either solver:
// the GMRES runs (which still solve the double-body base flow with its stored
// inverse) give the forces of the direct solver.
TEST(GmresRun, LiftingWingUnderAFreeSurfaceMatchesTheDirectSolver) {
  for (const char* model : {"1", "2"}) {
    SCOPED_TRACE(model);
    const fs::path root = test::scratch_dir() / model;
    std::vector<std::vector<double>> forces[2];
    for (int solver = 0; solver <= 1; ++solver) {
      const fs::path dir = root / ("solver" + std::to_string(solver));
      fs::create_directories(dir);
      write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 6, 12));
      test::write_file(dir / "flow.dat",
                       box("Name", "wing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                           box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                           box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                           box("Body 1: Mesh: Translations", "0. 0. -0.8") +
                           box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1025.") +
                           box("Number of time steps", "4") + box("Time step value", "0.025") +
                           box("Free Surface ?", model) + box("Free Surface: initial position", "0.") +
                           box("Free Surface: no. panels", "16 10") +
                           box("Free Surface: boundaries", "-2. 6. -3. 3.") +
                           box("Linear solver", std::to_string(solver)) + box("GMRES: tolerance", "1e-11"));
      std::string out;
      ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
      ASSERT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
      forces[solver] = number_rows(dir / "forces_body_0001_Tarvik.dat");
      EXPECT_EQ(fs::exists(dir / "fort.20"), solver == 1);
    }
    ASSERT_EQ(forces[0].size(), 4u);
    ASSERT_EQ(forces[1].size(), forces[0].size());
    double scale = 0;
    for (const auto& row : forces[0])
      for (std::size_t c = 1; c < row.size(); ++c) scale = std::max(scale, std::fabs(row[c]));
    EXPECT_GT(scale, 100.0);
    for (std::size_t k = 0; k < forces[0].size(); ++k)
      for (std::size_t c = 1; c < forces[0][k].size(); ++c)
        EXPECT_TRUE(Approx(forces[1][k][c], forces[0][k][c], 1e-6 * scale))
            << "step " << k + 1 << " column " << c;
  }
}

}  // namespace
}  // namespace tarvik

// Whole runs through the executable, as a user starts them: a sphere in a
// uniform stream against potential-flow theory, the history and result files
// of every step, the end of a run by converged forces, and a stop asked for
// through the status file while the case runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "flowcase.hpp"
#include "output/resultfixtures.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;

using test::box;
using test::number_rows;

// A unit sphere about the x axis in a unit stream along x, rho 1000, not lifting.
class SphereRun : public ::testing::Test {
 protected:
  static constexpr int kSpan = 20, kChord = 20;
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "sphere.dat", sphere_mesh(1.0, kSpan, kChord));
  }
  void write_flow(int nSteps, const std::string& extra) {
    test::write_file(dir / "flow.dat",
                     box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
                         box("Body 1: Lifting", "0") + box("Free stream velocities", "1. 0. 0.") +
                         box("Fluid density", "1000.") + box("Number of time steps", std::to_string(nSteps)) +
                         box("Time step value", "0.1") + extra);
  }
  int run(std::string* out) { return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), out); }
  fs::path dir;
};

TEST_F(SphereRun, PressuresForcesAndFilesOfAnUnsteadyRun) {
  write_flow(4, box("Probes interval", "2"));
  std::string out;
  ASSERT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");

  // Cp of the last step against 1 - 9/4 sin^2(theta), theta from the stream
  // axis, on the panels away from the poles (the stagnation points).
  const auto last = test::read_tecplot(dir / "Cp_body_0001_last_Tarvik.dat");
  ASSERT_EQ(last.size(), 1u);
  const test::TecZone& z = last[0];
  ASSERT_EQ(z.I, kChord + 1);
  ASSERT_EQ(z.J, kSpan + 1);
  EXPECT_TRUE(Approx(z.solutionTime, 0.4, 1e-9));
  int checked = 0;
  for (int j = 0; j < kSpan; ++j)
    for (int i = 0; i < kChord; ++i) {
      Vec3 c;
      for (int n : {j * z.I + i, j * z.I + i + 1, (j + 1) * z.I + i, (j + 1) * z.I + i + 1})
        c += 0.25 * Vec3(z.values[0][n], z.values[1][n], z.values[2][n]);
      const double cosT = c.x() / VECNORM(c);
      if (std::fabs(cosT) > 0.9) continue;
      const double cp = z.values[3][j * kChord + i];
      EXPECT_TRUE(Approx(cp, 1.0 - 2.25 * (1.0 - cosT * cosT), 0.03)) << "panel " << j * kChord + i + 1;
      ++checked;
    }
  EXPECT_GT(checked, kSpan * kChord / 2);

  // Step 0 and the probe step 2 in the regular file, one zone each.
  const auto regular = test::read_tecplot(dir / "Cp_body_0001_Tarvik.dat");
  ASSERT_EQ(regular.size(), 2u);
  EXPECT_EQ(regular[0].solutionTime, 0.0);
  EXPECT_TRUE(Approx(regular[1].solutionTime, 0.2, 1e-9));
  // Nodal X, Y, Z with I x J values, the ten cell-centred variables with (I-1)(J-1).
  for (const test::TecZone& zone : {regular[0], regular[1], last[0]}) {
    ASSERT_EQ(zone.values.size(), 13u);
    for (int v = 0; v < 13; ++v)
      EXPECT_EQ(zone.values[v].size(),
                static_cast<std::size_t>(v < 3 ? (kChord + 1) * (kSpan + 1) : kChord * kSpan))
          << zone.variables[v];
  }

  // One row per step. Impulsive start from rest: the first step sees the
  // added mass of the sphere, rho V / 2, accelerated by the backward
  // difference 3 U / (2 dt); once the doublets are steady d'Alembert holds.
  const auto forces = number_rows(dir / "forces_body_0001_Tarvik.dat");
  ASSERT_EQ(forces.size(), 4u);  // the header holds no number
  const double addedMass = 0.5 * 1000.0 * 4.0 / 3.0 * std::numbers::pi;
  EXPECT_TRUE(Approx(forces[0][1], addedMass * 1.5 * 1.0 / 0.1, 0.0, 0.03));
  for (int k = 3; k <= 4; ++k) {
    const auto& row = forces[k - 1];
    ASSERT_EQ(row.size(), 7u);
    EXPECT_TRUE(Approx(row[0], 0.1 * k, 1e-9));
    for (int c = 1; c <= 6; ++c) EXPECT_LT(std::fabs(row[c]), 1e-3) << "step " << k << " column " << c;
  }
  EXPECT_EQ(number_rows(dir / "moments_body_0001_Tarvik.dat").size(), 4u);
  const auto times = number_rows(dir / "time_per_step.dat");
  ASSERT_EQ(times.size(), 4u);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(times[k - 1][0], k);
    EXPECT_GT(times[k - 1][1], 0.0);
  }

  // The timing report in the log: a percentage before each phase.
  const std::string log = test::read_file(dir / "sphere.log");
  // The composed time lines are padded to 100 characters like every composed message.
  for (const char* line : {"Time use for this iteration = ", "Elapsed time = "}) {
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(log.find('\n', at) - at, 100u) << line;
  }
  for (const char* phase : {"initialization", "inversion", "to convect wake panels", "to compute RHS",
                            "to solve the system", "to write probes"}) {
    const auto at = log.find(std::string("% of time spent ") + (phase[0] == 't' ? "" : "for ") + phase);
    ASSERT_NE(at, std::string::npos) << phase;
    const auto lineStart = log.rfind('\n', at) + 1;
    const int pct = std::stoi(log.substr(lineStart, at - lineStart));
    EXPECT_GE(pct, 0);
    EXPECT_LE(pct, 100);
  }
  EXPECT_EQ(log.find("update the position"), std::string::npos) << "no dynamic positioning";
}

TEST_F(SphereRun, ConvergedForcesEndTheRunWithTheFinalResults) {
  struct Case {
    const char* name;
    int nSteps;
    int lastStep;
  };
  for (const Case c : {Case{"before the last step", 10, 3}, Case{"at the last step", 3, 3}}) {
    SCOPED_TRACE(c.name);
    write_flow(c.nSteps, box("Steady ?", "1") + box("Check convergence ?", "2"));
    std::string out;
    ASSERT_EQ(run(&out), 0) << out;
    EXPECT_NE(out.find("Convergence of forces !"), std::string::npos);
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
    EXPECT_EQ(number_rows(dir / "forces_body_0001_Tarvik.dat").size(), static_cast<std::size_t>(c.lastStep));
    const auto last = test::read_tecplot(dir / "Cp_body_0001_last_Tarvik.dat");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(Approx(last[0].solutionTime, 0.1 * c.lastStep, 1e-9));
  }
}

TEST_F(SphereRun, StatusFileStopsARunningCase) {
  struct Case {
    const char* name;
    const char* code;
    const char* text;
    bool saves;  // the final result files are written
  };
  for (const Case c :
       {Case{"save and stop", "1", "The computation has been stopped by the user. Last results", true},
        Case{"stop now", "2", "The computation has been stopped by the user.", false}}) {
    SCOPED_TRACE(c.name);
    write_flow(20000, box("Steady ?", "1"));
    fs::remove(dir / "forces_body_0001_Tarvik.dat");
    fs::remove(dir / "Cp_body_0001_last_Tarvik.dat");
    std::string out;
    int rc = -1;
    std::thread runner([&] { rc = run(&out); });
    // Wait until the case has started its steps, then ask it to stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number_rows(dir / "forces_body_0001_Tarvik.dat").size() < 3 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    test::write_file(dir / "status.dat", std::string(c.code) + "\n");
    runner.join();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find(c.text), std::string::npos);
    EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos);
    EXPECT_EQ(test::read_file(dir / "status.dat"), std::string(c.code) + "\n") << "the user's code stays";
    EXPECT_LT(number_rows(dir / "forces_body_0001_Tarvik.dat").size(), 20000u);
    EXPECT_EQ(fs::exists(dir / "Cp_body_0001_last_Tarvik.dat"), c.saves);
  }
}

// Entries the reader accepts one by one but that no run can succeed with are
// refused after the file, before any set-up; a zero time step stays allowed
// where nothing divides by it: a steady case without wake or free surface.
TEST_F(SphereRun, RunsThatCannotSucceedAreRefusedAfterTheFile) {
  const std::string fsEntries = box("Free Surface: initial position", "2") +
                                box("Free Surface: no. panels", "8 4") +
                                box("Free Surface: boundaries", "-4 4 -2 2");
  struct Case {
    const char* name;
    std::string extra;
    const char* message;
  } cases[] = {
      {"wake of -1 lines", box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "-1"),
       "Error ! Wrong input for the maximum number of wake line. At least 2 lines are needed when the wake "
       "is "
       "limited."},
      {"wake of 1 line", box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "1"),
       "Error ! Wrong input for the maximum number of wake line. At least 2 lines are needed when the wake "
       "is "
       "limited."},
      {"steady folded free surface", box("Free Surface ?", "5") + fsEntries + box("Steady ?", "1"),
       "Error ! Steady computation does not work with implementation of isFS=5!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_flow(2, c.extra);
    std::string out;
    EXPECT_EQ(run(&out), 10);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  }
  // Steady, not lifting, no free surface: the zero step only stamps the times.
  test::write_file(dir / "flow.dat", box("Name", "sphere") + box("No. bodies", "1") +
                                         box("Body 1: Mesh", "sphere.dat") + box("Body 1: Lifting", "0") +
                                         box("Free stream velocities", "1. 0. 0.") +
                                         box("Fluid density", "1000.") + box("Number of time steps", "2") +
                                         box("Time step value", "0") + box("Steady ?", "1"));
  std::string out;
  ASSERT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
  const auto last = test::read_tecplot(dir / "Cp_body_0001_last_Tarvik.dat");
  ASSERT_EQ(last.size(), 1u);
  double cpMin = 1.0;
  for (double cp : last[0].values[3]) {
    EXPECT_TRUE(std::isfinite(cp));
    EXPECT_LE(cp, 1.0 + 1e-9);
    cpMin = std::min(cpMin, cp);
  }
  EXPECT_TRUE(Approx(cpMin, -1.25, 0.05));  // 1 - 9/4 at the sphere's equator
}

// Only a "Lifting" value of 1 makes a body lift: a sphere marked 2 counts no
// lifting body, so the Kutta type that needs one never comes into play and the
// run ends normally with the direct resolution.
TEST_F(SphereRun, LiftingValueOtherThanOneCountsNoLiftingBody) {
  write_flow(2, box("Body 1: Lifting", "2") + box("Kutta condition", "2"));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");
}

// Nothing is refused any more: the lifting wing with the GMRES solver that
// used to stand for an unbuilt capability runs to its normal end.
TEST_F(SphereRun, LiftingBodyWithTheGmresSolverRuns) {
  write_mesh_file(dir / "sphere.dat", naca_wing_mesh("0012", 4.0, 1.0, 4, 8));
  write_flow(2, box("Body 1: Lifting", "1") + box("Linear solver", "1"));
  std::string out;
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");
  EXPECT_TRUE(fs::exists(dir / "fort.20"));
}

// Two GMRES runs started from one current folder, each on a case folder of
// its own, keep their histories apart: "fort.20" lies in each working
// folder (seen: one "fort.20" in the current folder, replaced by each run).
TEST_F(SphereRun, GmresHistoryLiesInTheWorkingFolderOfEachRun) {
  write_mesh_file(dir / "sphere.dat", naca_wing_mesh("0012", 4.0, 1.0, 4, 8));
  write_flow(1, box("Body 1: Lifting", "1") + box("Linear solver", "1"));
  for (const char* c : {"a", "b"}) {
    fs::create_directories(dir / c);
    fs::copy_file(dir / "sphere.dat", dir / c / "sphere.dat");
    fs::copy_file(dir / "flow.dat", dir / c / "flow.dat");
  }
  std::string out;
  ASSERT_EQ(test::run_tarvik(dir, "flow=a/flow.dat", &out), 0) << out;
  const std::string first = test::read_file(dir / "a" / "fort.20");
  ASSERT_EQ(test::run_tarvik(dir, "flow=b/flow.dat", &out), 0) << out;
  EXPECT_FALSE(fs::exists(dir / "fort.20"));
  EXPECT_NE(first.find("CONVERGENCE HISTORY FOR GMRES"), std::string::npos) << first;
  EXPECT_EQ(test::read_file(dir / "a" / "fort.20"), first);
  EXPECT_NE(test::read_file(dir / "b" / "fort.20").find("CONVERGENCE HISTORY FOR GMRES"), std::string::npos);
}

}  // namespace
}  // namespace tarvik

// Force convergence test and history files of the main program.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "run/mainprog.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Fills the global cfg, sys, state and paths with made-up load histories, then runs the
// convergence test, the end of the run and the history writer on them. The base fixture allocates
// the arrays, fills FPres from a function of body and step, and asks for convergence step by step.
// HistoryFilesTest builds on it: it completes the other loads, sends the output to a scratch
// folder and reads the written files back as text. Because the state is global, the table of
// convergence cases resets it before each row.
class FinishTest : public test::StateTest {
 protected:
  // nBodies bodies whose FPres rows are given (every component the same).
  void bodies_with_fpres(int nBodies, int nSteps, double (*f)(int body, int step)) {
    // cfg must agree with the arrays allocated below, since first_converged_step runs up to
    // cfg.nSteps.
    cfg.nBodies = nBodies;
    cfg.nSteps = nSteps;
    sys.bodies.allocate(nBodies);
    for (int b = 1; b <= nBodies; ++b) {
      Body& body = sys.bodies(b);
      // Rows are steps and columns the x, y, z components, both counted from 1. Only FPres gets
      // values here; a test that reads the other histories fills them itself, as HistoryFilesTest
      // does in SetUp.
      for (DArray* h : {&body.F, &body.FPres, &body.FVisc, &body.F2D, &body.M, &body.MPres, &body.MVisc})
        h->allocate(nSteps, 3);
      for (int k = 1; k <= nSteps; ++k)
        for (int c = 1; c <= 3; ++c) body.FPres(k, c) = f(b, k);
    }
  }
  // First step at which the test reports convergence, 0 when none.
  int first_converged_step() {
    // The search ends at the first hit, so an expected 21 also states that steps 1 to 20 were all
    // refused.
    for (int it = 1; it <= cfg.nSteps; ++it)
      if (forces_converged(it)) return it;
    return 0;
  }
};

// A stop signal that comes after the last step's look (seen: a SIGTERM in the
// last step's forces, and the run ended normally with status 0) ends the run
// as a stop, without the normal end.
TEST_F(FinishTest, StopDuringTheLastStepIsAStop) {
  paths.workDir = test::scratch_dir().string() + "/";
  // Clearing comes before the raise, so the request that finish_run meets can only be the one made
  // here.
  clear_stop_signal();
  install_stop_signals();
  // raise returns only after the handler has run, so the request is in place before finish_run
  // starts. With the default action still installed, the signal would end the whole test program.
  raise(SIGTERM);
  testing::internal::CaptureStdout();
  EXPECT_THROW(finish_run(), RunStop);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error ! The run has been ended by SIGTERM."), std::string::npos) << out;
  EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos);
  EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
  // Signal handling belongs to the process, so the default action is put back for the tests that
  // follow.
  signal(SIGTERM, SIG_DFL);
}

TEST_F(FinishTest, ConvergenceOfForces) {
  struct Case {
    const char* name;
    bool steady;
    int nSteps, window;
    double tol;
    double (*f)(int, int);
    int expected;  // first converged step, 0 for none
  };
  // The window ends at the current step, and testing starts one step after it first fills.
  // Unsteady runs also wait for nSteps / 10: with 100 steps and a window of 5, step 10 is refused
  // and 11 is the first. In the moving-body case the force reaches 20 at step 20; at step 22 the
  // window still holds 19, 3.8 % below its mean of 19.75, and at step 23 it holds only 20s. NaN
  // needs its own case because every ordered comparison with it is false, so a search for too
  // large deviations alone would accept it.
  const Case cases[] = {
      {"constant force, steady: first tested step is W + 1", true, 40, 20, 0.005,
       [](int, int) { return 3.0; }, 21},
      {"unsteady: not before nSteps / 10", false, 100, 5, 0.005, [](int, int) { return 3.0; }, 11},
      {"window of nSteps is never tested", true, 10, 10, 0.005, [](int, int) { return 3.0; }, 0},
      {"zero force over the window passes", true, 10, 3, 0.005, [](int, int) { return 0.0; }, 4},
      // Mean 8.5: the 10s lie 18 % above it, the 4 lies 53 % below it.
      {"a force far below the mean does not converge", true, 30, 4, 0.5,
       [](int, int k) { return k % 4 == 0 ? 4.0 : 10.0; }, 0},
      {"nor far above a negative mean", true, 30, 4, 0.5,
       [](int, int k) { return k % 4 == 0 ? -4.0 : -10.0; }, 0},
      {"within tolerance on both sides", true, 30, 4, 0.005,
       [](int, int k) { return 100.0 + (k % 2 == 0 ? 0.4 : -0.4); }, 5},
      {"the second body still moving", true, 30, 4, 0.005,
       [](int b, int k) { return b == 1 ? 1.0 : (k < 20 ? 1.0 * k : 20.0); }, 23},
      {"a force that is not a number never converges", true, 30, 4, 0.005,
       [](int, int) { return std::numeric_limits<double>::quiet_NaN(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    cfg.checkConv = true;
    cfg.convTol = c.tol;
    cfg.isSteady = c.steady;
    cfg.convWindow = c.window;
    // Two bodies in every case, as all of them have to settle; only the moving-body function tells
    // them apart.
    bodies_with_fpres(2, c.nSteps, c.f);
    EXPECT_EQ(first_converged_step(), c.expected);
  }
  reset_state();
  bodies_with_fpres(1, 30, [](int, int) { return 1.0; });
  // checkConv stays as reset_state leaves it. The force has no deviation and the window is short,
  // so nothing but the switch can hold convergence back.
  cfg.convWindow = 4;
  EXPECT_EQ(first_converged_step(), 0) << "no test without \"Check convergence ?\"";
}

class HistoryFilesTest : public FinishTest {
 protected:
  void SetUp() override {
    FinishTest::SetUp();
    dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";
    // The values name their origin: body 2 at step 1 has pressure force 21, total force 21.5 and
    // moment -21.5, while F2D gives 1000 times the component plus the step. A swapped body, step
    // or column therefore shows in the text.
    bodies_with_fpres(2, 3, [](int b, int k) { return 10.0 * b + k; });
    for (int b = 1; b <= 2; ++b)
      for (int k = 1; k <= 3; ++k)
        for (int c = 1; c <= 3; ++c) {
          Body& body = sys.bodies(b);
          body.F(k, c) = body.FPres(k, c) + 0.5;
          body.FVisc(k, c) = 0.5;
          body.M(k, c) = -body.F(k, c);
          body.MPres(k, c) = -body.FPres(k, c);
          body.F2D(k, c) = 1000.0 * c + k;
        }
  }
  void run_steps(int n) {
    for (int it = 1; it <= n; ++it) {
      // The time is set before the write because it becomes the first column of the row.
      state.simTime = 0.25 * it;
      write_force_histories(it);
    }
  }
  std::string file(const std::string& name) { return test::read_file(dir / name); }
  std::filesystem::path dir;
};

TEST_F(HistoryFilesTest, OneHeaderAndOneFixedPointRowPerStep) {
  run_steps(3);
  EXPECT_EQ(file("forces_body_0002_Tarvik.dat"),
            " VARIABLES=t,Fx,Fy,Fz,FxPres,FyPres,FzPres\n"
            "      0.2500000     21.5000000     21.5000000     21.5000000     21.0000000     21.0000000     "
            "21.0000000\n"
            "      0.5000000     22.5000000     22.5000000     22.5000000     22.0000000     22.0000000     "
            "22.0000000\n"
            "      0.7500000     23.5000000     23.5000000     23.5000000     23.0000000     23.0000000     "
            "23.0000000\n");
  const std::string m = file("moments_body_0001_Tarvik.dat");
  EXPECT_EQ(m.substr(0, m.find('\n')), " VARIABLES=t,Mx,My,Mz,MxPres,MyPres,MzPres");
  EXPECT_NE(m.find("\n      0.2500000    -11.5000000    -11.5000000    -11.5000000    -11.0000000"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "forces_body_0001_Tarvik_2D.dat")) << "save2D 0";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  // Two bodies with a force and a moment file each; any extra file would raise the count.
  EXPECT_EQ(files, 4);
}

// Ship-sized loads keep their columns apart: each row reads back as seven
// numbers, the values to their seven significant digits.
TEST_F(HistoryFilesTest, LargeLoadsStayInTheirColumns) {
  // The fixed-point field is 15 characters wide with 7 decimals. The first load fills it
  // completely and would touch the column before it; the other two need 16 and 22 characters.
  const double loads[] = {-399370.8652969, 2.5e7, -1.0e12};
  Body& b = sys.bodies(1);
  for (int c = 1; c <= 3; ++c) b.F(1, c) = b.FPres(1, c) = b.M(1, c) = b.MPres(1, c) = loads[c - 1];
  run_steps(1);
  for (const char* name : {"forces_body_0001_Tarvik.dat", "moments_body_0001_Tarvik.dat"}) {
    SCOPED_TRACE(name);
    std::istringstream in(file(name));
    std::string header;
    std::getline(in, header);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 7u);
    for (int c = 1; c <= 3; ++c) {
      // v[0] is the time, v[1] to v[3] the totals and v[4] to v[6] the pressure parts. Seven
      // digits turn the first load into -399370.9, a relative error of about 8.7e-8, just inside
      // the tolerance.
      EXPECT_NEAR(v[c], loads[c - 1], 1e-7 * std::fabs(loads[c - 1]));
      EXPECT_NEAR(v[c + 3], loads[c - 1], 1e-7 * std::fabs(loads[c - 1]));
    }
  }
}

TEST_F(HistoryFilesTest, ViscousColumnsAndMidspanFile) {
  // isBL adds the three viscous columns and save2D the separate midspan file; the two switches are
  // independent of each other in what they add.
  cfg.isBL = true;
  cfg.save2D = 1;
  run_steps(1);
  EXPECT_EQ(file("forces_body_0001_Tarvik.dat"),
            " VARIABLES=t,Fx,Fy,Fz,FxPres,FyPres,FzPres,FxVisc,FyVisc,FzVisc\n"
            "      0.2500000     11.5000000     11.5000000     11.5000000     11.0000000     11.0000000     "
            "11.0000000      0.5000000      0.5000000      0.5000000\n");
  // Four free-format reals: the fourth continues on a line of its own.
  EXPECT_EQ(file("forces_body_0001_Tarvik_2D.dat"),
            " VARIABLES=t,Fx,Fy,Fz\n"
            "   0.250000000000000        1001.00000000000        2001.00000000000     \n"
            "    3001.00000000000     \n");
}

TEST_F(HistoryFilesTest, RestartAppendsWithoutHeader) {
  test::write_file(dir / "forces_body_0001_Tarvik.dat", "earlier run\n");
  cfg.restartStep = 5;
  run_steps(2);
  const std::string f = file("forces_body_0001_Tarvik.dat");
  EXPECT_EQ(f.substr(0, 12), "earlier run\n");
  EXPECT_EQ(f.find("VARIABLES"), std::string::npos);
  // One earlier line plus two rows, with no header between them.
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 3);
  // This file did not exist before, so appending also has to create it. 0.5000000 is the time of
  // step 2, 2 * 0.25.
  EXPECT_NE(file("moments_body_0002_Tarvik.dat").find("0.5000000"), std::string::npos);
}

TEST_F(HistoryFilesTest, AFreshRunStartsTheFilesAnew) {
  test::write_file(dir / "forces_body_0001_Tarvik.dat",
                   "a longer file from an earlier run\nline 2\nline 3\nline 4\n");
  run_steps(1);
  const std::string f = file("forces_body_0001_Tarvik.dat");
  // Header and one row; any of the four old lines left behind would raise the count.
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 2);
}

TEST_F(HistoryFilesTest, AFileThatCannotBeOpenedIsAnErrorStop) {
  // A directory of the same name makes the open fail whatever rights the test runs with.
  std::filesystem::create_directory(dir / "moments_body_0001_Tarvik.dat");  // a folder in the file's place
  testing::internal::CaptureStdout();
  EXPECT_THROW(run_steps(1), RunStop);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("moments_body_0001_Tarvik.dat"), std::string::npos) << out;
  EXPECT_EQ(file("status.dat"), "10\n");
}

}  // namespace
}  // namespace tarvik

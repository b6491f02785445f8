// Coupled runs through the executable: a NACA 0012 wing in a uniform stream
// of water, coupled with the stand-in boundary-layer solver. The coupling runs
// at the due steps only, and the viscous drag it reports is that of a flat
// plate of the same wetted area and raises the total drag, also on a lifting
// wing. A solver folder with results of an earlier run and no working solver,
// or one on a full disk, stops the run; the solver inherits no open file, and
// a stop ends a solver that hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "blcoupling/blfixtures.hpp"
#include "run/flowcase.hpp"
#include "run/folderlock.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

class BlCoupledRun : public ::testing::Test {
 protected:
  static constexpr double kSpan = 4.0, kChord = 1.0, kU = 1.0, kRho = 1000.0;
  void SetUp() override {
    dir = test::scratch_dir();
    vyrn = dir / "BL" / "Vyrn";
    fs::create_directories(vyrn);
    for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
      fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn" / f, vyrn / f);
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", kSpan, kChord, 4, 20));
  }
  // The flow file of `steps` steps coupled at every step after `start`.
  void write_flow(int steps, int start, const std::string& extra) {
    test::write_file(dir / "flow.dat",
                     box("Name", "blwing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                         box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", std::to_string(steps)) + box("Time step value", "0.1") +
                         box("Boundary layer ?", "1") + box("Boundary layer : frequency", "1") +
                         box("Boundary layer : start", std::to_string(start)) +
                         box("Boundary layer : relax", "1") + extra);
  }
  // Five steps coupled at steps 3, 4 and 5; returns the exit status.
  int run(const std::string& extra, std::string* out) {
    write_flow(5, 2, extra);
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string() + " bl=" + (dir / "BL").string(), out);
  }
  // t, F, FPres, FVisc of every step.
  std::vector<std::vector<double>> forces() {
    std::vector<std::vector<double>> f;
    for (const std::string& l : test::file_lines(dir / "forces_body_0001_Tarvik.dat"))
      if (l.find("VARIABLES") == std::string::npos) f.push_back(test::numbers_of(l));
    return f;
  }
  // Flat plate of the wetted area (about twice the planform of a thin
  // section), laminar to Re 5e5, turbulent after: Cf = 0.074 Re^-0.2 - 1700/Re.
  static double plate_drag() {
    const double re = kU * kChord / 1e-6;
    return 0.5 * kRho * kU * kU * 2.0 * kSpan * kChord * (0.074 * std::pow(re, -0.2) - 1700.0 / re);
  }
  fs::path dir, vyrn;
};

TEST_F(BlCoupledRun, WingDragRisesByItsSkinFriction) {
  fs::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
  std::string out;
  ASSERT_EQ(run(box("Body 1: Lifting", "0") + box("Steady ?", "1"), &out), 0) << out;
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

  const auto f = forces();
  ASSERT_EQ(f.size(), 5u);
  for (int it = 1; it <= 3; ++it) EXPECT_EQ(f[it - 1][7], 0.0) << it;
  for (int it = 4; it <= 5; ++it) {
    SCOPED_TRACE(it);
    EXPECT_GT(f[it - 1][7], 0.7 * plate_drag());
    EXPECT_LT(f[it - 1][7], 1.5 * plate_drag());
    EXPECT_GT(f[it - 1][1] - f[1][1], 0.5 * f[it - 1][7]);  // total drag up
  }
}

// A lifting wing at 4 degrees sheds its wake while it is coupled: the run
// ends normally, with lift, and the skin friction of a flat plate.
TEST_F(BlCoupledRun, LiftingWingRunsToItsEnd) {
  fs::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
  std::string out;
  ASSERT_EQ(run(box("Body 1: Mesh: Rotations", "0. 4. 0."), &out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos);
  EXPECT_EQ(out.find("Warning !"), std::string::npos) << out;
  const auto f = forces();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_GT(f[4][3], 0.0);  // lift
  EXPECT_GT(f[4][7], 0.7 * plate_drag());
  EXPECT_LT(f[4][7], 1.5 * plate_drag());
}

// Results of an earlier run lie in the solver folder: a missing solver, one
// that writes nothing and one that fails stop the run at the first coupling
// step with a message naming the program or the file; none of the old numbers
// enters a force. The solver sees standard input, output and error and the
// lock of its folder, none of the run's other files.
TEST_F(BlCoupledRun, SolverWithoutResultsStopsTheRun) {
  struct Case {
    const char* name;
    std::string solver;  // "" for none
    std::string message;
  };
  const Case cases[] = {{"no solver", "",
                         "Error ! The boundary layer solver " + (vyrn / "intelVyrn.exe").string() +
                             " could not be started on the first half of body 1."},
                        {"solver without results", TARVIK_FDLIST,
                         "Error ! The boundary layer result file " + (vyrn / "vtran_0001_p1.dat").string() +
                             " cannot be read."},
                        {"solver refusing its deck", "#!/bin/sh\necho refused >&2\nexit 2\n",
                         "Error ! The boundary layer solver " + (vyrn / "intelVyrn.exe").string() +
                             " ended with exit status 2 on the first half of body 1; see its listing " +
                             (vyrn / "outVyrn_0001_part1.txt").string() + "."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(vyrn / "intelVyrn.exe");
    if (c.solver == TARVIK_FDLIST) {
      fs::copy_file(TARVIK_FDLIST, vyrn / "intelVyrn.exe");
    } else if (!c.solver.empty()) {
      test::write_file(vyrn / "intelVyrn.exe", c.solver);
      fs::permissions(vyrn / "intelVyrn.exe", fs::perms::owner_all);
    }
    // Old results: a transpiration velocity of 0.5 and a shear stress of 1000 Pa.
    for (const char* h : {"p1", "p2"}) {
      std::string vt = "header\n", tec = "h\nh\nh\n";
      for (int b = 0; b < 19; ++b) {
        vt += "block\n";
        for (int j = 1; j <= 4; ++j) vt += std::to_string(j) + " 0.5 0\n";
        for (int j = 1; j <= 4; ++j) tec += "0 0 0 0 0 0 0 0 0 1000 0 0 0\n";
      }
      test::write_file(vyrn / ("vtran_0001_" + std::string(h) + ".dat"), vt);
      test::write_file(vyrn / ("tec_body_0001_" + std::string(h) + ".dat"), tec);
    }
    std::string out;
    EXPECT_EQ(run(box("Body 1: Lifting", "0") + box("Steady ?", "1"), &out), 10) << out;
    EXPECT_NE(out.find(c.message + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos);
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    const auto f = forces();
    EXPECT_EQ(f.size(), 3u);  // stopped in step 3, its forces written before the coupling
    for (const auto& row : f) EXPECT_EQ(row[7], 0.0);
    EXPECT_FALSE(fs::exists(vyrn / "vtran_0001_p1.dat"));
    if (c.solver == TARVIK_FDLIST) {
      EXPECT_EQ(test::read_file(vyrn / "outVyrn_0001_part1.txt"),
                "0\n1\n2\n3 " + fs::canonical(vyrn / ".tarvik_bl.lock").string() + "\n");
    }
  }
}

// A FIFO at the name of the solver's listing, on which the solver's standard
// output is opened, stops the run at once, naming it, and no solver starts
// (seen: the run held for ever in the start of the solver, deaf to SIGTERM).
TEST_F(BlCoupledRun, FifoAtTheListingIsAnErrorStopAtOnce) {
  fs::copy_file(TARVIK_FDLIST, vyrn / "intelVyrn.exe");
  const fs::path listing = vyrn / "outVyrn_0001_part1.txt";
  ASSERT_EQ(mkfifo(listing.c_str(), 0644), 0);
  std::string out;
  EXPECT_EQ(run(box("Body 1: Lifting", "0") + box("Steady ?", "1"), &out), 10) << out;
  EXPECT_NE(
      out.find("Error ! Cannot open the file " + listing.string() + " for writing: it is not a regular file"),
      std::string::npos)
      << out;
  EXPECT_TRUE(fs::is_fifo(listing));
  EXPECT_FALSE(fs::exists(vyrn / "vtran_0001_p1.dat"));
}

// The boundary-layer folder on a small file system that the exchange fills
// (seen: normal ends with FxVisc 0, 1.9, 10.3 and 11.0 N where it is 18.8 N):
// whatever room is left, the run either ends normally with the forces of a
// run with room, or stops with a message.
TEST_F(BlCoupledRun, FullDiskDuringTheExchangeNeverPassesAsSuccess) {
  const fs::path mnt = dir / "small";
  fs::create_directories(mnt);
  if (std::system(("mount -t tmpfs -o size=600k tmpfs '" + mnt.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP()
        << "cannot mount a small tmpfs here (needs root): the unit tests of the cut files stand for it";
  struct Unmount {
    fs::path p;
    ~Unmount() { std::system(("umount '" + p.string() + "'").c_str()); }
  } unmount{mnt};
  const fs::path v = mnt / "Vyrn";
  fs::create_directories(v);
  for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
    fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn" / f, v / f);
  test::write_file(v / "intelVyrn.exe", "#!/bin/sh\nexec '" + std::string(TARVIK_BLSTUB) + "'\n");
  fs::permissions(v / "intelVyrn.exe", fs::perms::owner_all);
  write_flow(4, 2, box("Body 1: Lifting", "0") + box("Steady ?", "1"));
  auto coupled = [&](std::string* out) {
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string() + " bl=" + mnt.string(), out);
  };
  std::string out;
  ASSERT_EQ(coupled(&out), 0) << out;
  const auto reference = forces();
  ASSERT_GT(reference.back()[7], 0.0);
  std::uintmax_t exchanged = 0;  // bytes the exchange leaves in the folder
  for (const auto& e : fs::directory_iterator(v))
    if (e.path().filename().string().find("generic_") != 0) exchanged += fs::file_size(e.path());

  int stops = 0;
  for (double share : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 0.97}) {
    SCOPED_TRACE(share);
    fs::remove(mnt / "filler");
    for (const auto& e : fs::directory_iterator(v))
      if (e.path().filename().string().find("generic_") != 0 && e.path().filename() != "intelVyrn.exe")
        fs::remove(e.path());
    const std::uintmax_t room = fs::space(mnt).available;
    const std::uintmax_t leave = static_cast<std::uintmax_t>(share * static_cast<double>(exchanged));
    if (room > leave) test::write_file(mnt / "filler", std::string(room - leave, 'x'));
    out.clear();
    const int rc = coupled(&out);
    if (rc == 0) {
      EXPECT_EQ(forces(), reference) << out;
    } else {
      ++stops;
      EXPECT_EQ(rc, 10) << out;
      EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
      EXPECT_NE(out.find("Error !"), std::string::npos) << out;
    }
  }
  EXPECT_GT(stops, 0);
}

// A lifting wing at 4 degrees, run once inviscid and once coupled from step
// 3 on: the coupled run adds the skin friction of the plate, the displacement
// of the layer adds a form drag (a fraction of the friction) to the pressure
// drag and takes a little of the lift.
TEST_F(BlCoupledRun, LiftingWingKeepsItsLiftAndGainsFormDrag) {
  fs::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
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
    ASSERT_EQ(
        test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string() + " bl=" + (dir / "BL").string(), &out),
        0)
        << out;
    const auto f = forces();
    ASSERT_EQ(f.size(), 8u);
    last.push_back(f.back());
  }
  const auto &inviscid = last[0], &coupled = last[1];
  EXPECT_GT(inviscid[3], 400.0);
  EXPECT_GT(coupled[7], 0.7 * plate_drag());  // FxVisc
  EXPECT_LT(coupled[7], 1.5 * plate_drag());
  const double formDrag = coupled[4] - inviscid[4];  // FxPres
  EXPECT_GT(formDrag, 0.05 * coupled[7]);
  EXPECT_LT(formDrag, 0.5 * coupled[7]);
  EXPECT_LT(coupled[3], inviscid[3]);
  EXPECT_GT(coupled[3], 0.97 * inviscid[3]);
}

// Starts the executable on the flow file of case with the boundary-layer
// folder bl, its screen into case/screen.txt.
pid_t start_case(const fs::path& c, const fs::path& bl) {
  const std::string exe = TARVIK_EXE, flow = "flow=" + (c / "flow.dat").string(), blArg = "bl=" + bl.string();
  const std::string screen = (c / "screen.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(screen.c_str(), "w", stdout)) _exit(127);
    execl(exe.c_str(), exe.c_str(), flow.c_str(), blArg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Two cases run at once with one boundary-layer folder, whose exchange files
// are named by body number only: they take turns at the solver, and each gets
// the results it gets alone (seen: warnings that the solver wrote no result,
// and viscous drags 18 % and 85 % off).
TEST_F(BlCoupledRun, TwoRunsSharingTheSolverFolderTakeTurns) {
  // a solver slow enough for the exchanges of the two runs to overlap
  auto solver_folder = [](const fs::path& bl) {
    const fs::path v = bl / "Vyrn";
    fs::create_directories(v);
    for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
      fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn" / f, v / f);
    test::write_file(v / "intelVyrn.exe",
                     "#!/bin/sh\nsleep 0.1\nexec '" + std::string(TARVIK_BLSTUB) + "'\n");
    fs::permissions(v / "intelVyrn.exe", fs::perms::owner_all);
  };
  const char* speeds[2] = {"1.", "2."};
  for (const char* c : {"A", "B", "A_alone", "B_alone"}) {
    const fs::path d = dir / c;
    fs::create_directories(d);
    fs::copy_file(dir / "wing.dat", d / "wing.dat");
    test::write_file(d / "flow.dat",
                     box("Name", "blwing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                         box("Body 1: Lifting", "0") +
                         box("Free stream velocities", std::string(speeds[c[0] - 'A']) + " 0. 0.") +
                         box("Fluid density", "1000.") + box("Number of time steps", "4") +
                         box("Time step value", "0.1") + box("Steady ?", "1") + box("Boundary layer ?", "1") +
                         box("Boundary layer : frequency", "1") + box("Boundary layer : start", "1") +
                         box("Boundary layer : relax", "1"));
  }
  for (const char* bl : {"shared", "BL_A", "BL_B"}) solver_folder(dir / bl);
  const pid_t pids[4] = {start_case(dir / "A", dir / "shared"), start_case(dir / "B", dir / "shared"),
                         start_case(dir / "A_alone", dir / "BL_A"),
                         start_case(dir / "B_alone", dir / "BL_B")};
  for (pid_t pid : pids) {
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  for (const char* c : {"A", "B"}) {
    SCOPED_TRACE(c);
    const std::string out = test::read_file(dir / c / "screen.txt");
    EXPECT_EQ(out.find("Warning !"), std::string::npos) << out;
    const std::string alone =
        test::read_file(dir / (std::string(c) + "_alone") / "forces_body_0001_Tarvik.dat");
    ASSERT_EQ(test::number_rows(dir / c / "forces_body_0001_Tarvik.dat").size(), 4u);
    EXPECT_GT(test::number_rows(dir / c / "forces_body_0001_Tarvik.dat")[3][7], 0.0);  // FxVisc
    EXPECT_EQ(test::read_file(dir / c / "forces_body_0001_Tarvik.dat"), alone);
  }
}

// True once done() holds, looking every 20 ms for at most `seconds`.
bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A process that has ended: gone, or a zombie waiting for its reaper.
bool process_gone(pid_t pid) {
  const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.find(") Z ") != std::string::npos;
}

// A run killed while its solver runs (SIGKILL, the kernel's out-of-memory
// kill; seen: the solver ran on in a process group of its own and wrote its
// results 3.5 s later into the folder, which another run had locked
// meanwhile): the solver dies with the run, and what the solver started
// keeps the folder locked until it ends.
TEST_F(BlCoupledRun, KilledRunLeavesNoSolverAndNoOrphanOutsideTheLock) {
  test::write_file(vyrn / "intelVyrn.exe",
                   "#!/bin/sh\n(sleep 1; echo late > late.txt) &\necho $$ > solver.pid\nexec sleep 30\n");
  fs::permissions(vyrn / "intelVyrn.exe", fs::perms::owner_all);
  write_flow(3, 1, box("Body 1: Lifting", "0") + box("Steady ?", "1"));
  const pid_t pid = start_case(dir, dir / "BL");
  ASSERT_TRUE(wait_until(
      [&] { return fs::exists(vyrn / "solver.pid") && test::read_file(vyrn / "solver.pid").size() > 1; },
      60));
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  const pid_t solver = std::stoi(test::read_file(vyrn / "solver.pid"));
  EXPECT_TRUE(wait_until([&] { return process_gone(solver); }, 2)) << "the solver outlived the run";
  FolderLock probe;
  const std::string lockFile = (vyrn / ".tarvik_bl.lock").string();
  if (!fs::exists(vyrn / "late.txt")) {
    EXPECT_EQ(probe.take(lockFile), LockResult::Busy) << "the folder is free while the solver's child writes";
  }
  ASSERT_TRUE(wait_until([&] { return fs::exists(vyrn / "late.txt"); }, 10));
  EXPECT_TRUE(wait_until([&] { return probe.take(lockFile) == LockResult::Taken; }, 5));
  kill(-solver, SIGKILL);  // what is left of the solver's group, had it outlived the run
}

// A solver that hangs and ignores SIGTERM (seen: the stop waited for it,
// started it again for the second half, and ended 57 s after the signal):
// the stop ends the solver and what it started, runs no second half and ends
// the run as a stop.
TEST_F(BlCoupledRun, StopEndsAHangingSolverAndStartsNoOther) {
  test::write_file(
      vyrn / "intelVyrn.exe",
      "#!/bin/sh\necho started >> runs.txt\ntrap '' TERM\nsleep 120 &\necho $! > sleep.pid\nwait\n");
  fs::permissions(vyrn / "intelVyrn.exe", fs::perms::owner_all);
  write_flow(3, 1, box("Body 1: Lifting", "0") + box("Steady ?", "1"));
  const pid_t pid = start_case(dir, dir / "BL");
  // wait_until: a guard against a run that never ends, not a measure of its speed
  ASSERT_TRUE(wait_until(
      [&] { return fs::exists(vyrn / "sleep.pid") && fs::file_size(vyrn / "sleep.pid") > 0; }, 60));
  kill(pid, SIGTERM);
  int st = 0;
  const bool ended = wait_until([&] { return waitpid(pid, &st, WNOHANG) == pid; }, 40);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  ASSERT_TRUE(ended) << "the run did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 10);
  EXPECT_NE(test::read_file(dir / "screen.txt").find("Error ! The run has been ended by SIGTERM."),
            std::string::npos);
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  EXPECT_EQ(test::read_file(vyrn / "runs.txt"), "started\n");
  // The solver's own child is gone too (or a zombie waiting for its reaper).
  const pid_t sleeper = std::stoi(test::read_file(vyrn / "sleep.pid"));
  EXPECT_TRUE(wait_until([&] { return process_gone(sleeper); }, 10));
}

}  // namespace
}  // namespace tarvik

// Folders that runs share: the lock itself (exclusive, dropped on release and
// with the process), and a case folder that a running case holds, so that a
// second run started there is refused at once and leaves the first run's
// files as they are (seen: two runs both ended normally, with the rows of
// both interleaved in one force history).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "flowcase.hpp"
#include "run/folderlock.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

TEST(FolderLock, ExclusiveUntilReleasedAndNotInherited) {
  const fs::path dir = test::scratch_dir();
  const std::string file = (dir / "x.lock").string();
  FolderLock a, b;
  ASSERT_EQ(a.take(file), LockResult::Taken);
  EXPECT_EQ(b.take(file), LockResult::Busy);
  EXPECT_FALSE(b.held());
  a.release();
  EXPECT_EQ(b.take(file), LockResult::Taken);
  EXPECT_EQ(a.take(file), LockResult::Busy);
  EXPECT_EQ(a.take((dir / "missing" / "x.lock").string()), LockResult::Unavailable);
  // the lock file stays empty: nothing is ever written into it
  EXPECT_EQ(fs::file_size(file), 0u);
  // a program the run starts does not hold the lock
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) != fs::canonical(file)) continue;
    EXPECT_NE(fcntl(std::stoi(e.path().filename().string()), F_GETFD) & FD_CLOEXEC, 0);
  }
}

// A wing case run through the executable in its own folder.
class CaseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 3, 6));
  }
  void write_flow(int nSteps, const std::string& name = "flow.dat") const {
    test::write_file(
        dir / name, box("Name", "first") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                        box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                        box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1025.") +
                        box("Number of time steps", std::to_string(nSteps)) + box("Time step value", "0.05"));
  }
  // Starts the executable on flow.dat, its screen into screen.txt.
  pid_t start() const { return test::start_tarvik(dir); }
  fs::path dir;
};

// A started run, killed and waited for at the latest when the test leaves.
struct Child {
  pid_t pid;
  void end() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { end(); }
};

TEST_F(CaseFolder, SecondRunIsRefusedAndTheFirstRunsOn) {
  write_flow(20000);
  Child first{start()};
  ASSERT_GT(first.pid, 0);
  // wait until the first run is in its time loop, then hold it there
  const auto t0 = std::chrono::steady_clock::now();
  while (test::number_rows(dir / "forces_body_0001_Tarvik.dat").size() < 2 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(first.pid, SIGSTOP);
  // The run stops when the system delivers the signal, which on a busy
  // machine may be after a few more of its writes: wait until it has.
  int stopped = 0;
  ASSERT_EQ(waitpid(first.pid, &stopped, WUNTRACED), first.pid);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  const std::vector<std::string> files = {"status.dat", "first.log", "forces_body_0001_Tarvik.dat",
                                          "time_per_step.dat", "flow.dat"};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(test::read_file(dir / f));
  ASSERT_EQ(before[0], "-1\n");

  // a second run of the case (a short one, from a flow file of its own), and
  // one with an argument error: both refused at once, and no file of the
  // folder changes
  write_flow(2, "flow2.dat");
  const std::string flowArg = "flow=" + (dir / "flow2.dat").string();
  const struct {
    std::string args, screen;
  } rows[] = {{flowArg, "Error ! Another run of Tarvik is using the case folder " + dir.string() +
                            "/; this run is refused and leaves the files of that run as they are.\n"},
              {flowArg + " -x",
               " " + std::string("Error : unrecognized argument '-x'") + std::string(46, ' ') + "\n"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    std::string out;
    EXPECT_EQ(test::run_tarvik(dir, r.args, &out), 10) << out;
    EXPECT_EQ(out, r.screen);
    for (std::size_t k = 0; k < files.size(); ++k)
      EXPECT_EQ(test::read_file(dir / files[k]), before[k]) << files[k];
  }

  // the system gives the folder back when the first run dies, however it dies
  first.end();
  write_flow(3);
  std::string out;
  EXPECT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
  EXPECT_EQ(test::number_rows(dir / "forces_body_0001_Tarvik.dat").size(), 3u);
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");
}

}  // namespace
}  // namespace tarvik

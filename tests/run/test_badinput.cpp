// Bad input and faults of the machine, run through the executable as a user
// meets them: each ends as an error stop (exit 10, status.dat "10", a message
// that names the fault) and leaves no result file with a non-finite number;
// none crashes, hangs or ends as a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "flowcase.hpp"
#include "run/messages.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

// Runs a command of the tests' own through the shell; its exit status (-1
// when it did not exit) and its output, standard error included if the
// command sends it there.
int run_command(const std::string& cmd, std::string* out) {
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  out->clear();
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
  const int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A lifting wing of 3 strips of 6 panels at 5 degrees in a 10 m/s stream, two steps.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 3, 6));
  }

  // The flow file of the wing with some values replaced and entries added.
  std::string flow(const std::map<std::string, std::string>& values = {},
                   const std::string& extra = "") const {
    std::map<std::string, std::string> v = {{"Name", "bad"},
                                            {"No. bodies", "1"},
                                            {"Body 1: Mesh", "wing.dat"},
                                            {"Body 1: Mesh: Rotations", "0. 5. 0."},
                                            {"Free stream velocities", "10. 0. 0."},
                                            {"Fluid density", "1025."},
                                            {"Number of time steps", "2"},
                                            {"Time step value", "0.05"}};
    for (const auto& [k, x] : values) v[k] = x;
    std::string text;
    for (const auto& [k, x] : v) text += box(k, x);
    return text + extra;
  }

  // The wing under a free surface of the given panel counts, with damping
  // layers of the given thicknesses when there are some.
  std::string fs_flow(const std::string& panels, const std::string& damping = "") const {
    std::string extra =
        box("Free Surface: boundaries", "-10 10 -10 10") + box("Free Surface: no. panels", panels);
    if (!damping.empty())
      extra += box("Free Surface: damping layers ? ", "1") +
               box("Free Surface: damping distances ", damping) +
               box("Free Surface: damping strength ", "1 1 1 1");
    return flow({{"Free Surface ?", "1"}, {"Free Surface: initial position", "2."}}, extra);
  }

  int run(const std::string& flowText, std::string* out) {
    test::write_file(dir / "flow.dat", flowText);
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), out);
  }

  // The result files of the folder (not the inputs and logs) that hold a NaN,
  // an infinity or a number that readers other than Fortran cannot read (a
  // three-digit exponent without its letter, "-0.5841651+299").
  std::string non_finite_results() const {
    static const std::regex bad(R"((^|[\s,"<>])[-+]?(NaN|Inf|Infinity|[0-9.]+[-+][0-9]{3})($|[\s,"<>]))",
                                std::regex::icase);
    std::string found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name == "flow.dat" || name == "wing.dat" || e.path().extension() == ".log")
        continue;
      if (std::regex_search(test::read_file(e.path()), bad)) found += name + " ";
    }
    return found;
  }

  void expect_error_stop(int rc, const std::string& out, const std::string& message) const {
    EXPECT_EQ(rc, 10) << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos);
    EXPECT_EQ(non_finite_results(), "");
  }

  // Starts the case of flow.dat, waits until ready() holds (at most a
  // minute), sends the signals one after the other and waits for the end;
  // returns the wait status and the screen in out.
  template <class Ready>
  int run_and_signal(const std::vector<int>& signals, Ready ready, std::string* out) const {
    const pid_t pid = test::start_tarvik(dir);
    const auto start = std::chrono::steady_clock::now();
    while (!ready() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int sig : signals) {
      kill(pid, sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // one at a time, not merged while pending
    }
    int st = 0;
    waitpid(pid, &st, 0);
    *out = test::read_file(dir / "screen.txt");
    return st;
  }

  fs::path dir;
};

TEST_F(BadInput, EachBadCaseEndsAsAnErrorStopWithItsMessage) {
  const std::string wing = test::read_file(dir / "wing.dat");
  std::string infiniteNode = wing;
  const auto node2 = infiniteNode.find("\n2 ") + 3;
  infiniteNode.replace(node2, infiniteNode.find(' ', node2) - node2, "1e400");
  struct Row {
    const char* name;
    std::string flow;
    std::string mesh;  // the mesh file; empty: the wing
    std::string message;
  } rows[] = {
      {"node coordinate read as infinity", flow(), infiniteNode,
       "Error ! Node 2 has the coordinate     Infinity, which is not a finite length in the mesh file"},
      {"time step read as infinity", flow({{"Time step value", "1e400"}}), "",
       R"(Error ! Wrong input for "Time step value". Values should be finite numbers.)"},
      {"free stream whose square overflows", flow({{"Free stream velocities", "1e200 0 0"}}), "",
       "Error ! Wrong input for velocities. With this fluid density the dynamic pressure"},
      {"zero free stream", flow({{"Free stream velocities", "0 0 0"}}), "",
       "Error ! Wrong input for velocities. The free stream velocity should not be zero."},
      {"time step that sends the wake out of range",
       flow({{"Time step value", "1e300"}, {"Number of time steps", "3"}}), "",
       "Error ! Wrong input for the time step. The wake length"},
      {"density whose forces overflow", flow({{"Fluid density", "3e306"}}), "",
       "Error ! The forces or moments of body    1 are not finite at time step      1."},
      {"bodies near 2^31 with image bodies",
       flow({{"No. bodies", "2147483000"}, {"Double body ?", "1"}, {"Free Surface: initial position", "2."}}),
       "", R"(Error ! Wrong input for "No. bodies". The flow file cannot name 2147483000 bodies)"},
      {"a million bodies under a free surface", flow({{"No. bodies", "1000000"}, {"Free Surface ?", "1"}}),
       "", R"(Error ! Wrong input for "No. bodies". The flow file cannot name 1000000 bodies)"},
      {"mesh header beyond the file", flow(), "wing\n256 256 24\nnodes\n1 0 0 0\n",
       "Error ! The header announces 24 nodes and 65536 panels, but only 2 lines follow it"},
      {"matrices beyond the memory", flow({{"Number of time steps", "2000000000"}}), "",
       "MB of memory, but the machine has only"},
      {"free-surface grid of 65536 x 65536 panels", fs_flow("65536 65536"), "",
       "Error ! The free-surface grid of 65536 x 65536 panels is too large"},
      {"free-surface grid of 2147483647 x 2 panels", fs_flow("2147483647 2"), "",
       "Error ! The free-surface grid of 2147483647 x 2 panels is too large"},
      {"damping layers of 1e9 m", fs_flow("20 20", "1e9 0 0 0"), "",
       "Error ! The free-surface grid of 1000000020 x 20 panels is too large"},
      {"damping layers of 1e12 m", fs_flow("20 20", "0 0 1e12 0"), "",
       "Error ! The damping layers are too thick for the free-surface panels"},
      {"free-surface grid beyond the memory", fs_flow("3000 3000"), "",
       "MB of memory, but the machine has only"},
      {"mesh name of 300 characters", flow({{"Body 1: Mesh", std::string(300, 'm')}}), "",
       "Error opening the mesh file: "},
      {"Kutta condition 2", flow({{"Kutta condition", "2"}}), "", R"("Kutta condition" 2 cannot be used)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    if (!r.mesh.empty()) test::write_file(dir / "wing.dat", r.mesh);
    std::string out;
    const int rc = run(r.flow, &out);
    expect_error_stop(rc, out, r.message);
    // A grid is refused before it is built.
    EXPECT_EQ(out.find("Creating free surface mesh"), std::string::npos);
  }
}

// A free stream so fast that the residuals overflow (seen: Infinity in the
// residual file, NaN wake corners, force rows "-0.5841651+299" and a normal
// end): an error stop that names the file, and every number written with
// its exponent letter.
TEST_F(BadInput, NumbersThatAreNotFiniteEndTheRunAsAnErrorStop) {
  for (const char* speed : {"1e120 0 0", "1e140 0 0", "1e150 0 0"}) {
    SCOPED_TRACE(speed);
    SetUp();
    std::string out;
    EXPECT_EQ(run(flow({{"Free stream velocities", speed}}), &out), 10) << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    EXPECT_NE(out.find("Error ! A number that is not finite (NaN or Infinity) has been written to the file "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos);
    static const std::regex letterless(R"([0-9.][-+][0-9]{3}($|[\s,"<>]))");
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".log" || e.path().filename() == "wing.dat") continue;
      EXPECT_FALSE(std::regex_search(test::read_file(e.path()), letterless)) << e.path();
    }
  }
}

// An output that is one of the run's inputs, by name or as a file (another
// path, a hard link), is refused before it is opened, and the input is left
// as it was (seen: the mesh "wing.log" of the case "wing" replaced by the
// log, flow=status.dat by the status code).
TEST_F(BadInput, OutputThatIsAnInputIsRefusedAndTheInputKept) {
  struct Row {
    const char* name;
    std::string flowName;  // name of the flow file in the case folder
    std::map<std::string, std::string> values;
    std::string mesh;  // where the mesh lies, relative to the case folder
    std::string message;
    bool statusWritten;
  } rows[] = {
      {"mesh named after the log",
       "flow.dat",
       {{"Name", "wing"}, {"Body 1: Mesh", "wing.log"}},
       "wing.log",
       "is the input file",
       true},
      {"flow file named status.dat", "status.dat", {}, "wing.dat", "Error ! The status file ", false},
      {"flow file named like a history",
       "forces_body_0001_Tarvik.dat",
       {},
       "wing.dat",
       "Error ! The output file ",
       true},
      {"mesh named like a result by another path",
       "flow.dat",
       {{"Body 1: Mesh", "../" + dir.filename().string() + "/time_per_step.dat"}},
       "time_per_step.dat",
       "Error ! The output file ",
       true},
      {"mesh in the ParaView folder",
       "flow.dat",
       {{"Body 1: Mesh", "paraview_time_series/wing.dat"}, {"Results format", "1"}},
       "paraview_time_series/wing.dat",
       "which a run with ParaView results empties",
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    std::map<std::string, std::string> values = r.values;
    if (values.count("Body 1: Mesh") == 0) values["Body 1: Mesh"] = r.mesh;
    fs::create_directories((dir / r.mesh).parent_path());
    if (r.mesh != "wing.dat") fs::rename(dir / "wing.dat", dir / r.mesh);
    const std::string mesh = test::read_file(dir / r.mesh), flowText = flow(values);
    test::write_file(dir / r.flowName, flowText);
    std::string out;
    const int rc = test::run_tarvik(dir, "flow=" + (dir / r.flowName).string(), &out);
    EXPECT_EQ(rc, 10) << out;
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(test::read_file(dir / r.mesh), mesh);
    EXPECT_EQ(test::read_file(dir / r.flowName), flowText);
    if (r.statusWritten) {
      EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    }
  }
  // the same file under a second name (a hard link) is the same input
  SetUp();
  fs::create_hard_link(dir / "wing.dat", dir / "bad.log");
  const std::string mesh = test::read_file(dir / "wing.dat");
  std::string out;
  EXPECT_EQ(run(flow(), &out), 10) << out;
  EXPECT_NE(out.find("Error ! The log file "), std::string::npos) << out;
  EXPECT_EQ(test::read_file(dir / "wing.dat"), mesh);
}

// A flow path that names no regular file is refused at the command line,
// before the banner and without being opened (a FIFO would wait for a writer
// for ever, a device read without end), with status 10 beside it: also
// through a link in the case folder to a device (seen: no status file).
TEST_F(BadInput, FlowPathThatIsNoRegularFileIsRefusedWithStatusTen) {
  ASSERT_EQ(mkfifo((dir / "flow.fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "zero.dat");
  fs::create_directories(dir / "folder.dat");
  for (const char* name : {"flow.fifo", "zero.dat", "folder.dat"}) {
    SCOPED_TRACE(name);
    fs::remove(dir / "status.dat");
    std::string out;
    const int rc = test::run_tarvik(dir, "flow=" + (dir / name).string(), &out);
    expect_error_stop(rc, out, "Error when opening flow.dat");
    EXPECT_EQ(out, "Error when opening flow.dat\n");
    EXPECT_FALSE(fs::exists(dir / "Computation_1.log"));
  }
}

// A device is refused before anything is written in its system folder.
TEST_F(BadInput, FlowFileThatIsADeviceWritesNothing) {
  const bool hadStatus = fs::exists("/dev/status.dat");
  std::string out;
  EXPECT_EQ(test::run_tarvik(dir, "flow=/dev/null", &out), 10) << out;
  EXPECT_NE(out.find("Error when opening flow.dat"), std::string::npos) << out;
  if (!hadStatus) {
    EXPECT_FALSE(fs::exists("/dev/status.dat"));
  }
  EXPECT_FALSE(fs::exists("/dev/Computation_1.log"));
}

// A log that cannot be written (a full disk; here a file size limit, which
// cuts a write as a full disk does, the screen going to a pipe) stops the
// run with the message on the screen, and the status file still tells the
// failure. A log that is a device (/dev/full) is not opened.
TEST_F(BadInput, LogOnAFullDiskStopsWithTheMessageOnTheScreen) {
  test::write_file(dir / "flow.dat", flow());
  // Test-only command: a file-size limit in blocks, with SIGXFSZ at its
  // default, as a batch system leaves it. The run itself makes the write fail
  // rather than the signal end it without a word (seen: status -1, no message).
  const std::string cmd =
      "trap - XFSZ; ulimit -f 4; cd '" + dir.string() + "' && '" + TARVIK_EXE + "' flow=flow.dat 2>&1";
  std::string out;
  expect_error_stop(run_command(cmd, &out), out, "Error ! Cannot write to the file ./bad.log.");

  fs::remove(dir / "bad.log");
  fs::create_symlink("/dev/full", dir / "bad.log");
  const int rc = run(flow(), &out);
  expect_error_stop(
      rc, out, "Error ! Cannot create the log file " + dir.string() + "/bad.log: it is not a regular file");
}

// Runs flow.dat, killing the run when it has not ended after a minute; the
// exit status (-1 when killed) and the screen in out.
int run_within_a_minute(const fs::path& dir, std::string* out) {
  const pid_t pid = test::start_tarvik(dir);
  int st = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      *out = test::read_file(dir / "screen.txt");
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *out = test::read_file(dir / "screen.txt");
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A FIFO at the name of a file the run writes (the log, the status file, a
// history, a result, the temporary name of a result) is an error stop at
// once that names it, and stays as it was (seen: the run waited on the FIFO
// for ever, deaf to SIGTERM; a FIFO at a result's name replaced without a
// word). The same with a reader waiting on the FIFO, which lets it open.
TEST_F(BadInput, FifoAtAnOutputNameIsAnErrorStopAtOnce) {
  const struct {
    const char* name;
    const char* message;
  } rows[] = {
      {"bad.log", "Error ! Cannot create the log file "},
      {"status.dat", "Error ! Cannot write the status file "},
      {"forces_body_0001_Tarvik.dat", "Error ! Cannot open the file "},
      {"time_per_step.dat", "Error ! Cannot open the file "},
      {"Cp_body_0001_Tarvik.dat", "Error ! Cannot open the file "},
      {"Wake_body_0001_Tarvik.dat.tmp", "Error ! Cannot open the file "},
      {"Cp_body_0001_last_Tarvik.dat.tmp", "Error ! Cannot open the file "},
  };
  for (const bool reader : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (reader ? ", with a reader" : ""));
      SetUp();
      test::write_file(dir / "flow.dat", flow());
      const fs::path fifo = dir / r.name;
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      const int held = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      std::string out;
      const int rc = run_within_a_minute(dir, &out);
      if (held >= 0) ::close(held);
      EXPECT_EQ(rc, 10) << out;
      EXPECT_NE(out.find(r.message + fifo.string()), std::string::npos) << out;
      EXPECT_NE(out.find("it is not a regular file"), std::string::npos) << out;
      EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos) << out;
      EXPECT_TRUE(fs::is_fifo(fifo));
    }
  }
}

// A result the user made read-only is refused as a history is, whether the
// run writes it in place, grows it or replaces it (seen: a protected "_last_"
// file replaced through the rename of its temporary file, the run ending
// normally); the file keeps its content.
TEST_F(BadInput, ProtectedResultIsRefusedAsAHistoryIs) {
  test::write_file(dir / "flow.dat", flow({{"Probes interval", "1"}}));
  std::string out;
  ASSERT_EQ(run_within_a_minute(dir, &out), 0) << out;
  for (const char* name :
       {"forces_body_0001_Tarvik.dat", "Cp_body_0001_Tarvik.dat", "Cp_body_0001_last_Tarvik.dat"}) {
    SCOPED_TRACE(name);
    const fs::path p = dir / name;
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = test::read_file(p);
    const int rc = run_within_a_minute(dir, &out);
    EXPECT_EQ(rc, 10) << out;
    EXPECT_NE(out.find("Error ! Cannot open the file " + p.string() + " for writing: it is read-only."),
              std::string::npos)
        << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    EXPECT_EQ(test::read_file(p), before);
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  }
}

// A link planted at the temporary name of a result is never written through:
// the file it names keeps its content and the result is a file of its own
// (seen: the outside file overwritten, then the result's name made a link to it).
TEST_F(BadInput, LinkAtATemporaryNameIsNotFollowed) {
  const fs::path outside = dir / "outside.txt";
  test::write_file(outside, "not a result\n");
  for (const char* name : {"Cp_body_0001_last_Tarvik.dat", "Cp_body_0001_Tarvik.dat"})
    fs::create_symlink(outside, dir / (std::string(name) + ".tmp"));
  std::string out;
  EXPECT_EQ(run(flow(), &out), 0) << out;
  EXPECT_EQ(test::read_file(outside), "not a result\n");
  for (const char* name : {"Cp_body_0001_last_Tarvik.dat", "Cp_body_0001_Tarvik.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
    EXPECT_EQ(test::read_file(dir / name).rfind("TITLE = ", 0), 0u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (std::string(name) + ".tmp"))));
  }
}

// A small filesystem of its own (tmpfs) at a fresh folder under /tmp, for as
// long as it lives; mounted() is false where the machine does not allow it
// (a mount needs root).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    char name[] = "/tmp/tarvik_small_disk_XXXXXX";
    if (!mkdtemp(name)) return;
    path_ = name;
    mounted_ = mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// A disk that holds the results and one zone more holds the run: a file that
// grows takes no copy of itself (seen: a run whose results took 1.46 MB of a
// 2.4 MB disk stopped at step 19 of 20, leaving the partial copy that filled
// the disk). On a disk too small for the results the run stops with its
// message, leaves no temporary file, and each grown file ends with its last
// whole zone (read by the grammar reader of the Tecplot files).
TEST_F(BadInput, SmallDiskHoldsTheResultsAndAFullOneLeavesThemWhole) {
  // The 30 steps of the wing leave 0.5 MB: 0.2 MB each in the two files that
  // grow, the rest in the log and the histories.
  const struct {
    const char* size;
    int rc;
  } rows[] = {{"600k", 0}, {"300k", 10}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    SmallDisk disk(r.size);
    if (!disk.mounted()) GTEST_SKIP() << "no small filesystem can be mounted here (it needs root)";
    fs::copy_file(dir / "wing.dat", disk.path() / "wing.dat");
    test::write_file(disk.path() / "flow.dat",
                     flow({{"Number of time steps", "30"}, {"Probes interval", "1"}}));
    std::string out;
    EXPECT_EQ(test::run_tarvik(disk.path(), "flow=flow.dat", &out), r.rc) << out;
    if (r.rc != 0) {
      EXPECT_NE(out.find("Error ! Cannot write to the file "), std::string::npos) << out;
    }
    for (const auto& e : fs::directory_iterator(disk.path()))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    const std::string check = "/usr/bin/python3 '" + std::string(TARVIK_SOURCE_DIR) +
                              "/tests/output/check_tecplot.py' '" +
                              (disk.path() / "Cp_body_0001_Tarvik.dat").string() + "' '" +
                              (disk.path() / "Wake_body_0001_Tarvik.dat").string() + "' 2>&1";
    std::string faults;
    EXPECT_EQ(run_command(check, &faults), 0) << faults;
  }
}

// More cores than the machine has are lowered to its count, with one line.
TEST_F(BadInput, CoresBeyondTheMachineAreLowered) {
  std::string out;
  ASSERT_EQ(run(flow({{"No. cores ", "100000"}}), &out), 0) << out;
  const auto at = out.find("No. cores lowered from 100000 to ");
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("No. cores lowered", at + 1), std::string::npos);
  EXPECT_EQ(non_finite_results(), "");
}

// The case name is cut at 100 characters, and names the log file.
TEST_F(BadInput, LongCaseNameIsCutForTheLog) {
  std::string out;
  ASSERT_EQ(run(flow({{"Name", std::string(300, 'n')}}), &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir / (std::string(100, 'n') + ".log")));
}

// SIGTERM, SIGINT or SIGHUP during the time loop, once or several times in a
// row (`timeout` sends SIGTERM twice; seen: a second one killed the run with
// the status left at -1, and a hang-up, a closed terminal, killed it so): one
// error stop at the next step, with its message and status 10.
TEST_F(BadInput, TerminationSignalsEndTheRunAsOneErrorStop) {
  struct Row {
    const char* name;
    std::vector<int> signals;
  } rows[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGINT", {SIGINT}},
      {"SIGTERM twice", {SIGTERM, SIGTERM}},
      {"SIGINT three times", {SIGINT, SIGINT, SIGINT}},
      {"SIGTERM then SIGINT", {SIGTERM, SIGINT}},
      {"SIGHUP", {SIGHUP}},
      {"SIGHUP twice", {SIGHUP, SIGHUP}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    test::write_file(dir / "flow.dat", flow({{"Number of time steps", "20000"}}));
    std::string out;
    const int st = run_and_signal(
        r.signals, [&] { return test::read_file(dir / "time_per_step.dat").find('\n') != std::string::npos; },
        &out);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    // signals that wait together are taken in the order of their numbers
    const bool mixed = std::count(r.signals.begin(), r.signals.end(), r.signals[0]) != std::ssize(r.signals);
    const std::map<int, std::string> names = {
        {SIGTERM, "SIGTERM."}, {SIGINT, "SIGINT."}, {SIGHUP, "SIGHUP."}};
    const std::string message =
        std::string("Error ! The run has been ended by ") + (mixed ? "SIG" : names.at(r.signals[0]));
    expect_error_stop(WEXITSTATUS(st), out, message);
    EXPECT_EQ(out.find(message), out.rfind(message)) << out;
    EXPECT_NE(test::read_file(dir / "bad.log").find(message), std::string::npos);
  }
}

// A screen that goes away while the run goes on (the reader of its pipe, as
// in `tarvik | tee`, ended; seen: the run killed by SIGPIPE at its next line
// with status.dat at -1): the run writes on to its log and ends normally.
TEST_F(BadInput, ScreenThatGoesAwayEndsNoRun) {
  test::write_file(dir / "flow.dat", flow());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string exe = TARVIK_EXE, arg = "flow=" + (dir / "flow.dat").string();
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);  // nobody reads the screen
  close(fds[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(test::read_file(dir / "status.dat"), " 0\n");
  EXPECT_NE(test::read_file(dir / "bad.log").find("Normal end of Tarvik"), std::string::npos);
}

// The signal handler only records the signal; the check stops through the one stop routine.
TEST(StopSignal, RecordedSignalStopsAtTheNextCheck) {
  reset_state();
  const fs::path dir = test::scratch_dir();
  paths.workDir = dir.string() + "/";
  clear_stop_signal();
  check_stop_signal();  // nothing recorded: returns
  install_stop_signals();
  raise(SIGINT);
  testing::internal::CaptureStdout();
  try {
    check_stop_signal();
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 10);
    EXPECT_EQ(s.message, "Error ! The run has been ended by SIGINT.");
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  signal(SIGINT, SIG_DFL);
  reset_state();
}

// Several signals in a row (`timeout`, a batch system, Ctrl-C pressed
// again) are one stop, named after the first (seen: the handler gone after
// the first, the second ended the process with status.dat left at -1).
TEST(StopSignal, SignalsInARowAreOneStop) {
  reset_state();
  paths.workDir = test::scratch_dir().string() + "/";
  clear_stop_signal();
  install_stop_signals();
  raise(SIGTERM);
  raise(SIGTERM);
  raise(SIGINT);
  testing::internal::CaptureStdout();
  int stops = 0;
  for (int k = 0; k < 2; ++k) {
    try {
      check_stop_signal();
    } catch (const RunStop& s) {
      ++stops;
      EXPECT_EQ(s.message, "Error ! The run has been ended by SIGTERM.");
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stops, 1);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  reset_state();
}

// A stop signal interrupts a system call that waits, here the open of a FIFO
// for writing that no reader ever opens (seen: the call resumed after the
// signal and the run waited for ever): the call returns and the stop is
// found. A reader opens the FIFO after two seconds in case the call waits on.
TEST(StopSignal, SignalInterruptsAWaitingOpen) {
  reset_state();
  const fs::path fifo = test::scratch_dir() / "results.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  clear_stop_signal();
  install_stop_signals();
  std::atomic<bool> returned{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
    for (int k = 0; k < 100 && !returned; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (returned) return;
    const int r = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (r >= 0) close(r);
  });
  const int fd = open(fifo.c_str(), O_WRONLY);
  const int err = errno;
  returned = true;
  other.join();
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(err, EINTR);
  if (fd >= 0) close(fd);
  EXPECT_TRUE(stop_signal_pending());
  clear_stop_signal();
  signal(SIGTERM, SIG_DFL);
}

// A run started to ignore hang-ups (nohup) keeps ignoring them; one that was
// not stops on them.
TEST(StopSignal, HangUpIgnoredAtTheStartStaysIgnored) {
  for (const bool ignored : {true, false}) {
    signal(SIGHUP, ignored ? SIG_IGN : SIG_DFL);
    install_stop_signals();
    struct sigaction now = {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler == SIG_IGN, ignored);
    EXPECT_NE(now.sa_handler, SIG_DFL);
  }
  signal(SIGHUP, SIG_DFL);
}

// Storage of gigabytes (the wake panels and the wake influence of a million
// steps, seconds to fill) looks for a stop between its slices (seen: 2.8 s to honour
// SIGTERM); without a signal it is made whole, every element a default.
TEST(StopSignal, LargeArrayStopsBetweenItsSlices) {
  reset_state();
  paths.workDir = test::scratch_dir().string() + "/";
  clear_stop_signal();
  install_stop_signals();
  const std::int64_t n = 3 * static_cast<std::int64_t>(kLargeArrayBytes / sizeof(Panel));
  Array<Panel> a;
  a.allocate(n);
  EXPECT_EQ(a.size(), n);
  EXPECT_EQ(a(n).mu, 0.0);
  raise(SIGTERM);
  testing::internal::CaptureStdout();
  EXPECT_THROW(a.allocate(n + 1), RunStop);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error ! The run has been ended by SIGTERM."),
            std::string::npos);
  // the clearing of a wake influence block of gigabytes, as well
  DArray w;
  w.allocate_for_overwrite(17 * static_cast<std::int64_t>(kLargeArrayBytes / sizeof(double)));
  raise(SIGTERM);
  testing::internal::CaptureStdout();
  EXPECT_THROW(clear_on_team(w.data(), w.size(), 2), RunStop);
  testing::internal::GetCapturedStdout();
  signal(SIGTERM, SIG_DFL);
  reset_state();
}

}  // namespace
}  // namespace tarvik

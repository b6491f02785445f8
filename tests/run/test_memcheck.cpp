// The memory a run may take: MemAvailable, the room left in the memory cgroups
// of the process (v1 and v2, read from fixture trees of /proc and the cgroup
// mounts) and the address space left under ulimit -v; and a case too large for
// a memory cgroup or an address-space limit refused with its message instead
// of being killed by the kernel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flowcase.hpp"
#include "run/memcheck.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  test::write_file(p, text);
}

// A /proc and cgroup tree: the process in cgroup /batch/job under both
// hierarchies, limits and usages as given ("" leaves the file out).
struct CgroupLevel {
  const char* dir;  // below the mount
  std::string limit, usage;
};

TEST(MemoryLimits, CgroupRoomIsTheLeastLimitLessUsageUpTheHierarchy) {
  struct Case {
    const char* name;
    bool v2;
    std::vector<CgroupLevel> levels;
    double left;  // negative: no limit
  };
  const Case cases[] = {
      {"v2 job limit", true, {{"batch/job", "1073741824", "73741824"}, {"batch", "max", "900000000"}}, 1e9},
      {"v2 parent tighter", true, {{"batch/job", "max", "100"}, {"batch", "500000000", "100000000"}}, 4e8},
      {"v2 usage over the limit", true, {{"batch/job", "1000", "5000"}}, 0.0},
      {"v2 without limits", true, {{"batch/job", "max", "100"}, {"batch", "max", "100"}}, -1.0},
      {"v1 unlimited job in a limited parent",
       false,
       {{"batch/job", "9223372036854771712", "100"}, {"batch", "2147483648", "147483648"}},
       2e9},
      {"v1 job limit", false, {{"batch/job", "1073741824", "73741824"}}, 1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = test::scratch_dir();
    // The v1 memory hierarchy on its own mount, the v2 one on another; the
    // other v1 controllers have no memory files.
    put(root / "proc/self/mountinfo",
        "22 1 0:21 / /sys rw,nosuid - sysfs sysfs rw\n"
        "32 22 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "35 22 0:32 / /sys/fs/cgroup/memory rw,relatime shared:5 - cgroup cgroup rw,memory\n"
        "41 22 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n");
    put(root / "proc/self/cgroup", c.v2 ? "0::/batch/job\n" : "2:cpu:/other\n4:memory:/batch/job\n0::/\n");
    const fs::path mount = root / (c.v2 ? "sys/fs/cgroup/unified" : "sys/fs/cgroup/memory");
    for (const CgroupLevel& l : c.levels) {
      put(mount / l.dir / (c.v2 ? "memory.max" : "memory.limit_in_bytes"), l.limit + "\n");
      put(mount / l.dir / (c.v2 ? "memory.current" : "memory.usage_in_bytes"), l.usage + "\n");
    }
    const double left = cgroup_memory_left_bytes(root.string());
    if (c.left < 0)
      EXPECT_LT(left, 0.0);
    else
      EXPECT_EQ(left, c.left);
  }
}

TEST(MemoryLimits, MemAvailableInBytes) {
  const fs::path root = test::scratch_dir();
  EXPECT_LT(meminfo_available_bytes(root.string()), 0.0);
  put(root / "proc/meminfo", "MemTotal:       24000000 kB\nMemFree:  1 kB\nMemAvailable:    1000 kB\n");
  EXPECT_EQ(meminfo_available_bytes(root.string()), 1024000.0);
}

// A single body of 12,000 panels: its matrices need about 2.3 GB.
class LimitedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::scratch_dir();
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 4.0, 1.0, 60, 200));
    test::write_file(dir / "flow.dat", box("Name", "big") + box("No. bodies", "1") +
                                           box("Body 1: Mesh", "wing.dat") + box("Body 1: Lifting", "0") +
                                           box("Free stream velocities", "1. 0. 0.") +
                                           box("Fluid density", "1000.") + box("Number of time steps", "1") +
                                           box("Time step value", "0.1"));
  }
  // Runs the executable through the shell after `prefix` (which sets the
  // limit); returns the exit status or 128 + the signal, with the screen.
  int run(const std::string& prefix, std::string* out) {
    const std::string cmd = "cd '" + dir.string() + "' && " + prefix + " exec '" + TARVIK_EXE +
                            "' flow=" + (dir / "flow.dat").string() + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  void expect_refused(int rc, const std::string& out) {
    EXPECT_EQ(rc, 10) << out;
    EXPECT_NE(out.find("Error ! The matrices of this case need "), std::string::npos) << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  }
  fs::path dir;
};

// In a memory cgroup of 1 GB (a batch job, a container) the case is refused
// at set-up (seen: killed by the kernel, exit 137, status -1). The cgroup is
// a child of the test's own, so every limit above it still holds.
TEST_F(LimitedRun, CaseBeyondItsMemoryCgroupIsRefused) {
  std::string own;
  {
    std::ifstream f("/proc/self/cgroup");
    for (std::string line; std::getline(f, line);)
      if (line.find(":memory:") != std::string::npos) own = line.substr(line.find(":memory:") + 8);
  }
  const fs::path parent = fs::path("/sys/fs/cgroup/memory") / own.substr(own.empty() ? 0 : 1);
  const fs::path child = parent / ("tarvik_test_" + std::to_string(getpid()));
  std::error_code ec;
  if (own.empty() || !fs::create_directory(child, ec))
    GTEST_SKIP() << "no writable cgroup v1 memory hierarchy here: the fixture trees above stand for it";
  test::write_file(child / "memory.limit_in_bytes", "1073741824\n");
  std::string out;
  const int rc = run("echo $$ > '" + (child / "cgroup.procs").string() + "' &&", &out);
  rmdir(child.c_str());
  expect_refused(rc, out);
}

// Under ulimit -v 1 GB, with the thread counts set before the start (the
// library's thread start-up would otherwise not get its address space), the
// case is refused at set-up (seen: an allocation failure after the check).
TEST_F(LimitedRun, CaseBeyondTheAddressSpaceLimitIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  std::string out;
  const int rc = run("ulimit -v 1048576 && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1", &out);
  expect_refused(rc, out);
}

}  // namespace
}  // namespace tarvik

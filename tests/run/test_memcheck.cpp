// The memory a run may take: MemAvailable, the room left in the memory cgroups
// of the process (v1 and v2, read from fixture trees of /proc and the cgroup
// mounts) and the address space left under ulimit -v; and a case too large for
// a memory cgroup or an address-space limit refused with its message instead
// of being killed by the kernel.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <omp.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flowcase.hpp"
#include "panels/targettiles.hpp"
#include "run/blas.hpp"
#include "run/memcheck.hpp"
#include "run/records.hpp"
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
  std::string stat = "";  // memory.stat
  std::string high = "";  // v2 memory.high
};

constexpr double kMiB = 1024.0 * 1024.0;
std::string mib(double m) { return std::to_string(static_cast<long long>(m * kMiB)); }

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
      // A batch job's group of 1 GB holding 714 MB of clean cache (the
      // results of its earlier cases; seen: a case of 412 MB refused with
      // "only 279 MB available"): the kernel reclaims it, dirty pages aside.
      {"v1 clean page cache is room",
       false,
       {{"batch/job", mib(1024), mib(1000),
         "cache " + mib(714) + "\ntotal_cache " + mib(714) + "\ntotal_inactive_file " + mib(600) +
             "\ntotal_active_file " + mib(114) + "\ntotal_dirty " + mib(10) + "\ntotal_writeback 0\n"}},
       728 * kMiB},
      {"v1 shared memory is no room",
       false,
       {{"batch/job", mib(1024), mib(1000),
         "total_cache " + mib(700) + "\ntotal_shmem " + mib(700) + "\ntotal_inactive_file 0\n"}},
       24 * kMiB},
      {"v2 file pages less dirty and under writeback",
       true,
       {{"batch/job", mib(1024), mib(900),
         "anon " + mib(300) + "\nfile " + mib(600) + "\ninactive_file " + mib(500) + "\nactive_file " +
             mib(100) + "\nfile_dirty " + mib(50) + "\nfile_writeback " + mib(50) + "\n"}},
       624 * kMiB},
      {"v2 memory.high below memory.max", true, {{"batch/job", "max", mib(100), "", mib(512)}}, 412 * kMiB},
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
      if (!l.stat.empty()) put(mount / l.dir / "memory.stat", l.stat);
      if (!l.high.empty()) put(mount / l.dir / "memory.high", l.high + "\n");
    }
    const double left = cgroup_memory_left_bytes(root.string());
    if (c.left < 0)
      EXPECT_LT(left, 0.0);
    else
      EXPECT_EQ(left, c.left);
  }
}

// What the linear-algebra library and the threads map when four threads call
// the library at once, measured, is within what the address-space check
// counts for them (a library that maps more would hang a run that the check
// lets through).
TEST(MemoryLimits, AddressSpaceOfTheThreadsIsCounted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps memory of its own for every thread";
#endif
  auto vm_size = [] {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
      if (line.rfind("VmSize:", 0) == 0) return 1024.0 * std::stod(line.substr(7));
    return -1.0;
  };
  constexpr int kThreads = 4, n = 96;
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.5), c(kThreads * a.size(), 0.0);
  const int library = openblas_get_num_threads();
  const double before = vm_size();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);  // each call on its own thread
  for (int rep = 0; rep < 20; ++rep) {
#pragma omp parallel num_threads(kThreads)
    {
      const double one = 1.0;
      double* ct = c.data() + static_cast<std::size_t>(omp_get_thread_num()) * a.size();
#pragma omp barrier
      dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &one, ct, &n);
    }
  }
  omp_set_num_threads(kThreads);  // and on the library's own threads
  const double one = 1.0;
  const int big = 600;
  std::vector<double> b(static_cast<std::size_t>(big) * big, 0.5), d(b.size(), 0.0);
  dgemm_("N", "N", &big, &big, &big, &one, b.data(), &big, b.data(), &big, &one, d.data(), &big);
  omp_set_num_threads(saved);
  EXPECT_LE(vm_size() - before, thread_address_space_bytes(kThreads, library));
}

TEST(MemoryLimits, MemAvailableInBytes) {
  const fs::path root = test::scratch_dir();
  EXPECT_LT(meminfo_available_bytes(root.string()), 0.0);
  put(root / "proc/meminfo", "MemTotal:       24000000 kB\nMemFree:  1 kB\nMemAvailable:    1000 kB\n");
  EXPECT_EQ(meminfo_available_bytes(root.string()), 1024000.0);
}

// A long run of a lifting wing (800 panels, 40 strips): each step's wake
// panels add their records and what the wake potential and the convection
// keep for them (together about 1.9 kB a wake panel of the peak resident
// memory, measured over 400 to 2,000 steps of this wing), not a column of N
// doubles on every surface as a wake influence matrix of the whole run did
// (6.4 kB a wake panel here, 510 MB over 2,000 steps). With image bodies the
// mirrored wake adds its own.
TEST(MemoryCheck, LongRunCountsTheWakeRecordsNotAMatrixOfTheWholeRun) {
  for (bool images : {false, true}) {
    SCOPED_TRACE(images ? "image bodies" : "one wing");
    auto figure = [&](std::int64_t steps) {
      CaseCounts c;
      c.N = c.Nb = 800;
      c.Nw = 40;
      c.nSteps = steps;
      c.nWakeMax = steps * c.Nw;
      c.nSurfaces = 1;
      c.loneBody = true;
      c.imageBodies = images;
      return dense_array_bytes(c);
    };
    const double copies = images ? 2.0 : 1.0;
    const double perWakePanel = (figure(20000) - figure(2000)) / (18000.0 * 40);
    EXPECT_GE(perWakePanel, copies * 1500.0);
    EXPECT_LE(perWakePanel, copies * 2500.0);
    // The 2,000 steps: the matrices of the wing, its wake's records and
    // their work, far from the 0.5 GB of a matrix of the whole run.
    EXPECT_LT(figure(2000), 3.0 * 800 * 800 * 8 + 2000 * 40 * copies * 2500.0 + 4 * kMiB);
  }
}

// A single body of 12,000 panels: its matrices need about 2.3 GB.
class LimitedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::scratch_dir();
    write_case(naca_wing_mesh("0012", 4.0, 1.0, 60, 200), 1);
  }
  void write_case(const BodyMesh& mesh, int cores) {
    write_mesh_file(dir / "wing.dat", mesh);
    test::write_file(dir / "flow.dat",
                     box("Name", "big") + box("No. bodies", "1") + box("No. cores", std::to_string(cores)) +
                         box("Body 1: Mesh", "wing.dat") + box("Body 1: Lifting", "0") +
                         box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", "1") + box("Time step value", "0.1"));
  }
  // Runs the executable through the shell after `prefix` (which sets the
  // limit), killed after a minute should it hang; returns the exit status or
  // 128 + the signal, with the screen.
  int run(const std::string& prefix, std::string* out) {
    const std::string cmd = "cd '" + dir.string() + "' && " + prefix + " exec timeout -s KILL 60 '" +
                            TARVIK_EXE + "' flow=" + (dir / "flow.dat").string() + " 2>&1";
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
  // A child of the test's own memory cgroup (v1), so that every limit above
  // it still holds; empty when none can be made here.
  fs::path child_cgroup() {
    std::string own;
    std::ifstream f("/proc/self/cgroup");
    for (std::string line; std::getline(f, line);)
      if (line.find(":memory:") != std::string::npos) own = line.substr(line.find(":memory:") + 8);
    const fs::path parent = fs::path("/sys/fs/cgroup/memory") / own.substr(own.empty() ? 0 : 1);
    const fs::path child = parent / ("tarvik_test_" + std::to_string(getpid()));
    std::error_code ec;
    if (own.empty() || !fs::create_directory(child, ec)) return {};
    return child;
  }
  fs::path dir;
};

// In a memory cgroup of 1 GB (a batch job, a container) the case is refused
// at set-up (seen: killed by the kernel, exit 137, status -1). The cgroup is
// a child of the test's own, so every limit above it still holds.
TEST_F(LimitedRun, CaseBeyondItsMemoryCgroupIsRefused) {
  const fs::path child = child_cgroup();
  if (child.empty())
    GTEST_SKIP() << "no writable cgroup v1 memory hierarchy here: the fixture trees above stand for it";
  test::write_file(child / "memory.limit_in_bytes", "1073741824\n");
  std::string out;
  const int rc = run("echo $$ > '" + (child / "cgroup.procs").string() + "' &&", &out);
  rmdir(child.c_str());
  expect_refused(rc, out);
}

// A memory cgroup of 256 MB that holds 200 MB of clean page cache of its own
// (a batch job's earlier results; seen: the cache counted as used and a
// case of 76 MB refused with 40 MB available): the kernel takes the cache
// back, and the case runs to its end.
TEST_F(LimitedRun, CleanPageCacheOfItsCgroupIsRoom) {
  struct statfs fsInfo = {};
  if (statfs(dir.c_str(), &fsInfo) == 0 && fsInfo.f_type == TMPFS_MAGIC)
    GTEST_SKIP() << "the scratch folder lies in memory (tmpfs): its files are no page cache";
  const fs::path child = child_cgroup();
  if (child.empty())
    GTEST_SKIP() << "no writable cgroup v1 memory hierarchy here: the fixture trees above stand for it";
  write_case(sphere_mesh(1.0, 50, 50), 1);
  test::write_file(child / "memory.limit_in_bytes", "268435456\n");
  std::string out;
  const int rc = run("echo $$ > '" + (child / "cgroup.procs").string() +
                         "' && dd if=/dev/zero of=cache.bin bs=1M count=200 conv=fsync 2>/dev/null &&"
                         " OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1",
                     &out);
  rmdir(child.c_str());
  fs::remove(dir / "cache.bin");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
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

// Under a limited address space, as docs/solvers.md sets it, a sphere of
// 2,000 panels with several cores (seen: the memory check passed, then every
// thread of the factorisation retried for ever to map the linear-algebra
// library's buffer, SIGTERM did nothing and status.dat stayed at -1): the
// run goes on with the threads whose buffers fit, or is refused when not
// even one thread fits, and never hangs.
TEST_F(LimitedRun, ThreadsBeyondTheAddressSpaceLimitAreDropped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  struct Row {
    const char* name;
    int limitKiB, cores;
    const char* lowered;  // the message, or "" for a refusal
  } rows[] = {
      {"2 cores, room for 1", 600000, 2, " to 1, the threads whose buffers fit"},
      {"8 cores, room for 1", 600000, 8, " to 1, the threads whose buffers fit"},
      {"1 core, no room", 450000, 1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    write_case(sphere_mesh(1.0, 40, 50), r.cores);
    std::string out;
    const int rc =
        run("ulimit -v " + std::to_string(r.limitKiB) + " && OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2", &out);
    if (*r.lowered == '\0') {
      expect_refused(rc, out);
      continue;
    }
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(r.lowered), std::string::npos) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvik

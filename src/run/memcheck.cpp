// The memory that the dense arrays of a case will take, from its counts, and
// the refusal of a case that the machine cannot hold.
#include "run/memcheck.hpp"

#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "panels/convwake.hpp"
#include "panels/targettiles.hpp"
#include "panels/wakepotential.hpp"
#include "run/bandmat.hpp"
#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/records.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

std::string megabytes(double bytes) {
  const double mb = std::ceil(bytes / (1024.0 * 1024.0));
  return ff::I0(static_cast<std::int64_t>(std::min(mb, 9e18)));
}

// The value of the field `key` of a file of "key value" lines (/proc's
// "key: value kB", a cgroup's memory.stat); a negative value when the file
// or the field cannot be read.
double field_value(const std::string& path, const std::string& key) {
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    std::istringstream s(line);
    std::string k;
    double v = 0.0;
    if (s >> k >> v && k == key) return v;
  }
  return -1.0;
}

double proc_field_bytes(const std::string& path, const std::string& key) {
  const double kB = field_value(path, key);
  return kB < 0.0 ? kB : 1024.0 * kB;
}

// The page cache of a cgroup that the kernel takes back when the group
// reaches its limit: the file pages, active or not, less those still to be
// written (dirty or under writeback), from the group's memory.stat (the
// hierarchical totals of v1, v2's own counts, which include its children).
// Shared memory (tmpfs files) is not among them: it has no file to return to.
double reclaimable_cache_bytes(const std::string& statFile, bool v1) {
  const char* keys[4] = {"inactive_file", "active_file", "file_dirty", "file_writeback"};
  if (v1) {
    keys[0] = "total_inactive_file";
    keys[1] = "total_active_file";
    keys[2] = "total_dirty";
    keys[3] = "total_writeback";
  }
  double v[4];
  for (int k = 0; k < 4; ++k) v[k] = std::max(0.0, field_value(statFile, keys[k]));
  return std::max(0.0, v[0] + v[1] - v[2] - v[3]);
}

// A cgroup's limit file: its bytes, infinity for "max" or a missing file.
double limit_bytes(const std::string& file) {
  std::ifstream f(file);
  double v = 0.0;
  return f >> v ? v : HUGE_VAL;
}

// Address space that the threads of a run map beyond its arrays. Each
// thread that calls the linear-algebra library while others do gets a
// buffer of the library's own, mapped at its first such call and kept, and
// each of the library's own threads has one, mapped when the library first
// runs on that many; a thread also has its stack and its arena of the
// memory allocator. The library retries a buffer that it cannot map for
// ever, so under an address-space limit these must be known to fit before
// the run starts. Measured with the OpenBLAS of this system: 128 MiB a
// buffer, 200 MiB a thread of the run in all.
constexpr double kLibraryBufferBytes = 128.0 * 1024 * 1024 + 4096;
constexpr double kThreadArenaBytes = 64.0 * 1024 * 1024;  // the allocator's reservation per thread
// Room kept for the run's smaller and passing allocations, which the arrays
// do not count (tens of MB at 6,000 panels).
constexpr double kTransientBytes = 64.0 * 1024 * 1024;

double thread_stack_bytes() {
  pthread_attr_t attr;
  std::size_t size = 8u << 20;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return static_cast<double>(size);
}

[[noreturn]] void refuse(double need, double have) {
  stop_run("Error ! The matrices of this case need " + megabytes(need) +
           " MB of memory, but the machine has only " + megabytes(have) + " MB available.");
}

// The band operators of the free surface and their factors. The stencils
// reach three grid columns (3 nyFS panels) upstream and one downstream along
// a uniform stream; the double-body models advect with the local flow, which
// may turn, so three columns either way. A product of two operators has the
// sum of their bands. Each operator is built on the band of grid_operator
// (three columns either way) before it is narrowed.
double free_surface_operator_doubles(const CaseCounts& c) {
  // The operators reach three cells along a grid line either way, upwind
  // three upstream and one downstream (the double-body ones either way).
  const double n = static_cast<double>(c.nfs), col = static_cast<double>(c.nyFS);
  const double kl = 3.0 * col + 3.0, ku = c.doubleBody ? kl : col + 3.0;
  const double built = band_doubles(n, 3.0 * col, 3.0 * col);
  // The factors number the grid row after row where that narrows the band:
  // to the reach along a row when the operators couple no two rows.
  const double row = static_cast<double>(c.nxFS);
  const bool rowsApart = c.streamAlongX && !c.doubleBody;
  const double klRow = rowsApart ? 3.0 : 3.0 * row + 3.0,
               kuRow = rowsApart ? 3.0 : (c.doubleBody ? klRow : row + 3.0);
  auto factors = [&](double m) {
    return std::min(band_factor_doubles(n, m * kl, m * ku), band_factor_doubles(n, m * klRow, m * kuRow));
  };
  if (c.folded)  // fsDx, its square and the factors of that (fs5Mat in the place of influMu's columns)
    return built + band_doubles(n, kl, ku) + band_doubles(n, 2 * kl, 2 * ku) + factors(2.0);
  if (c.squared)  // fsDx, fsKinMat, fsDynMat = fsKinMat fsDx and the factors of fsDynMat
    return built + 2.0 * band_doubles(n, kl, ku) + band_doubles(n, 2 * kl, 2 * ku) + factors(2.0);
  // two operators and their factors
  return built + 2.0 * band_doubles(n, kl, ku) + 2.0 * factors(1.0);
}

}  // namespace

double dense_array_bytes(const CaseCounts& c) {
  const double N = c.N, Nb = c.Nb, Nw = c.Nw, wake = c.nWakeMax;
  double doubles = 0.0;
  if (c.sourcesFixed) {
    // influMu alone, globMat in its place (a lone body) or beside it, then
    // the single-precision factors beside globMat once the blocks are gone.
    doubles += (c.loneBody ? 1.5 : 2.0) * N * N;
  } else {
    doubles += 2.0 * N * N;  // influSigma, influMu of every surface: N rows in all
    // globMat beside them while it is built, unless a lone body without a free
    // surface hands it the storage of its influMu; the LU factors then take the
    // storage of globMat.
    if (!(c.loneBody && !c.freeSurface)) doubles += N * N;
  }
  // The wake terms of every surface: the columns of the newest rows
  // (influWake) and the potential of the older rows (phiWake); then
  // wakeRowInflu, globKuttaMat and the solved block kept with the factors.
  doubles += N * (Nw + 1.0);
  doubles += 4.0 * N * Nw;
  doubles += 7.0 * 3.0 * c.nSteps * c.nSurfaces;  // F, F2D, FPres, FVisc, M, MPres, MVisc
  if (c.doubleBody) {
    doubles += (c.loneBody ? 2.0 : 3.0) * Nb * Nb;  // influSigmaDB, influMuDB, dbMat (its factors in place)
    doubles += Nb * (Nw + 1.0) + 3.0 * Nb * Nw;  // influWakeDB, phiWakeDB, dbWakeRowInflu, the solved block
  }
  if (c.freeSurface) doubles += free_surface_operator_doubles(c);
  // The wake panel records: the bodies' wakes, mirrored for the image bodies
  // and for the double-body copies.
  const double wakeCopies = 1.0 + (c.imageBodies ? 1.0 : 0.0) + (c.doubleBody ? 1.0 : 0.0);
  // The work of a step's wake potential (wake_potential) at the last step,
  // kept from step to step: for every wake panel that acts, mirrored ones
  // included, its column, its doublet and the record that points to both;
  // and a partial potential of at most N doubles a block of panels.
  const double acting = std::min(wakeCopies, 2.0) * wake;
  const double blocks = std::min<double>(kMaxPanelBlocks, std::ceil(acting / kMinPanelBlock));
  doubles += blocks * N;
  const double potentialWork = static_cast<double>(sizeof(FarColumn) + sizeof(double) + 3 * sizeof(void*));
  // The convection's sums, of the real wakes and of the images' mirrored ones.
  const double convected = (c.imageBodies ? 2.0 : 1.0) * wake;
  return 8.0 * doubles + acting * potentialWork + convected * convection_bytes_per_wake_panel() +
         (wakeCopies * wake + static_cast<double>(c.gridPanels)) * static_cast<double>(sizeof(Panel));
}

double meminfo_available_bytes(const std::string& root) {
  return proc_field_bytes(root + "/proc/meminfo", "MemAvailable:");
}

double cgroup_memory_left_bytes(const std::string& root) {
  // The cgroup file systems: the v2 one and the v1 one of the memory
  // controller, with the folder each is mounted on and the cgroup it shows
  // there (mountinfo: id parent dev root mountpoint options ... - type source
  // super-options).
  struct Mount {
    std::string root, point;
  };
  Mount v1, v2;
  std::ifstream mi(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(mi, line);) {
    std::istringstream s(line);
    std::string id, parent, dev, mroot, point, word;
    if (!(s >> id >> parent >> dev >> mroot >> point)) continue;
    while (s >> word && word != "-") {
    }
    std::string type, source, opts;
    if (!(s >> type >> source >> opts)) continue;
    if (type == "cgroup2" && v2.point.empty()) v2 = {mroot, point};
    if (type == "cgroup" && v1.point.empty() && ("," + opts + ",").find(",memory,") != std::string::npos)
      v1 = {mroot, point};
  }

  // Walks from the process's cgroup up to the top of its mount: every level
  // with a limit leaves its limit less its usage.
  double left = -1.0;
  auto walk = [&](const Mount& m, std::string path, bool isV1) {
    const char* limitFile = isV1 ? "memory.limit_in_bytes" : "memory.max";
    const char* usageFile = isV1 ? "memory.usage_in_bytes" : "memory.current";
    if (m.point.empty()) return;
    if (m.root != "/" && path.compare(0, m.root.size(), m.root) == 0) path.erase(0, m.root.size());
    std::string top = root + m.point;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    std::string dir = top + path;
    while (dir.size() > top.size() && dir.back() == '/') dir.pop_back();
    for (;;) {
      // A limit of "max" (v2) or of 2^62 and more (v1's unlimited) sets none.
      // Under v2 the group is throttled from memory.high on, which is then
      // its limit as well.
      double limit = limit_bytes(dir + "/" + limitFile);
      if (!isV1) limit = std::min(limit, limit_bytes(dir + "/memory.high"));
      std::ifstream uf(dir + "/" + usageFile);
      double usage = 0.0;
      if (limit < 4.6e18 && uf >> usage) {
        const double cache = reclaimable_cache_bytes(dir + "/memory.stat", isV1);
        const double room = std::max(0.0, limit - std::max(0.0, usage - cache));
        left = left < 0.0 ? room : std::min(left, room);
      }
      if (dir.size() <= top.size()) break;
      dir.erase(dir.rfind('/'));
    }
  };
  // /proc/self/cgroup: hierarchy:controllers:path, hierarchy 0 with no
  // controllers for v2.
  std::ifstream cg(root + "/proc/self/cgroup");
  for (std::string line; std::getline(cg, line);) {
    const auto a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty())
      walk(v2, path, false);
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      walk(v1, path, true);
  }
  return left;
}

double address_space_left_bytes() {
  struct rlimit rl = {};
  if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return -1.0;
  const double used = std::max(0.0, proc_field_bytes("/proc/self/status", "VmSize:"));
  return std::max(0.0, static_cast<double>(rl.rlim_cur) - used);
}

double available_memory_bytes() {
  double have = -1.0;
  for (double v : {meminfo_available_bytes(""), cgroup_memory_left_bytes("")})
    if (v >= 0.0) have = have < 0.0 ? v : std::min(have, v);
  return have;
}

double thread_address_space_bytes(int threads, int libraryThreads) {
  if (threads < 1) return 0.0;
  const double callers =
      kLibraryBufferBytes + (threads - 1) * (kLibraryBufferBytes + kThreadArenaBytes + thread_stack_bytes());
  return callers + std::max(0, threads - std::max(libraryThreads, 1)) * kLibraryBufferBytes;
}

int threads_within_address_space(double arrays, double room, int threads, int libraryThreads) {
  for (int k = threads; k >= 1; --k)
    if (arrays + thread_address_space_bytes(k, libraryThreads) + kTransientBytes <= room) return k;
  return 0;
}

void check_memory_fits() {
  CaseCounts c;
  c.Nb = state.Nb;
  c.nfs = state.nfs;
  c.N = cfg.isFS != 0 ? c.Nb + c.nfs : c.Nb;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) {
      c.Nw += sys.bodies(i).nSpan;
    }
  c.nSteps = cfg.nSteps;
  c.nWakeMax = c.nSteps * c.Nw;
  c.nSurfaces = cfg.nBodies + (cfg.isFS != 0 ? 1 : 0);
  c.loneBody = cfg.nBodies == 1;
  c.imageBodies = cfg.isDB == 1;
  c.doubleBody = cfg.isFS == 2 || cfg.isFS == 3;
  c.freeSurface = cfg.isFS != 0;
  c.squared = cfg.isFS == 4;
  c.folded = cfg.isFS == 5;
  if (c.freeSurface) {  // the grid is not built yet
    c.nxFS = cfg.fsNPanels[0];
    c.nyFS = cfg.fsNPanels[1];
    c.streamAlongX = cfg.vInf.y() == 0.0;
  }
  c.sourcesFixed = sources_fixed();
  c.gridPanels = c.nfs + (cfg.isDBFS == 1 ? std::int64_t{cfg.fsNPanels[0]} * cfg.fsNPanels[1] : 0);
  const double need = dense_array_bytes(c);
  const double have = available_memory_bytes();
  if (have >= 0.0 && need > have) refuse(need, have);

  // Under an address-space limit, the arrays and what the threads map: a
  // team that does not fit is made smaller (the results are the same on any
  // number of threads), and a case that does not fit on one thread is
  // refused.
  const double room = address_space_left_bytes();
  if (room < 0.0) return;
  const int library = openblas_get_num_threads();
  const int threads = threads_within_address_space(need, room, cfg.nCores, library);
  if (threads == 0) refuse(need + thread_address_space_bytes(1, library) + kTransientBytes, room);
  if (threads < cfg.nCores) {
    WRITEMSG("No. cores lowered from " + ff::I0(cfg.nCores) + " to " + ff::I0(threads) +
             ", the threads whose buffers fit in the address space left under its limit (ulimit -v).");
    cfg.nCores = threads;
    omp_set_num_threads(threads);
  }
}

}  // namespace tarvik

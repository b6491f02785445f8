// The memory that the dense arrays of a case will take, from its counts, and
// the refusal of a case that the machine cannot hold.
#include "run/memcheck.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "run/bandmat.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/records.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

std::string megabytes(double bytes) {
  const double mb = std::ceil(bytes / (1024.0 * 1024.0));
  return ff::I0(static_cast<std::int64_t>(std::min(mb, 9e18)));
}

// The field `key` of a /proc file of "key value kB" lines, in bytes; a
// negative value when the file or the field cannot be read.
double proc_field_bytes(const std::string& path, const std::string& key) {
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    std::istringstream s(line);
    std::string k;
    double kB = 0.0;
    if (s >> k >> kB && k == key) return 1024.0 * kB;
  }
  return -1.0;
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
  const double klRow = rowsApart ? 3.0 : 3.0 * row + 3.0, kuRow = rowsApart ? 3.0 : (c.doubleBody ? klRow : row + 3.0);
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
  doubles += N * wake;      // influWake of every surface
  doubles += 4.0 * N * Nw;  // wakeRowInflu, globKuttaMat, the solved block kept with the factors
  doubles += 7.0 * 3.0 * c.nSteps * c.nSurfaces;  // F, F2D, FPres, FVisc, M, MPres, MVisc
  if (c.doubleBody) {
    doubles += (c.loneBody ? 2.0 : 3.0) * Nb * Nb;  // influSigmaDB, influMuDB, dbMat (its factors in place)
    doubles += Nb * wake + 3.0 * Nb * Nw;           // influWakeDB, dbWakeRowInflu, the solved block
  }
  if (c.freeSurface) doubles += free_surface_operator_doubles(c);
  // The wake panel records: the bodies' wakes, mirrored for the image bodies
  // and for the double-body copies.
  const double wakeCopies = 1.0 + (c.imageBodies ? 1.0 : 0.0) + (c.doubleBody ? 1.0 : 0.0);
  return 8.0 * doubles +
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
  auto walk = [&](const Mount& m, std::string path, const char* limitFile, const char* usageFile) {
    if (m.point.empty()) return;
    if (m.root != "/" && path.compare(0, m.root.size(), m.root) == 0) path.erase(0, m.root.size());
    std::string top = root + m.point;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    std::string dir = top + path;
    while (dir.size() > top.size() && dir.back() == '/') dir.pop_back();
    for (;;) {
      std::ifstream lf(dir + "/" + limitFile), uf(dir + "/" + usageFile);
      double limit = 0.0, usage = 0.0;
      // "max" (v2) or a limit of 2^62 and more (v1's unlimited) sets no limit.
      if (lf >> limit && uf >> usage && limit < 4.6e18) {
        const double room = std::max(0.0, limit - usage);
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
      walk(v2, path, "memory.max", "memory.current");
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      walk(v1, path, "memory.limit_in_bytes", "memory.usage_in_bytes");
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
  for (double v : {meminfo_available_bytes(""), cgroup_memory_left_bytes(""), address_space_left_bytes()})
    if (v >= 0.0) have = have < 0.0 ? v : std::min(have, v);
  return have;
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
  if (have < 0.0 || need <= have) return;
  stop_run("Error ! The matrices of this case need " + megabytes(need) +
           " MB of memory, but the machine has only " + megabytes(have) + " MB available.");
}

}  // namespace tarvik

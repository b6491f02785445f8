// Free-surface time steps of a hydrofoil (NACA 0012, aspect ratio 10, 960
// panels, 5 degrees, mid-chord 1.034 chords deep, chord Froude number 0.567)
// under the Neumann-Kelvin surface with damping layers, U dt = dx, on grids
// of lambda/6, lambda/8 and lambda/10 over -lambda .. c + 4 lambda and |y| <=
// span/2 + lambda: a plain step, which reuses the factored grid operators,
// and a ramped step, whose new stream has them built and factored again; on
// one thread, in CPU time of the process and in real time.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "benchutil.hpp"
#include "run/mainprog.hpp"
#include "run/state.hpp"
#include "tools/meshlib.hpp"

namespace {

using namespace tarvik;
namespace fs = std::filesystem;

using bench::box;
using bench::Quiet;
using bench::Snapshot;

constexpr int kWarmSteps = 2;

std::string fixed(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// The module state after kWarmSteps steps on the grid of lambda/k panels.
const Snapshot& warm_state(int k) {
  static std::map<int, Snapshot> snaps;
  auto it = snaps.find(k);
  if (it != snaps.end()) return it->second;
  const double U = 0.567 * std::sqrt(9.81), lambda = 2.0 * M_PI * U * U / 9.81, dx = lambda / k;
  const int nx = static_cast<int>(std::lround((5.0 * lambda + 1.0) / dx));
  const int ny = static_cast<int>(std::lround((10.0 + 2.0 * lambda) / dx));
  const double x0 = -lambda, y1 = 0.5 * ny * dx;
  const fs::path dir = fs::temp_directory_path() / ("tarvik_bench_fsstep_" + std::to_string(k));
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_mesh_file(dir / "foil.dat", naca_wing_mesh("0012", 10.0, 1.0, 40, 24));
  const std::string Us = fixed(U), layer = fixed(1.5 * lambda), side = fixed(1.1 * lambda);
  std::ofstream(dir / "flow.dat") << box("Name", "bench") + box("Free Surface ?", "1") +
                                         box("No. bodies", "1") + box("No. cores ", "1") +
                                         box("Body 1: Mesh", "foil.dat") +
                                         box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                                         box("Body 1: Mesh: Center of rotations", "0.5 0. 0.") +
                                         box("Body 1: Mesh: Translations", "0. 0. -1.034") +
                                         box("Free stream velocities", Us + " 0. 0.") +
                                         box("Fluid density", "1000.") + box("Number of time steps", "10") +
                                         box("Time step value", fixed(dx / U)) +
                                         box("Free Surface: initial position", "0.") +
                                         box("Free Surface: boundaries", fixed(x0) + " " + fixed(x0 + nx * dx) +
                                                                             " " + fixed(-y1) + " " + fixed(y1)) +
                                         box("Free Surface: no. panels", std::to_string(nx) + " " +
                                                                             std::to_string(ny)) +
                                         box("Free Surface: damping layers ? ", "1") +
                                         box("Free Surface: damping distances ",
                                             "0. " + layer + " " + side + " " + side) +
                                         box("Free Surface: damping strength ", "0. " + Us + " " + Us + " " + Us);
  Quiet quiet;
  bench::start_run(dir / "flow.dat");
  for (int step = 1; step <= kWarmSteps; ++step) time_step(step);
  return snaps.emplace(k, Snapshot::take()).first->second;
}

// Args: k of the lambda/k grid, and 1 for a ramped step (0 plain).
void BM_FreeSurfaceStep(benchmark::State& st) {
  const int k = static_cast<int>(st.range(0));
  const bool ramped = st.range(1) == 1;
  const Snapshot& warm = warm_state(k);
  for (auto _ : st) {
    st.PauseTiming();
    warm.restore();
    cfg.nCores = 1;
    omp_set_num_threads(1);
    enable_ftz_daz();
    // A stream other than the one the operators were built from: the step
    // of a ramp, which builds and factors them again.
    if (ramped) sys.fsOperStream = Vec3();
    st.ResumeTiming();
    {
      Quiet quiet;
      time_step(kWarmSteps + 1);
    }
  }
  st.counters["N"] = state.N;
  st.counters["nfs"] = state.nfs;
}

BENCHMARK(BM_FreeSurfaceStep)
    ->ArgsProduct({{6, 8, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

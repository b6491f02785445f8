// Free-surface time steps of a hydrofoil (NACA 0012, aspect ratio 10, 960
// panels, 5 degrees, mid-chord 1.034 chords deep, chord Froude number 0.567)
// under the Neumann-Kelvin surface with damping layers, U dt = dx, on grids
// of lambda/6, lambda/8 and lambda/10 over -lambda .. c + 4 lambda and |y| <=
// span/2 + lambda: a plain step, which reuses the factored grid operators,
// and a ramped step, whose new stream has them built and factored again; on
// one thread, in CPU time of the process and in real time. BM_FreeSurfaceSteps
// on threads times a plain step on one thread and on four in turn, with the
// machine's ceiling for four threads between, and checks that the doublets
// and forces of the step are the same bits on both.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "benchutil.hpp"
#include "run/mainprog.hpp"
#include "run/state.hpp"
#include "tools/meshlib.hpp"

namespace {

using namespace tarvik;
namespace fs = std::filesystem;

using bench::box;
using bench::median;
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

// The doublets of every surface and the forces of body 1 after the step.
std::vector<double> step_results(int it) {
  std::vector<double> r;
  for (int s = 1; s <= sys.bodies.size(); ++s) {
    const Body& b = sys.bodies(s);
    for (int p = 1; p <= b.nPanels; ++p) r.push_back(b.panels(p).mu);
  }
  for (int c = 1; c <= 3; ++c) r.push_back(sys.bodies(1).F(it, c));
  return r;
}

// Arg: k of the lambda/k grid. Real time of a plain step on 1 and on 4
// threads, medians of 3 taken in turn, their ratio, and the ceiling of the
// machine for 4 threads (medians of its ratios taken between the steps).
void BM_FreeSurfaceStepThreads(benchmark::State& st) {
  constexpr int kThreads = 4;
  const Snapshot& warm = warm_state(static_cast<int>(st.range(0)));
  std::vector<double> wall[2], ceiling;
  std::vector<double> results[2];
  bool same = true;
  for (auto _ : st)
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 2; ++k) {
        const int threads = k == 0 ? 1 : kThreads;
        warm.restore();
        cfg.nCores = threads;
        omp_set_num_threads(threads);
        enable_ftz_daz();
        const auto t0 = std::chrono::steady_clock::now();
        {
          Quiet quiet;
          time_step(kWarmSteps + 1);
        }
        wall[k].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        results[k] = step_results(kWarmSteps + 1);
        if (k == 1) {
          same = same && results[0].size() == results[1].size() &&
                 std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)) == 0;
          ceiling.push_back(bench::arithmetic_seconds(1) / bench::arithmetic_seconds(kThreads));
        }
      }
  st.counters["wall1_s"] = median(wall[0]);
  st.counters["wall4_s"] = median(wall[1]);
  st.counters["speedup"] = median(wall[0]) / median(wall[1]);
  st.counters["ceiling"] = median(ceiling);
  st.counters["share"] = median(wall[0]) / median(wall[1]) / median(ceiling);
  st.counters["same_bits"] = same ? 1.0 : 0.0;
  st.counters["load"] = bench::load_average();
}

BENCHMARK(BM_FreeSurfaceStepThreads)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Time steps of a refined wing: NACA 0012, aspect ratio 6, 5 degrees, closed
// tips, cosine spacing along the chord and the span, 62 strips of 160 panels
// (9,920 panels), steady mode, one chord per step. The set-up (influence
// matrices and the inverse of the global matrix) runs once; each benchmark
// iteration is the next time step of the same run, so the wake grows by one
// row per iteration. The counters give the non-linear Kutta iterations per
// step (mean and largest, and the steps that ended at the iteration limit
// rather than at the tolerance) and the split of the step into wake
// convection, wake influence and resolution, in seconds per step.
// The run holds about 3.3 GB; the thread count is the argument.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

constexpr int kSteps = 12;

void set_up_run(int threads) {
  const fs::path dir = fs::temp_directory_path() / "tarvik_bench_refinedwing";
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 6.0, 1.0, 62, 160, true, true));
  std::ofstream(dir / "flow.dat") << box("Name", "bench") + box("No. bodies", "1") +
                                         box("No. cores ", std::to_string(threads)) +
                                         box("Body 1: Mesh", "wing.dat") +
                                         box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                                         box("Free stream velocities", "1. 0. 0.") +
                                         box("Fluid density", "1000.") + box("Steady ?", "1") +
                                         box("Number of time steps", std::to_string(kSteps)) +
                                         box("Time step value", "1.");
  Quiet quiet;
  bench::start_run(dir / "flow.dat");
}

// Arg: the thread count.
void BM_RefinedWingStep(benchmark::State& st) {
  const int threads = static_cast<int>(st.range(0));
  set_up_run(threads);
  omp_set_num_threads(threads);
  int it = 0, maxIter = 0, atLimit = 0;
  const int nl0 = state.nlIter;
  bench::StepParts parts;
  for (auto _ : st) {
    parts.start_step();
    const int before = state.nlIter;
    {
      Quiet quiet;
      time_step(++it);
    }
    const int n = state.nlIter - before;
    maxIter = std::max(maxIter, n);
    if (n >= cfg.nlMaxIter) ++atLimit;
    parts.end_step();
  }
  const double steps = static_cast<double>(st.iterations());
  st.counters["threads"] = threads;
  st.counters["panels"] = sys.bodies(1).nPanels;
  st.counters["iterPerStep"] = (state.nlIter - nl0) / steps;
  st.counters["iterMax"] = maxIter;
  st.counters["stepsAtLimit"] = atLimit;
  parts.report(st);
}

BENCHMARK(BM_RefinedWingStep)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSteps);

}  // namespace

BENCHMARK_MAIN();

// One complete time step of a lifting wing of 2,048 panels (32 strips of 64
// panels, NACA 0012, aspect ratio 6, 5 degrees): step 120, when the wake
// holds 119 rows (3,808 panels) before it is convected; on one thread and on
// all cores, in CPU time of the process and in real time. The counters split
// the step into its wake convection, wake influence and resolution (the
// Schur complement with its Kutta iterations), in seconds per step.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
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

constexpr int kWarmSteps = 119;

using bench::box;
using bench::Quiet;
using bench::Snapshot;

// The module state after kWarmSteps steps, run once on one thread (the wake
// does not depend on the thread count) and copied back before each timed step.
const Snapshot& warm_state() {
  static Snapshot snap = [] {
    const fs::path dir = fs::temp_directory_path() / "tarvik_bench_step";
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 6.0, 1.0, 32, 64));
    std::ofstream(dir / "flow.dat") << box("Name", "bench") + box("No. bodies", "1") +
                                           box("No. cores ", "1") + box("Body 1: Mesh", "wing.dat") +
                                           box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                                           box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                                           box("Free stream velocities", "1. 0. 0.") +
                                           box("Fluid density", "1000.") +
                                           box("Number of time steps", "200") +
                                           box("Time step value", "0.05");
    Quiet quiet;
    bench::start_run(dir / "flow.dat");
    for (int it = 1; it <= kWarmSteps; ++it) time_step(it);
    return Snapshot::take();
  }();
  return snap;
}

// Arg: 1 thread (1) or all cores (0).
void BM_LiftingStep(benchmark::State& st) {
  const Snapshot& warm = warm_state();
  const int threads = st.range(0) == 0 ? omp_get_num_procs() : 1;
  bench::StepParts parts;
  for (auto _ : st) {
    st.PauseTiming();
    warm.restore();
    // The loops size their teams by "No. cores": the count of the run.
    cfg.nCores = threads;
    omp_set_num_threads(threads);
    enable_ftz_daz();
    parts.start_step();
    st.ResumeTiming();
    {
      Quiet quiet;
      time_step(kWarmSteps + 1);
    }
    parts.end_step();
  }
  st.counters["threads"] = threads;
  st.counters["wakePanels"] = sys.bodies(1).nWakePanels;
  parts.report(st);
}

BENCHMARK(BM_LiftingStep)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

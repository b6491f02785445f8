// Influence-matrix builds, the hot loops of the set-up and of every step:
// INFLUMAT for a closed sphere of about 2,000 and 8,000 panels, and
// INFLUMATWAKE for 2,000 body panels against 20,000 wake panels, on one
// thread and on all cores. The "evals/s" counter is kernel evaluations per second.
#include <benchmark/benchmark.h>
#include <omp.h>

#include "panels/comppanelprop.hpp"
#include "panels/influmat.hpp"
#include "panels/influmatwake.hpp"
#include "run/state.hpp"
#include "tools/meshlib.hpp"

namespace {

using namespace tarvik;

// One sphere body of nSpan x nChord panels in the module state.
void sphere_body(int nSpan, int nChord) {
  reset_state();
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  Body& b = sys.bodies(1);
  fill_body(b, sphere_mesh(1.0, nSpan, nChord));
  COMPPANELPROP(b.nPanels, b.panels);
  state.firstImage = state.lastImage = 3;
}

// A lifting body's wake of nRows x nSpan panels trailing behind the sphere.
void trailing_wake(Body& b, int nRows, int nSpan) {
  b.isLifting = 1;
  b.nSpan = nSpan;
  b.nWakeRows = nRows;
  b.nWakePanels = nRows * nSpan;
  b.wakePanels.allocate(b.nWakePanels);
  b.isBox.allocate(b.nWakePanels);
  const double dx = 0.05, dy = 2.0 / nSpan;
  for (int r = 1; r <= nRows; ++r)
    for (int j = 1; j <= nSpan; ++j) {
      Panel& p = b.wakePanels((r - 1) * nSpan + j);
      const double x0 = 1.0 + (r - 1) * dx, y0 = -1.0 + (j - 1) * dy;
      p.corner(1) = {x0, y0, 0.01 * r};
      p.corner(2) = {x0, y0 + dy, 0.01 * r};
      p.corner(3) = {x0 + dx, y0 + dy, 0.01 * (r + 1)};
      p.corner(4) = {x0 + dx, y0, 0.01 * (r + 1)};
    }
  COMPPANELPROP(b.nWakePanels, b.wakePanels);
  state.nWakeMax = b.nWakePanels;
  b.influWake.allocate(b.nPanels, state.nWakeMax);
}

int threads_of(const benchmark::State& st) { return st.range(2) == 0 ? omp_get_num_procs() : 1; }

// Args: nSpan, nChord, 1 thread (1) or all cores (0).
void BM_INFLUMAT(benchmark::State& st) {
  sphere_body(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  const int n = sys.bodies(1).nPanels;
  omp_set_num_threads(threads_of(st));
  INFLUMAT(n, 1, 1);  // creates the matrices: not timed
  for (auto _ : st) {
    INFLUMAT(n, 1, 1);
    benchmark::DoNotOptimize(sys.bodies(1).influMu.data());
  }
  st.counters["panels"] = n;
  st.counters["threads"] = threads_of(st);
  st.counters["evals/s"] = benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate);
  reset_state();
}

// Args: wake rows, wake strips, 1 thread (1) or all cores (0).
void BM_INFLUMATWAKE(benchmark::State& st) {
  sphere_body(50, 40);
  Body& b = sys.bodies(1);
  trailing_wake(b, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  omp_set_num_threads(threads_of(st));
  INFLUMATWAKE(1, 1);  // first touch of the matrix: not timed
  for (auto _ : st) {
    INFLUMATWAKE(1, 1);
    benchmark::DoNotOptimize(sys.bodies(1).influWake.data());
  }
  const double evals = double(b.nPanels) * b.nWakePanels;
  st.counters["panels"] = b.nPanels;
  st.counters["wake"] = b.nWakePanels;
  st.counters["threads"] = threads_of(st);
  st.counters["evals/s"] = benchmark::Counter(evals, benchmark::Counter::kIsIterationInvariantRate);
  reset_state();
}

BENCHMARK(BM_INFLUMAT)
    ->Args({50, 40, 1})
    ->Args({50, 40, 0})
    ->Args({100, 80, 1})
    ->Args({100, 80, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_INFLUMATWAKE)
    ->Args({200, 100, 1})
    ->Args({200, 100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

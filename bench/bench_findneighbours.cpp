// Neighbour search of a closed sphere of 10,000 and 40,000 panels (poles of
// triangles), on one thread and on all cores.
#include <benchmark/benchmark.h>
#include <omp.h>

#include "panels/comppanelprop.hpp"
#include "panels/findneighbours.hpp"
#include "run/records.hpp"
#include "tools/meshlib.hpp"

namespace {

using namespace tarvik;

// Args: strips (= panels per strip), 1 thread (1) or all cores (0).
void BM_FINDNEIGHBOURS(benchmark::State& st) {
  const int m = static_cast<int>(st.range(0));
  Body b;
  fill_body(b, sphere_mesh(1.0, m, m));
  COMPPANELPROP(b.nPanels, b.panels);
  const int threads = st.range(1) == 0 ? omp_get_num_procs() : 1;
  omp_set_num_threads(threads);
  for (auto _ : st) {
    FINDNEIGHBOURS(b.nPanels, b.panels);
    benchmark::DoNotOptimize(b.panels.data());
  }
  st.counters["panels"] = b.nPanels;
  st.counters["threads"] = threads;
}

BENCHMARK(BM_FINDNEIGHBOURS)
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// LU factorisation of a global-matrix-sized system: the tiled factorisation
// (the same factors on any team) against the library's DGETRF, both on the
// same number of threads, double and single precision. Arguments: order,
// threads. Each iteration copies the matrix and factorises the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "run/array.hpp"
#include "run/blas.hpp"
#include "run/blasthreads.hpp"
#include "solve/tiledlu.hpp"

namespace {

// A dense, well-conditioned matrix like a panel influence matrix: -0.5 on the
// diagonal and small off-diagonal entries.
template <class T>
std::vector<T> make_matrix(int n) {
  std::vector<T> a(static_cast<std::size_t>(n) * n);
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(j) * n + i] = static_cast<T>((i == j ? -0.5 : 0.0) + u(gen) / n);
  return a;
}

void getrf(int n, double* a, int* piv) {
  int info = 0;
  dgetrf_(&n, &n, a, &n, piv, &info);
}
void getrf(int n, float* a, int* piv) {
  int info = 0;
  sgetrf_(&n, &n, a, &n, piv, &info);
}

template <class T, bool kTiled>
void BM_factor(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0)), team = static_cast<int>(st.range(1));
  const std::vector<T> a = make_matrix<T>(n);
  std::vector<T> t(a.size());
  std::vector<int> piv(n);
  const tarvik::BlasThreads threads(team);
  for (auto _ : st) {
    std::copy(a.begin(), a.end(), t.begin());
    if constexpr (kTiled)
      tarvik::factor_tiled(t.data(), n, n, piv.data(), team);
    else
      getrf(n, t.data(), piv.data());
    benchmark::DoNotOptimize(t.data());
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {3000, 7400})
    for (const int team : {1, 4}) b->Args({n, team});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_factor<double, false>)->Name("dgetrf")->Apply(sizes);
BENCHMARK(BM_factor<double, true>)->Name("factor_tiled_double")->Apply(sizes);
BENCHMARK(BM_factor<float, false>)->Name("sgetrf")->Apply(sizes);
BENCHMARK(BM_factor<float, true>)->Name("factor_tiled_float")->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();

// Solves of one vector with LU factors on a team, the pass of every time
// step of a lifting body: the double factors of the 2,240-panel wing's
// order and the single factors of the 9,920-panel one. With cold set, a
// pass over 128 MB of other data comes before each solve, as the wake's
// influence does in a run, so that the factors come from memory.
// Args: order, single (1) or double (0) factors, team, cold (1) or not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "run/blas.hpp"
#include "solve/trisolve.hpp"

namespace {

// Factors of a dense matrix with a dominant diagonal, like a panel
// influence matrix.
template <class T>
void factors(int n, std::vector<T>& a, std::vector<int>& pivots) {
  a.resize(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(j) * n + i] =
          static_cast<T>(std::sin(0.7 * i * i + 1.3 * j + 0.1 * i * j) / n + (i == j ? -0.5 : 0.0));
  pivots.resize(n);
  int info = 0;
  if constexpr (sizeof(T) == sizeof(double))
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
  else
    sgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
}

template <class T>
void team_solve(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const int team = static_cast<int>(st.range(2));
  const bool cold = st.range(3) != 0;
  std::vector<T> lu, b(n), x(n);
  std::vector<int> pivots;
  factors(n, lu, pivots);
  for (int i = 0; i < n; ++i) b[i] = static_cast<T>(std::cos(0.05 * i));
  std::vector<double> other(cold ? std::size_t{16} << 20 : 0, 1.0);
  for (auto _ : st) {
    st.PauseTiming();
    for (double& v : other) v += 1e-9;
    benchmark::DoNotOptimize(other.data());
    x = b;
    st.ResumeTiming();
    tarvik::solve_factored(lu.data(), n, pivots.data(), x.data(), team);
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_TeamSolve(benchmark::State& st) {
  if (st.range(1) != 0)
    team_solve<float>(st);
  else
    team_solve<double>(st);
}

BENCHMARK(BM_TeamSolve)
    ->ArgNames({"n", "single", "team", "cold"})
    ->Args({2240, 0, 1, 1})
    ->Args({2240, 0, 8, 1})
    ->Args({2240, 0, 8, 0})
    ->Args({9920, 1, 1, 1})
    ->Args({9920, 1, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

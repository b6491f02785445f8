// Dense inversion of a global-matrix-sized system: INVERTLU against the bare
// LAPACK calls (copy, DGETRF, workspace query, DGETRI) on the same matrix.
// The progress messages of INVERTLU go to /dev/null; the report to stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <random>
#include <vector>

#include "run/array.hpp"
#include "run/blas.hpp"
#include "solve/invertlu.hpp"

namespace {

// A dense, well-conditioned matrix like a panel influence matrix: -0.5 on the
// diagonal and small off-diagonal entries.
tarvik::DArray make_matrix(int n) {
  tarvik::DArray a(n, n);
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = (i == j ? -0.5 : 0.0) + u(gen) / n;
  return a;
}

void BM_INVERTLU(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const tarvik::DArray a = make_matrix(n);
  tarvik::DArray ainv(n, n);
  for (auto _ : st) {
    tarvik::INVERTLU(n, a, ainv);
    benchmark::DoNotOptimize(ainv.data());
  }
}

void BM_bare_dgetrf_dgetri(benchmark::State& st) {
  int n = static_cast<int>(st.range(0));
  const tarvik::DArray a = make_matrix(n);
  tarvik::DArray t(n, n);
  std::vector<int> piv(n);
  for (auto _ : st) {
    std::copy(a.data(), a.data() + static_cast<std::int64_t>(n) * n, t.data());
    int info = 0;
    dgetrf_(&n, &n, t.data(), &n, piv.data(), &info);
    double q = 0;
    int lwork = -1;
    dgetri_(&n, t.data(), &n, piv.data(), &q, &lwork, &info);
    lwork = std::max(n, static_cast<int>(q));
    std::vector<double> work(lwork);
    dgetri_(&n, t.data(), &n, piv.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(t.data());
  }
}

// On a shared machine the fastest repetition is the fairest comparison.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_INVERTLU)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_bare_dgetrf_dgetri)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

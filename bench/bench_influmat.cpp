// Influence-matrix builds and wake convection, the hot loops of the set-up
// and of every step: INFLUMAT for a closed sphere of about 2,000 and 8,000
// panels, INFLUMATWAKE for 2,000 body panels against 20,000 wake panels, and,
// on a 2,048-panel wing (32 strips of 64 panels) with a wake of 119 rows,
// CONVWAKE4 beside INFLUMATWAKE, on one thread and on all cores; and the
// velocity at the wake nodes of a wing with a long wake by the direct sum and
// by the cluster sums, on two threads. The
// "evals/s" counter is kernel evaluations (pairs of a target point and a
// panel) per second of CPU time of the process: for the convection every wake
// node against every body and wake panel.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "panels/clustertree.hpp"
#include "panels/compindvel.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/convwake.hpp"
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
  state.N = state.Nb = b.nPanels;  // the counts by which the loops size their thread teams
  state.nWakeTot = b.nWakePanels;
}

int threads_of(const benchmark::State& st) { return st.range(2) == 0 ? omp_get_num_procs() : 1; }

// Args: nSpan, nChord, 1 thread (1) or all cores (0).
void BM_INFLUMAT(benchmark::State& st) {
  sphere_body(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  const int n = sys.bodies(1).nPanels;
  cfg.nCores = threads_of(st);  // the loops size their teams by the run's core count
  omp_set_num_threads(cfg.nCores);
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
  cfg.nCores = threads_of(st);  // the loops size their teams by the run's core count
  omp_set_num_threads(cfg.nCores);
  INFLUMATWAKE(1, 1);  // creates the wake terms: not timed
  for (auto _ : st) {
    INFLUMATWAKE(1, 1);
    benchmark::DoNotOptimize(sys.bodies(1).phiWake.data());
  }
  const double evals = double(b.nPanels) * b.nWakePanels;
  st.counters["panels"] = b.nPanels;
  st.counters["wake"] = b.nWakePanels;
  st.counters["threads"] = threads_of(st);
  st.counters["evals/s"] = benchmark::Counter(evals, benchmark::Counter::kIsIterationInvariantRate);
  reset_state();
}

// The wing of nSpan strips x nChord panels (span 6, chord 1) at 5 degrees, of
// source strength -vInf.n, with a wake of nRows rows of length rowLength
// trailing from its trailing edge: a flat sheet sinking slowly, doublets
// elliptic along the span.
void wing_with_wake(int nRows, int nSpan = 32, int nChord = 64, double rowLength = 0.05) {
  reset_state();
  cfg.nBodies = 1;
  cfg.dt = 0.05;
  cfg.vInf = cfg.vRef = {1.0, 0.0, 0.0};
  state.firstImage = state.lastImage = 3;
  sys.bodies.allocate(1);
  Body& b = sys.bodies(1);
  fill_body(b, naca_wing_mesh("0012", 6.0, 1.0, nSpan, nChord));
  const double a = 5.0 * 3.14159265358979323846 / 180.0;
  for (int i = 1; i <= b.nPanels; ++i)
    for (int k = 1; k <= 4; ++k) {
      Vec3& c = b.panels(i).corner(k);
      c = {c[0] * std::cos(a) + c[2] * std::sin(a), c[1], c[2] * std::cos(a) - c[0] * std::sin(a)};
    }
  COMPPANELPROP(b.nPanels, b.panels);
  for (int i = 1; i <= b.nPanels; ++i) {
    Panel& p = b.panels(i);
    p.sigma = -VECDOT(cfg.vInf, p.normal);
    p.vTotal = cfg.vInf;
  }
  const int ns = b.nSpan;
  b.isLifting = 1;
  b.lengthRef = 1.0;
  b.nWakeRows = nRows;
  b.nWakePanels = nRows * ns;
  b.wakePanels.allocate((nRows + 1) * ns);
  b.isBox.allocate((nRows + 1) * ns);
  auto node = [&](int line, int j) {
    const Vec3 te = j <= ns ? b.panels(b.teFirst(j)).corner(1) : b.panels(b.teFirst(ns)).corner(2);
    return Vec3(te[0] + line * rowLength, te[1], te[2] - 0.04 * rowLength * line);
  };
  for (int r = 1; r <= nRows; ++r)
    for (int j = 1; j <= ns; ++j) {
      Panel& p = b.wakePanels((r - 1) * ns + j);
      p.corner(1) = node(r, j);
      p.corner(2) = node(r, j + 1);
      p.corner(3) = node(r - 1, j + 1);
      p.corner(4) = node(r - 1, j);
      const double y = p.corner(1)[1] / 3.0;
      p.mu = 0.2 * std::sqrt(std::max(0.0, 1.0 - y * y));
    }
  COMPPANELPROP(b.nWakePanels, b.wakePanels);
  state.nWakeMax = (nRows + 1) * ns;
  // The counts by which the loops size their thread teams.
  state.N = state.Nb = b.nPanels;
  state.nWakeTot = b.nWakePanels;
}

// Args: wake rows, 1 thread (1) or all cores (0).
void BM_CONVWAKE4(benchmark::State& st) {
  wing_with_wake(static_cast<int>(st.range(0)));
  const Body saved = sys.bodies(1);
  const int threads = st.range(1) == 0 ? omp_get_num_procs() : 1;
  cfg.nCores = threads;
  omp_set_num_threads(threads);
  for (auto _ : st) {
    st.PauseTiming();
    sys.bodies(1) = saved;
    st.ResumeTiming();
    CONVWAKE4(static_cast<int>(st.range(0)) + 1);
  }
  const double nodes = double(saved.nWakeRows) * (saved.nSpan + 1);
  st.counters["panels"] = saved.nPanels;
  st.counters["wake"] = saved.nWakePanels;
  st.counters["threads"] = threads;
  st.counters["evals/s"] = benchmark::Counter(nodes * (saved.nPanels + saved.nWakePanels),
                                              benchmark::Counter::kIsIterationInvariantRate);
  reset_state();
}

// The timed loop of INFLUMATWAKE on body 1 as it stands, with its counts.
void time_wake_influence(benchmark::State& st) {
  const Body& b = sys.bodies(1);
  INFLUMATWAKE(1, 1);  // creates the wake terms: not timed
  for (auto _ : st) {
    INFLUMATWAKE(1, 1);
    benchmark::DoNotOptimize(sys.bodies(1).phiWake.data());
  }
  st.counters["panels"] = b.nPanels;
  st.counters["wake"] = b.nWakePanels;
}

// INFLUMATWAKE on the same wing and wake. Args as BM_CONVWAKE4.
void BM_INFLUMATWAKE_wing(benchmark::State& st) {
  wing_with_wake(static_cast<int>(st.range(0)));
  const Body& b = sys.bodies(1);
  const int threads = st.range(1) == 0 ? omp_get_num_procs() : 1;
  cfg.nCores = threads;
  omp_set_num_threads(threads);
  time_wake_influence(st);
  st.counters["threads"] = threads;
  st.counters["evals/s"] =
      benchmark::Counter(double(b.nPanels) * b.nWakePanels, benchmark::Counter::kIsIterationInvariantRate);
  reset_state();
}

// INFLUMATWAKE on the wing of a long run: nSpan strips of 20 panels, a wake
// of rows of a quarter chord, on two threads in real time (the older rows
// by the direct sum below kPotentialMinSources panels, by their cluster tree
// from there). Args: strips, wake rows.
void BM_LongWakeInfluence(benchmark::State& st) {
  wing_with_wake(static_cast<int>(st.range(1)), static_cast<int>(st.range(0)), 20, 0.25);
  cfg.nCores = 2;
  omp_set_num_threads(2);
  time_wake_influence(st);
  reset_state();
}

// The velocity at every wake node of a wing with a long wake, the whole cost
// of a convection step, by the direct sum (tree 0: every node against every
// panel, in blocks of nodes over the team as the convection sweeps them) or
// by the cluster sums (tree 1: the trees built and queried). Args: strips,
// wake rows of a quarter chord, tree; on two threads.
void BM_WakeNodeVelocities(benchmark::State& st) {
  const int strips = static_cast<int>(st.range(0)), rows = static_cast<int>(st.range(1));
  wing_with_wake(rows, strips, 20, 0.25);
  const Body& b = sys.bodies(1);
  cfg.nCores = 2;
  omp_set_num_threads(2);
  std::vector<double> x, y, z;
  for (int p = 1; p <= b.nWakePanels; ++p) {
    const Vec3& c = b.wakePanels(p).corner(1);
    x.push_back(c[0]);
    y.push_back(c[1]);
    z.push_back(c[2]);
  }
  const int n = static_cast<int>(x.size());
  std::vector<double> vx(n), vy(n), vz(n);
  InducedVelocityField field;
  InducedVelocityTree tree;
  for (auto _ : st) {
    build_induced_velocity_field(field);
    if (st.range(2) == 1) {
      build_induced_velocity_tree(tree, field);
      cluster_induced_velocities(tree, n, x.data(), y.data(), z.data(), vx.data(), vy.data(), vz.data());
    } else {
#pragma omp parallel for schedule(static, 1)
      for (int i0 = 0; i0 < n; i0 += kInducedBlock)
        induced_velocities(field, std::min(kInducedBlock, n - i0), x.data() + i0, y.data() + i0,
                           z.data() + i0, vx.data() + i0, vy.data() + i0, vz.data() + i0);
    }
    benchmark::DoNotOptimize(vx.data());
  }
  st.counters["panels"] = b.nPanels;
  st.counters["wake"] = b.nWakePanels;
  reset_state();
}

BENCHMARK(BM_INFLUMAT)
    ->Args({50, 40, 1})
    ->Args({50, 40, 0})
    ->Args({100, 80, 1})
    ->Args({100, 80, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_INFLUMATWAKE)
    ->Args({200, 100, 1})
    ->Args({200, 100, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_CONVWAKE4)
    ->Args({119, 1})
    ->Args({119, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WakeNodeVelocities)
    ->ArgNames({"strips", "rows", "tree"})
    ->Args({10, 250, 0})
    ->Args({10, 250, 1})
    ->Args({10, 1000, 0})
    ->Args({10, 1000, 1})
    ->Args({40, 250, 0})
    ->Args({40, 250, 1})
    ->Args({40, 1000, 0})
    ->Args({40, 1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LongWakeInfluence)
    ->ArgNames({"strips", "rows"})
    ->Args({10, 250})
    ->Args({10, 500})
    ->Args({10, 1000})
    ->Args({10, 2000})
    ->Args({10, 4000})
    ->Args({40, 150})
    ->Args({40, 300})
    ->Args({40, 600})
    ->Args({40, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_INFLUMATWAKE_wing)
    ->Args({119, 1})
    ->Args({119, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();

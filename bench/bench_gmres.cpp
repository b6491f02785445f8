// The resolution of the doublet system of a lifting wing (NACA 0012, aspect
// ratio 6, 5 degrees) by GMRES against the direct path, at about 2,000 and
// 8,000 panels, at the third step after an impulsive start, with one
// non-linear iteration per step (so that both paths do the same work):
//   GmresStep   SOLVENONLIN: the extended system assembled and solved by
//               restarted GMRES, started from the previous step's solution;
//   GmresCold   the same started from zero, as at the first step;
//   Factorisation  the LU factors of the global matrix, the set-up of the
//               direct path (and its cost after every dynamic-positioning move);
//   SchurStep   SOLVESCHUR with the stored LU factors.
// Over a run of S steps of K non-linear iterations the direct path costs
// Factorisation + S (SchurStep + (K - 1) matrix-vector products) and GMRES about
// S K GmresStep. Counters: panels, Kutta unknowns, GMRES iterations per solve.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "benchutil.hpp"
#include "run/mainprog.hpp"
#include "run/state.hpp"
#include "solve/factorlu.hpp"
#include "solve/gmresrc.hpp"
#include "solve/solvenonlin.hpp"
#include "solve/solveschur.hpp"
#include "tools/meshlib.hpp"

namespace {

using namespace tarvik;
namespace fs = std::filesystem;
using bench::box;
using bench::Quiet;

constexpr int kWarmSteps = 2;

const fs::path& bench_dir() {
  static const fs::path dir = fs::temp_directory_path() / "tarvik_bench_gmres";
  return dir;
}

// Doublets of the body panels and of the wake: the state every timed
// resolution starts from.
std::vector<double> saved;

void save_doublets() {
  saved.clear();
  const Body& b = sys.bodies(1);
  for (int j = 1; j <= b.nPanels; ++j) saved.push_back(b.panels(j).mu);
  for (int l = 1; l <= b.nWakePanels; ++l) saved.push_back(b.wakePanels(l).mu);
}

// cold: the body doublets and the newest wake row start from zero.
void restore_doublets(bool cold = false) {
  Body& b = sys.bodies(1);
  std::size_t k = 0;
  for (int j = 1; j <= b.nPanels; ++j) b.panels(j).mu = cold ? 0.0 : saved[k++];
  if (cold) k = b.nPanels;
  for (int l = 1; l <= b.nWakePanels; ++l) b.wakePanels(l).mu = saved[k++];
  if (cold)
    for (int l = 1; l <= b.nSpan; ++l) b.wakePanels(l).mu = 0.0;
}

// The wing of nSpan x nChord panels after kWarmSteps steps with GMRES, its
// system of step kWarmSteps + 1 assembled (right-hand side and Kutta rows).
// Built once per size; the previous size is released first.
void prepare(int nSpan, int nChord) {
  static int current = 0;
  if (current == nSpan * nChord) return;
  const fs::path dir = bench_dir();
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", 6.0, 1.0, nSpan, nChord, true));
  std::ofstream(dir / "flow.dat") << box("Name", "bench") + box("No. bodies", "1") +
                                         box("No. cores ", std::to_string(std::min(4, omp_get_num_procs()))) +
                                         box("Body 1: Mesh", "wing.dat") +
                                         box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                                         box("Free stream velocities", "1. 0. 0.") +
                                         box("Fluid density", "1000.") + box("Number of time steps", "10") +
                                         box("Time step value", "0.1") + box("Linear solver", "1") +
                                         box("NL max. iter", "1");
  std::string arg = "flow=" + (dir / "flow.dat").string();
  char* argv[] = {const_cast<char*>("tarvik"), arg.data()};
  Quiet quiet;
  gmres_close_units();
  gmres_assign_unit(20, (dir / "fort.20").string());
  reset_state();
  reset_main_state();
  startup(2, argv);
  setup_data_model();
  for (int it = 1; it <= kWarmSteps; ++it) time_step(it);
  save_doublets();
  current = nSpan * nChord;
}

// GMRES iterations of the solves in the history file since the last call.
double gmres_iterations_per_solve() {
  gmres_close_units();
  std::ifstream in(bench_dir() / "fort.20");
  std::string line;
  double total = 0, solves = 0;
  while (std::getline(in, line))
    if (line.rfind("Number of iterations (info(2)):", 0) == 0) {
      total += std::stod(line.substr(32));
      ++solves;
    }
  gmres_assign_unit(20, (bench_dir() / "fort.20").string());
  return solves > 0 ? total / solves : 0.0;
}

void set_counters(benchmark::State& st) {
  st.counters["panels"] = state.N;
  st.counters["kutta"] = state.Nw;
}

// Arg 2: 0 warm start (the previous step's solution), 1 cold start (zero).
void BM_Gmres(benchmark::State& st) {
  prepare(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  gmres_iterations_per_solve();  // forget the solves before
  for (auto _ : st) {
    st.PauseTiming();
    restore_doublets(st.range(2) == 1);
    st.ResumeTiming();
    Quiet quiet;
    SOLVENONLIN(state.N, state.Nb, state.Nw, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs, sys.globKuttaRHS,
                sys.globMat, kWarmSteps + 1);
  }
  set_counters(st);
  st.counters["gmresIterPerSolve"] = gmres_iterations_per_solve();
}

void BM_Factorisation(benchmark::State& st) {
  prepare(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    st.PauseTiming();
    DArray A = sys.globMat;
    LUFactors lu;
    st.ResumeTiming();
    Quiet quiet;
    factor_lu(A, lu);
  }
  set_counters(st);
}

void BM_SchurStep(benchmark::State& st) {
  prepare(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  static LUFactors lu;
  if (lu.order() != state.N) {
    DArray A = sys.globMat;
    Quiet quiet;
    factor_lu(A, lu);
  }
  for (auto _ : st) {
    st.PauseTiming();
    restore_doublets();
    st.ResumeTiming();
    Quiet quiet;
    SOLVESCHUR(state.N, state.Nb, state.Nw, lu, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs, sys.globKuttaRHS,
               kWarmSteps + 1);
  }
  set_counters(st);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Strips x panels per strip: 40 x 50 = 2,000 and 80 x 100 = 8,000 panels.
  // Each size is set up once: its three benchmarks run one after the other.
  for (const auto& size : {std::pair{40, 50}, std::pair{80, 100}}) {
    const std::string tag = std::to_string(size.first) + "x" + std::to_string(size.second);
    for (int cold : {0, 1})
      benchmark::RegisterBenchmark((std::string(cold ? "GmresCold/" : "GmresStep/") + tag).c_str(), BM_Gmres)
          ->Args({size.first, size.second, cold})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(size.first == 40 ? 10 : 3);
    benchmark::RegisterBenchmark(("Factorisation/" + tag).c_str(), BM_Factorisation)
        ->Args({size.first, size.second})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(size.first == 40 ? 5 : 1);
    benchmark::RegisterBenchmark(("SchurStep/" + tag).c_str(), BM_SchurStep)
        ->Args({size.first, size.second})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(size.first == 40 ? 10 : 3);
  }
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// The whole run of a case dominated by its set-up (influence matrices, the
// global matrix and its LU factors), on one thread: a closed body, the unit
// sphere at 2,500 and 10,000 panels, in a uniform stream for one step; and
// the steady aspect-ratio-6 wing (NACA 0012, 40 strips of 62 panels, 2,480
// panels, 5 degrees) for ten steps. Reported: CPU seconds of the run and the
// peak resident memory of the process so far, with the same figure in units
// of N^2 doubles (the dense arrays of N = panels unknowns).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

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

struct Case {
  const char* name;
  BodyMesh mesh;
  std::string entries;  // body and run entries beyond the common ones
  int nSteps;
};

Case make_case(int which) {
  switch (which) {
    case 0:
      return {"sphere", sphere_mesh(1.0, 50, 50), box("Body 1: Lifting", "0"), 1};
    case 1:
      return {"sphere", sphere_mesh(1.0, 100, 100), box("Body 1: Lifting", "0"), 1};
    default:
      return {"wing", naca_wing_mesh("0012", 6.0, 1.0, 40, 62, true),
              box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                  box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") + box("Steady ?", "1"),
              10};
  }
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Arg: 0 sphere 2,500, 1 sphere 10,000, 2 steady wing 2,480.
void BM_Run(benchmark::State& st) {
  const Case c = make_case(static_cast<int>(st.range(0)));
  const fs::path dir = fs::temp_directory_path() / ("tarvik_bench_setup_" + std::to_string(st.range(0)));
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_mesh_file(dir / "body.dat", c.mesh);
  std::ofstream(dir / "flow.dat") << box("Name", c.name) + box("No. bodies", "1") + box("No. cores ", "1") +
                                         box("Body 1: Mesh", "body.dat") + c.entries +
                                         box("Free stream velocities", "1. 0. 0.") +
                                         box("Fluid density", "1000.") +
                                         box("Number of time steps", std::to_string(c.nSteps)) +
                                         box("Time step value", "0.5") + box("Probes interval", "1000");
  for (auto _ : st) {
    Quiet quiet;
    bench::start_run(dir / "flow.dat");
    for (int it = 1; it <= cfg.nSteps; ++it) time_step(it);
  }
  const double N = state.N;
  st.counters["panels"] = N;
  st.counters["peakRSS_MB"] = peak_rss_mb();
  st.counters["peakRSS_N2doubles"] = peak_rss_mb() * 1024.0 * 1024.0 / (8.0 * N * N);
  reset_state();
  fs::remove_all(dir);
}

BENCHMARK(BM_Run)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

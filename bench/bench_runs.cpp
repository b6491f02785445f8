// Whole runs of the tarvik executable, as a user starts it, on the cases
// that set the performance goals: the unit sphere at 2,500 and 10,000 panels
// (one step), the steady aspect-ratio-6 NACA 0012 wing of 2,480 panels (20
// steps), the unsteady wing of 2,240 panels (40 steps, dt 0.1) and the steady
// wing of 9,920 panels (10 steps). Each run is a child process: its CPU
// seconds (user + system), wall seconds and peak memory come from the
// system's accounting of that process, medians of --reps runs.
//
//   tarvik_bench_runs [--tarvik=PATH] [--vs=OLDER_TARVIK] [--reps=3] [benchmark flags]
//
// With --vs the older executable runs the same case back to back with this
// build's, run after run, and the counters give both and their ratios.
// BM_Threads runs a case on 1 thread and on all cores in turn and gives the
// wall-clock speed-up; the load average at its start comes with it, and the
// machine's ceiling: the speed-up of a loop of pure arithmetic split evenly
// over the cores, timed between the runs (below the core count where the
// cores run at different speeds, or one core alone runs faster than all).
// BM_ThreadsBusy does the same with every core kept busy by a spinning child
// process of its own for the length of the runs: the speed-up of a run on all
// cores of a machine whose cores are taken by other work (above 1 when the
// run on all cores is the faster).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.hpp"
#include "tools/meshlib.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvik::bench::box;
using tarvik::bench::median;

std::string gTarvik = TARVIK_EXE;  // the executable timed
std::string gOlder;                // the executable it is compared with, if any
int gReps = 3;

struct Case {
  const char* name;
  tarvik::BodyMesh mesh;
  std::string entries;
  int nSteps;
  const char* dt;
};

Case make_case(int which) {
  const std::string wing = box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                           box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") + box("Steady ?", "1");
  switch (which) {
    case 0:
      return {"sphere2500", tarvik::sphere_mesh(1.0, 50, 50), box("Body 1: Lifting", "0"), 1, "0.5"};
    case 1:
      return {"sphere10000", tarvik::sphere_mesh(1.0, 100, 100), box("Body 1: Lifting", "0"), 1, "0.5"};
    case 2:
      return {"wing2480", tarvik::naca_wing_mesh("0012", 6.0, 1.0, 40, 62, true), wing, 20, "0.5"};
    case 3:
      return {
          "wing2240", tarvik::naca_wing_mesh("0012", 6.0, 1.0, 40, 56, true),
          box("Body 1: Mesh: Rotations", "0. 4. 0.") + box("Body 1: Mesh: Center of rotations", "0.25 0. 0."),
          40, "0.1"};
    default:
      return {"wing9920", tarvik::naca_wing_mesh("0012", 6.0, 1.0, 62, 160, true), wing, 10, "0.5"};
  }
}

// The case's folder with its mesh and one flow file per thread count.
fs::path write_case(const Case& c, int threads) {
  const fs::path dir = fs::temp_directory_path() / ("tarvik_bench_runs_" + std::string(c.name) + "_" +
                                                    std::to_string(threads) + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  tarvik::write_mesh_file(dir / "body.dat", c.mesh);
  std::ofstream(dir / "flow.dat") << box("Name", c.name) + box("No. bodies", "1") +
                                         box("No. cores ", std::to_string(threads)) +
                                         box("Body 1: Mesh", "body.dat") + c.entries +
                                         box("Free stream velocities", "1. 0. 0.") +
                                         box("Fluid density", "1000.") +
                                         box("Number of time steps", std::to_string(c.nSteps)) +
                                         box("Time step value", c.dt) + box("Probes interval", "1000");
  return dir;
}

struct Usage {
  double cpu = 0, wall = 0, peakMiB = 0;
};

// One run of exe on the flow file of dir, without a shell, its output
// discarded; the run must end normally.
Usage run_once(const std::string& exe, const fs::path& dir, benchmark::State& st) {
  const std::string arg = "flow=" + (dir / "flow.dat").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int err = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  Usage u;
  if (err != 0) {
    st.SkipWithError(("cannot start " + exe).c_str());
    return u;
  }
  int status = 0;
  rusage r{};
  wait4(pid, &status, 0, &r);
  u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  u.cpu = r.ru_utime.tv_sec + 1e-6 * r.ru_utime.tv_usec + r.ru_stime.tv_sec + 1e-6 * r.ru_stime.tv_usec;
  u.peakMiB = static_cast<double>(r.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    st.SkipWithError((exe + " did not end normally").c_str());
  return u;
}

struct Medians {
  std::vector<double> cpu, wall, mem;
  void add(const Usage& u) {
    cpu.push_back(u.cpu);
    wall.push_back(u.wall);
    mem.push_back(u.peakMiB);
  }
};

// Args: case, threads. This build (and the older one, alternately).
void BM_Run(benchmark::State& st) {
  const Case c = make_case(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  const fs::path dir = write_case(c, threads);
  st.counters["load"] = tarvik::bench::load_average();
  Medians mine, older;
  for (auto _ : st)
    for (int r = 0; r < gReps; ++r) {
      mine.add(run_once(gTarvik, dir, st));
      if (!gOlder.empty()) older.add(run_once(gOlder, dir, st));
    }
  const double N = c.mesh.nPanels();
  st.counters["panels"] = N;
  st.counters["cpu_s"] = median(mine.cpu);
  st.counters["wall_s"] = median(mine.wall);
  st.counters["peak_MiB"] = median(mine.mem);
  st.counters["peak_N2doubles"] = median(mine.mem) * 1024.0 * 1024.0 / (8.0 * N * N);
  if (!gOlder.empty()) {
    st.counters["vs_cpu_s"] = median(older.cpu);
    st.counters["cpu_ratio"] = median(mine.cpu) / median(older.cpu);
    st.counters["wall_ratio"] = median(mine.wall) / median(older.wall);
    st.counters["mem_ratio"] = median(mine.mem) / median(older.mem);
  }
  fs::remove_all(dir);
}

// One spinning child process per core, until end_busy.
std::vector<pid_t> start_busy(int cores) {
  std::vector<pid_t> spinners;
  for (int i = 0; i < cores; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) spinners.push_back(pid);
  }
  return spinners;
}

void end_busy(const std::vector<pid_t>& spinners) {
  for (const pid_t pid : spinners) kill(pid, SIGKILL);
  for (const pid_t pid : spinners) waitpid(pid, nullptr, 0);
}

// Arg: case. One thread and all cores in turn: the speed-up of the wall time,
// on the machine as it is, or with every core busy (busy).
void threads_speedup(benchmark::State& st, bool busy) {
  const Case c = make_case(static_cast<int>(st.range(0)));
  const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  const fs::path one = write_case(c, 1), all = write_case(c, cores);
  st.counters["load"] = tarvik::bench::load_average();
  const std::vector<pid_t> spinners = busy ? start_busy(cores) : std::vector<pid_t>();
  Medians m1, mN;
  std::vector<double> ceiling;
  for (auto _ : st)
    for (int r = 0; r < gReps; ++r) {
      m1.add(run_once(gTarvik, one, st));
      mN.add(run_once(gTarvik, all, st));
      ceiling.push_back(tarvik::bench::arithmetic_seconds(1) / tarvik::bench::arithmetic_seconds(cores));
    }
  end_busy(spinners);
  st.counters["threads"] = cores;
  st.counters["wall1_s"] = median(m1.wall);
  st.counters["wallN_s"] = median(mN.wall);
  st.counters["cpuN_s"] = median(mN.cpu);
  st.counters["speedup"] = median(m1.wall) / median(mN.wall);
  st.counters["ceiling"] = median(ceiling);
  fs::remove_all(one);
  fs::remove_all(all);
}

BENCHMARK(BM_Run)
    ->ArgNames({"case", "threads"})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
void BM_Threads(benchmark::State& st) { threads_speedup(st, false); }
void BM_ThreadsBusy(benchmark::State& st) { threads_speedup(st, true); }

BENCHMARK(BM_Threads)->ArgName("case")->Arg(3)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ThreadsBusy)->ArgName("case")->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);

// Takes the options of this program out of argv before the library reads it.
void take_options(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--tarvik=", 0) == 0)
      gTarvik = a.substr(9);
    else if (a.rfind("--vs=", 0) == 0)
      gOlder = a.substr(5);
    else if (a.rfind("--reps=", 0) == 0)
      gReps = std::max(1, std::atoi(a.c_str() + 7));
    else
      argv[out++] = argv[i];
  }
  argc = out;
}

}  // namespace

int main(int argc, char** argv) {
  take_options(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

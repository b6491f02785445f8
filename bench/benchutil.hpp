// Helpers of the benchmark programs that run the solver in-process: the
// screen output of the program sent to /dev/null while it runs, the boxed
// entries of a flow file, and the start and set-up of a run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run/mainprog.hpp"
#include "run/state.hpp"

namespace tarvik::bench {

// The screen output of the program goes to /dev/null while an instance lives.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
};

// One boxed entry of a flow file.
inline std::string box(const std::string& key, const std::string& value) {
  const std::string plus(32, '+');
  return plus + "\n++ " + key + " ++\n" + plus + "\n" + value + "\n";
}

// A run of the flow file from fresh module state, started and set up as the
// main program does before its time loop.
inline void start_run(const std::filesystem::path& flowFile) {
  std::string arg = "flow=" + flowFile.string();
  char* argv[] = {const_cast<char*>("tarvik"), arg.data()};
  reset_state();
  reset_main_state();
  startup(2, argv);
  enable_ftz_daz();  // the threads of this process may predate the run
  setup_data_model();
}

// The module state of a run, taken after its warm-up steps and put back
// before each timed step.
struct Snapshot {
  Config cfg;
  RunState state;
  SystemArrays sys;
  Paths paths;
  static Snapshot take() { return Snapshot{tarvik::cfg, tarvik::state, tarvik::sys, tarvik::paths}; }
  void restore() const {
    tarvik::cfg = cfg;
    tarvik::state = state;
    tarvik::sys = sys;
    tarvik::paths = paths;
  }
};

// The timed parts of the steps a benchmark runs (wake convection, wake
// influence, resolution), summed over its iterations and reported per step.
struct StepParts {
  double conv = 0, influ = 0, solve = 0;
  static void start_step() { timers.wakeConv = timers.wakeInflu = timers.solve = 0.0; }
  void end_step() {
    conv += timers.wakeConv;
    influ += timers.wakeInflu;
    solve += timers.solve;
  }
  void report(benchmark::State& st) const {
    const double n = static_cast<double>(st.iterations());
    st.counters["convection_s"] = conv / n;
    st.counters["wakeInfluence_s"] = influ / n;
    st.counters["resolution_s"] = solve / n;
  }
};

// The middle value (the upper of the two middle ones), 0 for none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The load average of the last minute, -1 where the system gives none.
inline double load_average() {
  double l[1] = {0.0};
  return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

// Wall seconds of a fixed sum of transcendental terms shared evenly by
// `threads` threads: no memory traffic, no communication until the end. The
// ratio of its one-thread to its n-thread time is the machine's ceiling for
// a speed-up on n threads as it is loaded at the time.
inline double arithmetic_seconds(int threads) {
  constexpr long kTerms = 4'000'000;
  std::vector<double> sums(static_cast<std::size_t>(threads), 0.0);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t)
    team.emplace_back([&sums, t, threads] {
      double s = 0.0;
      for (long i = t * kTerms / threads; i < (t + 1) * kTerms / threads; ++i)
        s += std::atan2(static_cast<double>(i) * 1e-7, 1.3) + std::log1p(static_cast<double>(i) * 1e-8);
      sums[static_cast<std::size_t>(t)] = s;
    });
  for (std::thread& th : team) th.join();
  benchmark::DoNotOptimize(sums.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace tarvik::bench

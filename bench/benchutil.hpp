// Helpers of the benchmark programs that run the solver in-process: the
// screen output of the program sent to /dev/null while it runs, the boxed
// entries of a flow file, and the start and set-up of a run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace tarvik::bench

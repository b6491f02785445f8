// The main program: one case from its command line to its normal end.
#include "run/runcase.hpp"

#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <chrono>
#include <exception>
#include <string>

#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/stop.hpp"

namespace tarvik {

MainTimers timers;

double wall_seconds() {
  using clock = std::chrono::steady_clock;
  // A monotonic 64-bit tick count: elapsed times neither jump with the
  // calendar clock nor wrap in any run length.
  static_assert(clock::is_steady && sizeof(clock::rep) >= 8);
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

namespace {

void ftz_daz_on_this_thread() {
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

}  // namespace

void enable_ftz_daz() {
  ftz_daz_on_this_thread();
#pragma omp parallel
  ftz_daz_on_this_thread();
}

void RUNCASE(int argc, char** argv) {
  install_stop_signals();
  // The main thread, before any other thread exists: the threads that the
  // run's loops and the linear-algebra library start later inherit the modes.
  ftz_daz_on_this_thread();
  timers.t0 = wall_seconds();
  startup(argc, argv);
  setup_data_model();
  run_time_loop();
  finish_run();
}

int run_main(int argc, char** argv) {
  try {
    RUNCASE(argc, argv);
  } catch (const RunStop& s) {
    close_log();
    return s.exitCode;
  } catch (const std::exception& e) {
    // A failure that no stop reported (a library error): report it like an
    // error stop rather than end without status.
    try {
      stop_run(std::string("Error ! ") + e.what());
    } catch (const RunStop& s) {
      close_log();
      return s.exitCode;
    }
  }
  return 0;
}

}  // namespace tarvik

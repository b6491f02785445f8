// Stages of the main program RUNCASE and the state they share: start-up
// (command line, flow file, meshes), set-up of the data model, the time loop,
// and the end of the run with its timing report.
#pragma once

#include <cstdint>

namespace tarvik {

// Elapsed-time accumulators of the run, seconds from a 64-bit steady clock.
struct MainTimers {
  double total = 0;
  double setup = 0;
};
extern MainTimers timers;

// Seconds since an arbitrary fixed origin (monotonic, 64-bit).
double wall_seconds();

// Sets flush-to-zero and denormals-are-zero on the calling thread and on every
// OpenMP thread.
void enable_ftz_daz();

void startup(int argc, char** argv);  // command line, status -1, banner, flow file, meshes
void setup_data_model();              // surfaces, geometry, influence matrices, system arrays
void run_time_loop();                 // the nSteps time steps
void finish_run();                    // exports, timing report, normal end, status 0

}  // namespace tarvik

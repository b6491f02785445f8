// The time loop: steps 1 to nSteps, ended early when the forces converge.
#include "run/mainprog.hpp"
#include "run/state.hpp"

namespace tarvik {

MainLoop mainLoop;

void reset_main_state() {
  timers = MainTimers{};
  mainLoop.dpCount = 0;
  mainLoop.dphiy = mainLoop.dphiz = mainLoop.phiy = mainLoop.phiz = 0.0;
  mainLoop.isConverged = false;
  mainLoop.dpPutOff = false;
  mainLoop.stepStart = 0.0;
  mainLoop.timePerStep.close();
  mainLoop.dynPos.close();
}

void run_time_loop() {
  // nSteps is read at every pass: a user's save-and-stop sets it to the
  // current step, and the stop ends the run there.
  for (int it = 1; it <= cfg.nSteps; ++it)
    if (time_step(it)) break;
}

}  // namespace tarvik

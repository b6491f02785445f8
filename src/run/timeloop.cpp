// The time loop: one pass per time step.
#include "run/mainprog.hpp"

namespace tarvik {

void run_time_loop() {}

}  // namespace tarvik

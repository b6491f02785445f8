// The tarvik executable: one case per run, driven by its flow file.
#include "run/runcase.hpp"
#include "run/stop.hpp"
#include "run/waitpolicy.hpp"

int main(int argc, char** argv) {
  tarvik::hold_stop_signals();  // held across the start of the program anew
  tarvik::ensure_wait_policy(argv);
  return tarvik::run_main(argc, argv);
}

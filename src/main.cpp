// The tarvik executable: one case per run, driven by its flow file.
#include "run/runcase.hpp"
#include "run/stop.hpp"
#include "run/waitpolicy.hpp"

namespace {

// The stop signals are held back from before the shared libraries start
// (the linear-algebra library takes milliseconds to), across the start of
// the program anew, until the run's handler takes them.
void hold_from_the_start(int, char**, char**) { tarvik::hold_stop_signals(); }
using StartHook = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const StartHook holdAtStart = hold_from_the_start;

}  // namespace

int main(int argc, char** argv) {
  tarvik::ensure_wait_policy(argv);
  return tarvik::run_main(argc, argv);
}

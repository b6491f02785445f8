// The main program of a run.
#include "run/runcase.hpp"

#include "run/messages.hpp"
#include "run/stop.hpp"

namespace tarvik {

void RUNCASE(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

int run_main(int argc, char** argv) {
  try {
    RUNCASE(argc, argv);
  } catch (const RunStop& s) {
    close_log();
    return s.exitCode;
  }
  return 0;
}

}  // namespace tarvik

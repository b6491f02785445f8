// The OpenMP wait policy of the run: passive unless the user chose one.
#include "run/waitpolicy.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tarvik {

void ensure_wait_policy(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  // The running binary itself, whatever the path it was started by.
  execv("/proc/self/exe", argv);
  // Not started again: the runtime keeps the policy it has already read, and
  // the variable set above would only mislead the programs the run starts.
  unsetenv("OMP_WAIT_POLICY");
}

}  // namespace tarvik

// Capabilities that this build of the solver does not have yet: a case that
// needs one is refused before any computation, with a message naming it,
// rather than run with a part of its physics missing. One test per capability.
#include "run/refusals.hpp"

#include <string>

#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

[[noreturn]] void refuse(const std::string& capability) {
  stop_run("Error ! " + capability + " not available in this version of Tarvik.");
}

bool any_lifting_body() {
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) return true;
  return false;
}

}  // namespace

void refuse_unbuilt_features() {
  if (any_lifting_body() && cfg.linSolver != 0)
    refuse("Lifting bodies with the GMRES solver (\"Linear solver\" 1) are");
  // The free surface is iterated by the Schur resolution only, and the
  // double-body base flow of isFS 2 and 3 needs the stored inverse of the
  // direct solver.
  if (cfg.isFS != 0 && cfg.linSolver != 0)
    refuse("The free surface with the GMRES solver (\"Linear solver\" 1) is");
}

}  // namespace tarvik

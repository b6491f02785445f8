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

}  // namespace

void refuse_unbuilt_features() {
  // The double-body linearisations and the non-linear free surface have no
  // conditions yet.
  if (cfg.isFS >= 2 && cfg.isFS <= 4)
    refuse("The free-surface model " + std::to_string(cfg.isFS) + " (\"Free Surface ?\") is");
}

}  // namespace tarvik

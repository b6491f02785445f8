// Capabilities that this build of the solver does not have yet: a case that
// needs one is refused before any computation, with a message naming it,
// rather than run with a part of its physics missing. One test per capability.
#include "run/refusals.hpp"

namespace tarvik {

// Every capability of the flow file is built: the lifting bodies and the free
// surfaces with either solver (the GMRES runs build the stored inverses that
// the direct and double-body solutions need), so nothing is refused.
void refuse_unbuilt_features() {}

}  // namespace tarvik

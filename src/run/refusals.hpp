// Refusal of flow files that ask for a capability this build does not have.
#pragma once

namespace tarvik {

// Stops the run (message, status 10) when the flow file asks for a capability
// that is not built yet, naming it. Called at the start of the set-up, after
// the flow file and the meshes have been read.
void refuse_unbuilt_features();

}  // namespace tarvik

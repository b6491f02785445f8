// How the OpenMP threads of the run wait for work between parallel loops.
// The runtime reads its wait policy once, when it is loaded, before main: a
// default chosen by the program must be in the environment the process
// starts with.
#pragma once

namespace tarvik {

// Without an OMP_WAIT_POLICY in the environment, starts this executable
// again (the same arguments, no shell) with OMP_WAIT_POLICY=PASSIVE added:
// threads that wait then sleep at once rather than spin, so that a run of
// several threads on a machine whose cores are busy does not take their time
// from its own working thread. A policy the user set is kept. Returns only
// when the environment already had a policy or the new start failed (the run
// then goes on with the runtime's default).
void ensure_wait_policy(char** argv);

}  // namespace tarvik

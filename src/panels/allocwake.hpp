// Wake storage for the whole run and the state of rest at its start.
#pragma once

namespace tarvik {

// Gives every lifting real body, image body (isDB 1) and double-body copy
// (isFS 2, 3) nSteps x nSpan default wake panels and zero box flags, sets
// every wake in use to no rows, marks the free surface (isFS 1..5) non-lifting
// and clears the singularities, histories and velocities of every panel so
// that vTotal equals vOnset. Geometry, neighbours, gradient weights and
// vOnset are kept. Set-up only, after the onset velocities.
void ALLOCWAKE();

}  // namespace tarvik

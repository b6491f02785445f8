// Free-wake convection and shedding of the lifting bodies: every wake node
// moves with the local flow over one time step, the rows move one place down
// the wake, and a new row is shed at the trailing edge.
#pragma once

namespace tarvik {

// One step of the wakes of bodies 1..nBodies that lift. In order: the new
// position of every wake node, X + (COMPINDVEL3(X) + U) F dt with U = vRef
// under a velocity ramp, else vInf, and F the row factor of wakeFac and
// wakeFacRatio (a node that would reach the free-surface level keeps its z),
// for every body before any row moves; the rows shift one place (the oldest
// first), the count growing by one row unless the wake limit holds it; the new
// row 1 spans the trailing edge and the trailing-edge nodes moved by U wakeFac
// dt, and starts from the doublets of the previous newest row; in a steady run
// every older row then takes them too. With body vortex cores, isBox marks the
// wake panels with a corner inside another body's box. The node lines move in
// a parallel loop whose results do not depend on the thread count. Wake panel
// geometry is left stale.
void CONVWAKE4(int it);  // current step number, 1..nSteps

// The same without the steady mode (not called by the time step).
void CONVWAKE3(int it);

// Bytes that a step's convection keeps from step to step for each wake panel
// of its sums (the real and the image wakes): the panel's source record, its
// far-field copy and ring, its share of the cluster tree, and the wake node
// that comes with it (its old and new positions, velocity, box flag and place
// among the target groups). For the memory check.
double convection_bytes_per_wake_panel();

}  // namespace tarvik

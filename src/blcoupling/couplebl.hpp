// Coupling of the potential flow with the external boundary-layer solver.
#pragma once

namespace tarvik {

// Couples every body 1..nBodies with the boundary-layer solver: writes its
// velocity file, writes the decks of both halves of the section, runs the
// solver on each half (one after the other, waiting for each), reads the
// transpiration velocities and shear stresses back onto the panels, and,
// while blStagRetry holds, retries with the first computed point of every
// failed half moved one point further from the stagnation point, at most
// blMaxRetry - 1 times. Called by the time step when the coupling is due.
void COUPLEBL();

}  // namespace tarvik

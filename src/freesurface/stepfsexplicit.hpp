// Explicit (forward Euler) step of the non-linear free-surface conditions
// from the previous step's elevation and potential. Not used by the solver.
#pragma once

namespace tarvik {

// etaFS := etaOld1 - dt (ux dEta/dx + uy dEta/dy + sigmaOld1) and
// mu := muOld1 - dt (vInf.g + |g|^2/2 + 9.81 etaOld1), g = (dPhi/dx, dPhi/dy,
// -sigmaOld1), on every free-surface panel: first-order differences upwind of
// the panel's total velocity (ux, uy), forward for a zero component, over a
// layer of ghost cells whose elevation and potential are zero and whose
// centres continue the grid by one spacing. The grid needs at least two
// panels along x and along y.
void UPDATEFSNL6();

}  // namespace tarvik

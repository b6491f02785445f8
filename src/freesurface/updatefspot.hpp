// Free-surface potential and elevation of the folded linearised model.
#pragma once

namespace tarvik {

// After a solve of the folded model (isFS 5), from the solved normal
// derivatives sigma of the free-surface panels and the potentials of the two
// previous steps: phi = fs5Inv (9.81 sigma + (2/dt) fsDx phi1 - phi2/dt^2)
// into mu, and eta = -(fsDx phi - phi1/dt)/9.81 into etaFS. A steady run drops
// the history terms. Reads only sigma and the histories: repeating it gives
// the same result.
void UPDATEFSPOT();

}  // namespace tarvik

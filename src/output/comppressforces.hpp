// Pressure coefficients, pressures, forces and moments of one time step.
#pragma once

namespace tarvik {

// For bodies 1..nBodies, the free-surface element (isFS 1..5) and the image
// bodies (isDB 1): Panel.Cp by the unsteady Bernoulli equation referred to
// vRef (time term (3 mu - 4 muOld1 + muOld2) / dt, left out when steady),
// Panel.presDyn and Panel.pres (hydrostatics from z = 0 with a free surface or
// image bodies, of opposite sign on the images), and row it of Body.F, FPres,
// FVisc, F2D, M, MPres and MVisc; moments about refPoint. Needs Panel.vTotal of
// this step and the seven histories allocated with at least it rows.
void COMPPRESSFORCES(int it);

}  // namespace tarvik

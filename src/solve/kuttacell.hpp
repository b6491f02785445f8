// Pressure Kutta condition at the centres of the two trailing-edge panels of
// every strip (Kutta type 1), from their own surface velocities.
#pragma once

namespace tarvik {

// Fills kuttaMat, kuttaRHS and, for isFS 2 or 3, kuttaRHSDB of bodies(iBody):
// row j linearises |uF + grad mu(F)|^2 + 2 dmu(F)/dt - 19.62 zF =
// |uL + grad mu(L)|^2 + 2 dmu(L)/dt - 19.62 zL, with the gradient stencils of
// COMPGRADCOEFF and a backward time difference whose coefficients are left out
// at step 1 (the history term stays). The hydrostatic term enters only under
// a free surface, with the opposite sign in kuttaRHSDB. Coefficients are
// added, so a panel named by both trailing-edge panels, or the two panels
// naming each other, keep every contribution. Nw is not read.
void COMPKUTTACELL(int iBody,  // index of the lifting body in bodies
                   int Nw,     // number of Kutta unknowns
                   int it);    // step number

}  // namespace tarvik

// Pressure Kutta condition extrapolated to the trailing edge (Kutta type 0):
// one linear row per trailing-edge strip of a lifting body on the doublets of
// its own panels, stating equal pressure on the two sides at the edge.
#pragma once

namespace tarvik {

// Fills kuttaMat, kuttaRHS and, for isFS 2 or 3, kuttaRHSDB of bodies(iBody).
// Row j: the chordwise gradient and the doublet of each side, extrapolated
// from the three centres nearest the edge, with |u + grad mu|^2 linearised
// about the known velocity u = sigma n + vOnset and a first-order backward
// time difference (left out when isSteady). The spanwise and quadratic parts
// come from COMPKUTTAJUMP during the iterations. Nw and it are not read.
// Needs strips of at least three panels (refused at set-up otherwise); the
// contributions of the two sides are added, so strips of three to five panels,
// whose side stencils share panels, keep both.
void COMPKUTTAEXT(int iBody,  // index of the lifting body in bodies
                  int Nw,     // number of Kutta unknowns
                  int it);    // step number

// Alternative form, not called by the time step: the same rows, but the step
// number replaces isSteady: at step 1 the unsteady coefficients and the last
// side's unsteady constant parts are left out, the first side's are kept.
void COMPKUTTAEXT2(int iBody, int Nw, int it);

}  // namespace tarvik

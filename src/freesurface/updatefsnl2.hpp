// Alternative updates of the non-linear free surface: the kinematic and the
// dynamic condition as two implicit systems, first order in time, solved one
// after the other for the new elevation and then the new potential. Not used
// by the solver.
#pragma once

#include "run/array.hpp"
#include "run/bandmat.hpp"

namespace tarvik {

// Operator 1/dt + Ux d/dx + Uy d/dy, second-order upwind on the local
// spacings (values beyond the edge zero), built and inverted into dynInv and
// kinInv at iteration 1 (or while they do not have the grid's order); the
// right-hand sides keep the terms in the elevation times the derivatives of
// the source and velocities, central and second-order upwind on the uniform
// spacing. The surface velocities are refreshed at iteration 1 only.
void UPDATEFSNL2(int iterNL, int nfs, BandLU& dynInv, BandLU& kinInv);

// Operators rebuilt and inverted at every call from the total surface
// velocity, third-order upwind on the uniform spacing with clamped edges; the
// kinematic one advected by (Ut + eta dw/dx, Vt + eta dw/dy) with the
// horizontal second differences of the potential on its diagonal.
void UPDATEFSNL3();

// The operator of UPDATEFSNL2, inverted into dynInv and kinInv at iteration 1,
// with both systems solved by LU factorisation; the dynamic right-hand side
// carries the elevation times the free-stream and the cross derivatives of the
// perturbation velocity.
void UPDATEFSNL4(int iterNL, int nfs, BandLU& dynInv, BandLU& kinInv);

// First-order upwind operators on the local spacings rebuilt and factored at
// every call: the kinematic one advected by the total surface velocity, the
// dynamic one by the free stream on the side of the total velocity.
void UPDATEFSNL5();

}  // namespace tarvik

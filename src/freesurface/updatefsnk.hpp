// Time update of the free surface linearised about the uniform stream
// (Neumann-Kelvin): kinematic condition for the elevation, then dynamic
// condition for the potential, both implicit in time.
#pragma once

#include "run/array.hpp"
#include "run/bandmat.hpp"

namespace tarvik {

// Advances etaFS and then mu of every free-surface panel:
//   d(eta)/dt + U d(eta)/dx + V d(eta)/dy + 2 nu eta = -sigma + (nu^2/g) phi
//   d(phi)/dt + U d(phi)/dx + V d(phi)/dy = -g eta      (with the new eta)
// with backward time differences of order timeOrder and upwind differences of
// order upwindOrder, nu the damping coefficient of the absorbing layers. The
// band operators fsKinMat and fsDynMat are built and factored into fsKinInv
// and fsDynInv at iteration 1 of step fsStartStep and whenever vInf differs from
// the stream they were built from (sys.fsOperStream: every step of a velocity
// ramp and the step at which it ends); other calls reuse the factors. Beyond
// the grid edge the kinematic stencil drops its weights; the dynamic one
// (upwind order 2, 3) takes the edge cell's value.
void UPDATEFSNK(int it,    // time step
                int iter,  // non-linear iteration within the step, 1 first
                int nfs);  // free-surface panels

// First-order-in-time variants without damping, operators built at step 1
// into work matrices and factored into the caller's dynInv and kinInv, reused
// at later steps: NK2 second-order upwind on local spacings, NK3 third-order
// upwind on the uniform spacing (kinematic weights dropped, dynamic clamped at
// the edges), NK4 first-order upwind on local spacings. Not used by the solver.
void UPDATEFSNK2(int it, int nfs, BandLU& dynInv, BandLU& kinInv);
void UPDATEFSNK3(int it, int nfs, BandLU& dynInv, BandLU& kinInv);
void UPDATEFSNK4(int it, int nfs, BandLU& dynInv, BandLU& kinInv);

}  // namespace tarvik

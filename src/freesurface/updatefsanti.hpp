// Time update of the free surface linearised about the antisymmetric
// double-body flow (isFS 3): elevation from the kinematic and potential from
// the dynamic condition, one implicit step advected by the free stream plus
// the double-body velocity at each free-surface panel.
#pragma once

#include "run/array.hpp"
#include "run/bandmat.hpp"

namespace tarvik {

// Sets etaFS, then mu, of every free-surface panel from
//   A eta = etaOld1/dt - sigma,
//   A mu = |v|^2/2 - ((w - wOld)/dt + 9.81) eta + muOld1/dt + qx Dx + qy Dy,
// A = 1/dt + third-order upwind advection by U = vInf + vPertDB on the
// uniform spacings of the first panels, w the vertical base flow, q = -eta U
// and D the third-order upwind slopes of w on the side of q. On iteration k =
// 1 A is built and inverted into both dynInv and kinInv, which the later
// iterations of the step reuse.
void UPDATEFSANTI(int k,            // non-linear iteration of the step, 1 first
                  int nfs,          // free-surface panels
                  BandLU& dynInv,   // (nfs, nfs) factors of the dynamic operator
                  BandLU& kinInv);  // (nfs, nfs) factors of the kinematic operator

// First-order form on the local spacings; the dynamic right-hand side is
// |v|^2/2 - 9.81 eta + muOld1/dt + w sigma.
void UPDATEFSANTI2(int k, int nfs, BandLU& dynInv, BandLU& kinInv);

// First-order form whose kinematic operator advects with U + eta0 dw/dx (eta0
// the elevation on entry to iteration 1); the dynamic right-hand side is
// (-9.81 - ((w - wOld)/dt + dwAdd)) eta + |v|^2/2 + muOld1/dt + w sigma.
void UPDATEFSANTI3(int k, int nfs, BandLU& dynInv, BandLU& kinInv,
                   const DArray& dwAdd);  // (nfs) added to the rate of w

// Second-order form on the local spacings; the dynamic right-hand side is
// |v|^2/2 - 9.81 eta + muOld1/dt - w sigma.
void UPDATEFSANTI4(int k, int nfs, BandLU& dynInv, BandLU& kinInv);

}  // namespace tarvik

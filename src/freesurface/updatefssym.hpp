// Time update of the free surface linearised about the symmetric double-body
// flow (isFS 2): elevation from the kinematic and potential from the dynamic
// condition, one implicit step advected by the free stream plus the
// double-body velocity at each free-surface panel.
#pragma once

#include "run/array.hpp"
#include "run/bandmat.hpp"

namespace tarvik {

// Sets etaFS, then mu, of every free-surface panel from
//   eta/dt + a.grad eta + d eta = etaOld1/dt - sigma - d etaDB,
//   mu/dt + a.grad mu = muOld1/dt - 9.81 eta + |vDB|^2/2,
// a = vInf + vPertDB, d the divergence and etaDB the elevation of the base
// flow, second-order upwind differences on the local spacings (first order
// next to the edges). On iteration 1 both operators are built and inverted
// into dynInv and kinInv, which the later iterations of the step reuse.
void UPDATEFSSYM(int iter,         // non-linear iteration of the step, 1 first
                 int nfs,          // free-surface panels
                 BandLU& dynInv,   // (nfs, nfs) factors of the dynamic operator
                 BandLU& kinInv);  // (nfs, nfs) factors of the kinematic operator

// First-order form of UPDATEFSSYM without the base-flow elevation term in the
// kinematic right-hand side.
void UPDATEFSSYM2(int iter, int nfs, BandLU& dynInv, BandLU& kinInv);

// First-order form of UPDATEFSSYM whose base-flow elevation carries the rate
// of the panels' double-body potential.
void UPDATEFSSYM3(int iter, int nfs, BandLU& dynInv, BandLU& kinInv);

}  // namespace tarvik

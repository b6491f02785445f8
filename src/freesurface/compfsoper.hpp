// Operators of the folded linearised free-surface model, built at set-up and
// again when a body has turned (dynamic positioning).
#pragma once

#include "run/state.hpp"

namespace tarvik {

// Fills fsDx (nfs, nfs, banded), the advection operator vInf . grad by
// four-point upwind differences (5/3, -5/2, 1, -1/6; cells beyond the edge of
// the grid replaced by the edge cell) plus 1/dt on the diagonal unless the
// run is steady; fs5Inv := the band LU factors of fsDx fsDx, standing for its
// inverse; and fs5Mat (N, nfs) := G (fsDx fsDx)^-1 with G minus the
// free-surface columns of influMu of every surface in the row order of the
// system. Nothing else of this model reads those columns, so fs5Mat takes
// their place, row by row (fs5_coupling): they must hold G again, as every
// computation of the influence matrices leaves them, before the next call.
// A singular square stops the run in INVERTBAND.
void COMPFSOPER(int N, int nfs, int Nb);

// Entry (r, k) of fs5Mat for the row r of the system that is panel `panel`
// of the surface surf: free-surface column k of the surface's influMu (Nb
// body panels before it).
double& fs5_coupling(Body& surf, int Nb, int panel, int k);

// COMPFSOPER with the third-order weights 11/6, -3, 3/2, -1/3. Not used by
// the solver.
void COMPFSOPER2(int N, int nfs, int Nb);

}  // namespace tarvik

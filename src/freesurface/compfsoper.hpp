// Operators of the folded linearised free-surface model, built at set-up and
// again when a body has turned (dynamic positioning).
#pragma once

namespace tarvik {

// Fills fsDx (nfs, nfs, banded), the advection operator vInf . grad by
// four-point upwind differences (5/3, -5/2, 1, -1/6; cells beyond the edge of
// the grid replaced by the edge cell) plus 1/dt on the diagonal unless the
// run is steady; fs5Inv := the band LU factors of fsDx fsDx, standing for its
// inverse; and fs5Mat (N, nfs) := G (fsDx fsDx)^-1 with G minus the
// free-surface columns of influMu of every surface in the row order of the
// system, created when it lacks its extents. A singular square stops the run
// in INVERTBAND.
void COMPFSOPER(int N, int nfs, int Nb);

// COMPFSOPER with the third-order weights 11/6, -3, 3/2, -1/3. Not used by
// the solver.
void COMPFSOPER2(int N, int nfs, int Nb);

}  // namespace tarvik

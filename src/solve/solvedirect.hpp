// Doublet strengths of a case in which no body lifts, by one product with the
// stored inverse of the global matrix.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// x := globMatInv rhs; Panel.mu of the body panels := x(1..Nb) in the order of
// the unknowns; for isFS 1, 4 and 5, Panel.sigma of the free-surface panels :=
// x(Nb+1..N). Image bodies (isDB 1) receive the mirrored doublets, negated for
// the antisymmetric problem. rhs is not changed. Nb and globMat are not read.
void SOLVEDIRECT(int N, int Nb, const DArray& globMatInv, const DArray& rhs, const DArray& globMat);

}  // namespace tarvik

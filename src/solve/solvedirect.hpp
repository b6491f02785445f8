// Doublet strengths of a case in which no body lifts, by one solve with the
// stored LU factors of the global matrix.
#pragma once

#include "run/array.hpp"
#include "solve/factorlu.hpp"

namespace tarvik {

// x := A^-1 rhs from the factors of A; Panel.mu of the body panels := x(1..Nb) in the order of
// the unknowns; for isFS 1, 4 and 5, Panel.sigma of the free-surface panels :=
// x(Nb+1..N). Image bodies (isDB 1) receive the mirrored doublets, negated for
// the antisymmetric problem. rhs is not changed. Nb is not read.
void SOLVEDIRECT(int N, int Nb, LUFactors& globMatLU, const DArray& rhs);

}  // namespace tarvik

// Diagnostic of the trailing-edge flow of a lifting body: the doublet strength
// and the surface velocity extrapolated to the trailing edge from each of its
// two sides, with every intermediate value written to text files.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// For body k (at least 3 panels per strip and 3 strips) writes "vit_jk1.dat"
// and "vit_jk2.dat" (trailing-edge point and velocity of side 1, the strip's
// first panel, and side 2, its last panel) and per strip j
// "extrapolation_i_" + j in 4 columns + "_jk1.dat" / "_jk2.dat" (the three
// panels of the stencil and the extrapolated values), all in the current
// folder of the process. out(j) receives |V2|^2 - |V1|^2 of strip j plus the
// spanwise-derivative terms 2 (Vb . e2*) dmu/ds of both sides. Nothing else
// is called; the time loop does not call it.
void WRITEEXTRAP(int k,         // body index in sys.bodies
                 int n,         // number of strips (nSpan of body k)
                 DArray& out);  // (n) per-strip result

}  // namespace tarvik

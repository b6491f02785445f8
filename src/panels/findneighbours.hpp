// Neighbour search of one panel set by corner coincidence: the panel across
// each edge, with collapsed edges and sharp folds of the surface marked.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Sets neighbours(k) of panels 1..n: the index of the panel across edge k
// (corner k to corner k mod 4 + 1), 0 for a free edge, -1 for an edge whose
// corners are at most 1e-6 apart, -2 for an edge across which the unit
// normals make 70 degrees or more. Two corners coincide at a distance strictly
// below 1e-6; the first candidate in index order that has corners at both
// ends of an edge wins it, and the pairing is written on both sides when each
// end matches exactly one corner. Reads corners and normal; n <= 0 does
// nothing. iSurf, the surface's index, is not used. The same entries are kept
// in meshNeighbours, which later stencil rewrites leave alone.
void FINDNEIGHBOURS(int n,                 // number of panels
                    Array<Panel>& panels,  // panel array, 1-based
                    int iSurf = 0);        // surface index (unused)

}  // namespace tarvik

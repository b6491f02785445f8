// Geometry of flat quadrilateral panels from their four corners: unit normal,
// area centroid (the collocation point), area, far-field radius, warp, edge
// vectors, edge midpoints and perimeter.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Computes normal, centre, area, radius, warp, edge, edgeMid, edgeMidRel and
// perimeter of panels 1..n from their corners, in index order; n <= 0 does
// nothing and no other field is touched. The normal is (c3 - c1) x (c4 - c2)
// normalised: it points to the side from which corners 1..4 run
// counter-clockwise. A degenerate panel (diagonals parallel or a diagonal of
// zero length) gets area 0, normal (0,0,0), warp 0 and its mean corner as
// centre, so that everything derived from it stays finite.
void COMPPANELPROP(int n,                  // number of panels to process
                   Array<Panel>& panels);  // panel array, 1-based

}  // namespace tarvik

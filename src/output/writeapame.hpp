// Geometry export for the APAME panel code: the final panels of every body and
// of its wake as a block of nodes and a block of panels.
#pragma once

namespace tarvik {

// Writes "geometry_body_" + body number (4 digits) + "_apame.dat" in the
// working folder for every body 1..nBodies (image bodies, copies and the free
// surface are not exported), each file created anew. Every body and wake
// panel has its own four nodes. nLift is not used.
void WRITEAPAME(int nLift);

}  // namespace tarvik

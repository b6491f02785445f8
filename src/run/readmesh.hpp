// Body meshes: reading a body's mesh file, placing it in the flow (rotations
// about x, y, z through the centre of rotation, then the translation), and the
// data derived from the placed mesh (trailing-edge strips, box, length).
#pragma once

#include <string>

#include "run/records.hpp"

namespace tarvik {

// Name line of the last mesh read (80 characters), kept for the mesh readers.
extern std::string meshName;

// Reads the mesh file workDir + meshFile of body ib (1..nBodies), fills its
// counts and corners, places it, and derives teFirst, teLast, teMid, sTE,
// sTEMid, lengthRef and (coreRadius != 0) box. Every fault of the file is an
// error stop with a message naming the fault.
void READMESH(int ib);

// Turns every corner of body ib about x, then y, then z through rotationCenter
// by rotation (degrees), then adds translation.
void PLACEMESH(int ib);

// The same reader for a file without keyword lines, node and panel lists ended
// by a record numbered 0, opened as meshFile alone. Not called by the program.
void READPROPELLER(int ib);

// Trailing-edge data of a body whose corners are in place: teFirst(j) and
// teLast(j) the first and last panel of strip j, teMid(j) the midpoint of
// corners 1, 2 of panel teFirst(j), sTE the arc length along the trailing-edge
// segments at the strip boundaries normalised by their total length L, sTEMid
// that of teMid. Returns L (0 gives non-finite sTE and sTEMid).
double build_trailing_edge(Body& b);

// The data of a body taken from the bounding box of its corners: lengthRef,
// the extent along the unit direction of stream, and, when coreRadius != 0,
// box, the bounding box widened by 6 coreRadius on every side.
void derive_extent(Body& b, const Vec3& stream);

}  // namespace tarvik

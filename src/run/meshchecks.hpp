// The conventions of the body meshes that a run relies on and that the mesh
// file cannot show by itself: outward normals, and the strips of a lifting
// body numbered from the trailing edge.
#pragma once

namespace tarvik {

// Stops the run, naming the body, its mesh file and what to change, when the
// panel normals of a body point into it (the enclosed volume of the panels,
// sum of area (centre - c) . normal / 3 about their centroid c, is negative
// where the body has one) or when strips of a lifting body do not start at
// its trailing edge (the trailing-edge point of a strip, edge 1 of its first
// panel, lies upstream of the strip's centroid in the free stream). Needs the
// panel geometry of bodies 1..nBodies.
void check_mesh_conventions();

}  // namespace tarvik

// Beam-model export: the final surface loads of every body for a structural
// model, as a structured grid of mesh nodes and quadrilaterals of them.
#pragma once

namespace tarvik {

// Writes, for every body 1..nBodies, "nodes_body_" + number + "_4beam.dat"
// (node number, x, y, z per mesh node, strip boundary after strip boundary)
// and "press_body_" + number + "_4beam.dat" (panel number, its four node
// numbers, pres and the viscous shear stress tauViscX, Y, Z), both created
// anew in the working folder. The mesh is taken as structured.
void WRITEBEAM();

}  // namespace tarvik

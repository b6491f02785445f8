// Surface velocities after a solution: the perturbation velocity of a panel is
// the surface gradient of the doublet strength plus the source strength along
// the normal; the total velocity adds the onset velocity.
#pragma once

namespace tarvik {

// vPert = grad mu + sigma normal and vTotal = vOnset + vPert on every panel of
// all surfaces (bodies, the free surface with isFS 1 to 5, the image bodies
// with isDB 1). On free-surface panels mu is the potential and sigma its
// normal derivative.
void COMPSURFVEL();

// vPertDB = grad muDB + sigma normal and vTotalDB = vOnset + vPertDB on the
// panels of bodies 1..nBodies and of their double-body copies, each copy's
// gradient formed within the copy.
void COMPSURFVELDB();

}  // namespace tarvik

// Layout of the body array: bodies 1..nBodies, the free-surface grid at
// nBodies + 1 when there is a free surface, then the image bodies.
#pragma once

namespace tarvik {

// Allocates sys.bodies from cfg.nBodies, cfg.isDB and cfg.isFS: nBodies
// elements (twice as many with image bodies), one more with a free surface,
// none when the count is below 1. Every element is the default record; bodies
// 1..nBodies are lifting, with zero translation, rotation and centre.
void size_body_arrays();

}  // namespace tarvik

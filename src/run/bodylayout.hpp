// Layout of the module array `bodies`: the real bodies 1..nBodies, the
// free-surface grid at nBodies + 1 when there is one, then the image bodies
// when isDB is 1.
#pragma once

namespace tarvik {

struct BodyLayout {
  int nElements = 0;   // nBodies (1 + isDB), plus 1 with a free surface; never below 0
  int firstImage = 0;  // first image body; nBodies + 2 (outside the array) when isDB is 0
  int lastImage = 0;   // last image body; nBodies + 2 when isDB is 0
};

// The layout for nBodies bodies, image bodies when isDB is 1, and a free
// surface when isFS is not 0. The image of body j is firstImage + j - 1.
BodyLayout body_layout(int nBodies, int isDB, int isFS);

// Creates sys.bodies from cfg.nBodies, cfg.isDB and cfg.isFS, every element
// the default record, bodies 1..nBodies lifting with zero translation,
// rotation and centre; state.firstImage and state.lastImage get their start
// value nBodies + 2. Called once the pass that sizes the case is read.
void size_body_arrays();

// Sets state.firstImage and state.lastImage to the image-body range of the
// layout, once the image bodies are built (both stay nBodies + 2 when isDB is 0).
void set_image_range();

}  // namespace tarvik

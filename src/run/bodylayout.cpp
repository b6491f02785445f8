// Sizes and image-body index range of the array of surfaces `bodies`.
#include "run/bodylayout.hpp"

#include "run/state.hpp"

namespace tarvik {

BodyLayout body_layout(int nBodies, int isDB, int isFS) {
  BodyLayout l;
  const int withFS = isFS != 0 ? 1 : 0;
  l.nElements = nBodies * (isDB == 1 ? 2 : 1) + withFS;
  if (l.nElements < 0) l.nElements = 0;
  if (isDB == 1) {
    l.firstImage = nBodies + 1 + withFS;
    l.lastImage = 2 * nBodies + withFS;
  } else {
    l.firstImage = l.lastImage = nBodies + 2;  // no image body: every loop over images tests isDB first
  }
  return l;
}

void size_body_arrays() {
  const BodyLayout l = body_layout(cfg.nBodies, cfg.isDB, cfg.isFS);
  sys.bodies.allocate(l.nElements);
  for (int j = 1; j <= cfg.nBodies && j <= l.nElements; ++j) sys.bodies(j).isLifting = 1;
  state.firstImage = state.lastImage = cfg.nBodies + 2;
}

void set_image_range() {
  const BodyLayout l = body_layout(cfg.nBodies, cfg.isDB, cfg.isFS);
  state.firstImage = l.firstImage;
  state.lastImage = l.lastImage;
}

}  // namespace tarvik

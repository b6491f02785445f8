// The surfaces that carry singularities in the velocity sums: the bodies, the
// free surface when one is modelled and the image bodies when the mirror
// images are on.
#pragma once

#include "run/state.hpp"

namespace tarvik {

// Number of leading elements of sys.bodies that are surfaces: nBodies, plus 1
// with a free surface (isFS 1 to 5), plus nBodies with image bodies (isDB 1).
inline int all_surfaces_count() {
  int n = cfg.nBodies;
  if (cfg.isFS >= 1 && cfg.isFS <= 5) n += 1;
  if (cfg.isDB == 1) n += cfg.nBodies;
  return n;
}

}  // namespace tarvik

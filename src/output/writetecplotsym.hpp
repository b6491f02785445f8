// Tecplot result files of the image bodies (mirrored about the free-surface
// plane) and of the double-body free-surface output grid.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Writes, for every image body firstImage..lastImage, its surface zone and
// (nLift >= 1, once it has a wake row) its wake zone, then the zone of grid
// when isDBFS = 1; the step rules are those of WRITETECPLOT. File numbers
// count the images from 1; titles and strand ids carry the index in bodies.
void WRITETECPLOTSYM(int it, int nLift, const Body& grid);

}  // namespace tarvik

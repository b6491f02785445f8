// ParaView time series of the image bodies, their wakes and the double-body
// free-surface output grid.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// The image-body twin of WRITEPARAVIEW: per image body firstImage..lastImage
// a surface series and a wake series numbered from 1 among the images, and,
// when isDBFS = 1, the series of grid (elevation and velocity); the same step
// rules and the same stops as WRITEPARAVIEW.
void WRITEPARAVIEWSYM(int it, int nLift, const Body& grid);

}  // namespace tarvik

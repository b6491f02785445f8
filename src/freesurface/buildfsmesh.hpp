// The flat free-surface panel grids: the free-surface grid on which the
// free-surface conditions are solved, and the output grid on which the
// image-body model shows its free-surface elevation.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Panel count nx * ny of a grid, counted in 64 bits: a grid whose panels or
// nodes (nx+1)(ny+1) would pass the largest 32-bit integer, which numbers
// them, stops the run with a message.
int fs_grid_panels(const int counts[2]);

// Builds the free-surface grid into bodies(nBodies + 1): nx x ny flat panels
// at z = z0 over the box bounds (xmin, xmax, ymin, ymax); panel i*ny + j + 1
// is column i (x increasing from xmin) and row j (y increasing from ymin),
// corners (x_i, y_j), (x_i, y_j+1), (x_i+1, y_j+1), (x_i+1, y_j), so that the
// normals point down (0, 0, -1). Shared corners are bit-identical and the
// last grid lines lie exactly on xmax and ymax. Every other panel field is
// zero. Distribution 1 (variable panel sizes) stops the run; any other
// distribution but 0 builds nothing.
void BUILDFSMESH(const double bounds[4],  // xmin, xmax, ymin, ymax, m
                 const int counts[2],     // nx, ny
                 double z0,               // level of the grid, m
                 int distrib);            // 0 uniform panels

// The same grid into the caller's record, with the columns starting at xmax
// and running towards xmin (the last column ends exactly on xmin).
void BUILDFSMESHDB(const double bounds[4], const int counts[2], double z0, int distrib, Body& grid);

// BUILDFSMESHDB into bodies(nBodies + 1). Not used by the solver.
void BUILDFSMESH2(const double bounds[4], const int counts[2], double z0, int distrib);

}  // namespace tarvik

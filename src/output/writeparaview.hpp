// ParaView result series of the bodies, their wakes and the free surface:
// ".pvd" collections in the working folder listing, step by step, the ".vts"
// pieces stored in "paraview_time_series".
#pragma once

#include <string>
#include <vector>

#include "output/resultnodes.hpp"

namespace tarvik {

// Folder of the pieces in the working folder, emptied by every run at start.
inline constexpr char kSeriesFolder[] = "paraview_time_series";

// The beginning of every collection the writer makes (its first line starts so).
inline constexpr char kCollectionStart[] = "<VTKFile type=\"Collection\"";

// Writes the pieces of step it and its collection entries: it = 0 starts the
// series, it = nSteps writes the "_last_" pieces, any other step adds one
// entry; every collection is a closed XML document after each call. A wake
// receives a piece only when nLift >= 1 and the body has shed a wake row. A
// file that cannot be written, or a value that a piece cannot hold, is an
// error stop.
void WRITEPARAVIEW(int it, int nLift);

// One time series: the collection stem + "_Tarvik.pvd" in the working folder,
// its entries named name, its pieces stem + "_Tarvik_" + step + ".vts" in
// "paraview_time_series" and stem + "_last_Tarvik.vts" in the working folder.
struct Series {
  std::string stem;
  std::string name;
};

// The piece file of series s at this step (full path).
std::string piece_path(const Series& s, ResultStep step, int it, const std::string& suffix = "");

// The series of one body or image body: its surface and wake series; twoD
// also creates the empty midspan file of each call.
struct SurfaceSeries {
  Series surface;
  Series wake;
  bool twoD = false;
};

// Pieces and collection steps of one surface and its wake at this step. The
// wake gets a piece and an entry only when nLift >= 1 and b has a wake row.
// Each collection is whole after every call (its closing lines included) and
// lists only pieces already written.
void write_surface_series(const Body& b, const SurfaceSeries& s, ResultStep step, int it, int nLift,
                          const std::string& time);

// Checks and writes the piece of a panel grid, then its collection step.
void write_grid_series(const Series& s, const ResultGrid& grid, const std::vector<CellArray>& cells,
                       ResultStep step, int it, const std::string& time);

}  // namespace tarvik

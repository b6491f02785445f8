// ParaView structured-grid pieces (".vts", VTK XML, ASCII): one surface at one
// moment, a grid of panel corners with one cell per panel and a few cell
// arrays.
#pragma once

#include <string>
#include <vector>

#include "output/resultnodes.hpp"
#include "run/textfile.hpp"

namespace tarvik {

// Writes the lines of one piece into the open file f; time is the
// 15-character simTime of the call. A grid without nodes gives a piece
// without points and cells (with arrays of no values), which VTK reads.
void write_vts_piece(TextFile& f, const ResultGrid& g, const std::vector<CellArray>& arrays,
                     const std::string& time);

// VTK's reader refuses a piece holding a value that is not a finite number
// or that a Float32 array cannot hold: such a value is an error stop naming
// the piece, the array and the cell, before anything of the piece is written.
void check_piece_values(const std::string& piece, const ResultGrid& g, const std::vector<CellArray>& arrays);

}  // namespace tarvik

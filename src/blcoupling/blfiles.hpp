// Names of the files exchanged with the external boundary-layer solver: all
// lie in its folder "Vyrn" under the boundary-layer folder, and carry the body
// number in four digits (velVyrn_0001.dat, part1_body_0001.ec, ...).
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// blDir + "Vyrn" + pathSep: the folder in which the solver runs.
std::string bl_solver_dir();

// prefix + body number in four digits (leading zeros) + suffix, no folder.
std::string bl_file_name(const std::string& prefix, int body, const std::string& suffix);

// The lines of a solver template, each cut to 200 characters and without its
// trailing blanks (a carriage return before the new line is dropped). Stops
// the run with a message naming the file when it cannot be opened.
std::vector<std::string> bl_read_template(const std::string& path);

}  // namespace tarvik

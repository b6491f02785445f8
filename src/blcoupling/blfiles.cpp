// File names and template lines of the boundary-layer solver exchange.
#include "blcoupling/blfiles.hpp"

#include <fstream>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

// The folder name is joined to blDir as is, so blDir must bring its own trailing separator.
std::string bl_solver_dir() { return paths.blDir + "Vyrn" + paths.pathSep; }

// Gives the bare name: callers prepend the folder to open a file, while deck lines hold the name
// alone.
std::string bl_file_name(const std::string& prefix, int body, const std::string& suffix) {
  return prefix + ff::I4z(body) + suffix;
}

std::vector<std::string> bl_read_template(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path, std::ios::binary);
  if (!f) stop_run("Error ! Cannot open the boundary layer template " + path + " for reading.");
  std::string line;
  while (f && std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cut before the blanks are trimmed, so blanks left at the cut go too.
    if (line.size() > 200) line.resize(200);
    const auto last = line.find_last_not_of(' ');
    line.resize(last == std::string::npos ? 0 : last + 1);
    // Blank lines are kept as empty ones, since callers replace lines by their number.
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tarvik

// Small bodies for the export tests: a flat plate of 2 strips by 3 panels with
// panel properties and, when asked, 2 rows of wake panels behind its edge at
// x = chord, in sys.bodies(1); the working folder a scratch folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "panels/comppanelprop.hpp"
#include "run/state.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik::test {

// Body k of sys.bodies: a plate of nSpan strips by nChord panels, span 2 and
// chord 3 moved by shift; nRows wake rows of panels 0.5 long shed from x = 3.
inline void make_plate_body(int k, int nSpan, int nChord, int nRows, const Vec3& shift = Vec3()) {
  Body& b = sys.bodies(k);
  fill_body(b, flat_plate_mesh(2.0, 3.0, nSpan, nChord));
  for (int i = 1; i <= b.nPanels; ++i)
    for (int c = 1; c <= 4; ++c) b.panels(i).corner(c) += shift;
  COMPPANELPROP(b.nPanels, b.panels);
  b.nWakeRows = nRows;
  b.nWakePanels = nRows * nSpan;
  b.wakePanels.allocate(std::max(1, b.nWakePanels));
  for (int r = 1; r <= nRows; ++r)
    for (int j = 1; j <= nSpan; ++j) {
      Panel& w = b.wakePanels((r - 1) * nSpan + j);
      const double x0 = 3.0 + 0.5 * (r - 1), y0 = -1.0 + 2.0 * (j - 1) / nSpan, dy = 2.0 / nSpan;
      w.corner(1) = shift + Vec3(x0, y0, 0.01 * r);
      w.corner(2) = shift + Vec3(x0, y0 + dy, 0.01 * r);
      w.corner(3) = shift + Vec3(x0 + 0.5, y0 + dy, 0.01 * r);
      w.corner(4) = shift + Vec3(x0 + 0.5, y0, 0.01 * r);
    }
  if (nRows > 0) b.isLifting = 1;
}

// Lines of a text file, without their line ends.
inline std::vector<std::string> file_lines(const std::filesystem::path& p) {
  std::istringstream in(read_file(p));
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

// Whitespace-separated numbers of a line.
inline std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// A working folder for the case: a scratch folder, ending with '/'.
inline std::filesystem::path scratch_workdir() {
  const std::filesystem::path d = scratch_dir();
  paths.workDir = d.string() + "/";
  return d;
}

}  // namespace tarvik::test

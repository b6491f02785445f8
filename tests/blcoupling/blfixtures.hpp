// Fixtures of the boundary-layer coupling tests: straight strip bodies along
// x with a velocity field given as a function of the panel centre, a solver
// folder in a scratch directory, and readers of the exchanged text files.
#pragma once

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "panels/geomfixtures.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik::test {

// Body 1 of nS strips on the chord stations xs (panel p of every strip spans
// xs[p-1]..xs[p], edge 1 upstream): centres on the strip's axis, arc length
// L(p) = centre x - xs[0]. v(x) gives vTotal at a centre's x.
inline void make_strip_body(int nS, const std::vector<double>& xs,
                            const std::function<Vec3(double, int)>& v) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  Body& b = sys.bodies(1);
  b.nChord = static_cast<int>(xs.size()) - 1;
  b.nSpan = nS;
  b.nPanels = b.nChord * nS;
  b.panels = sheet(xs, stations(nS));
  for (int j = 1; j <= nS; ++j)
    for (int p = 1; p <= b.nChord; ++p) {
      Panel& pan = b.panels((j - 1) * b.nChord + p);
      pan.vTotal = v(pan.centre.x(), j);
    }
}

// A scratch boundary-layer folder with its solver folder "Vyrn"; sets blDir.
inline std::filesystem::path make_solver_folder() {
  const auto dir = scratch_dir();
  std::filesystem::create_directories(dir / "Vyrn");
  paths.pathSep = '/';
  paths.blDir = dir.string() + "/";
  return dir / "Vyrn";
}

inline std::vector<std::string> file_lines(const std::filesystem::path& p) {
  std::vector<std::string> lines;
  std::istringstream s(read_file(p));
  std::string l;
  while (std::getline(s, l)) lines.push_back(l);
  return lines;
}

inline std::vector<double> numbers_of(const std::string& line) {
  std::istringstream s(line);
  std::vector<double> v;
  double x;
  while (s >> x) v.push_back(x);
  return v;
}

}  // namespace tarvik::test

// Small hand-built panel sets for the geometry tests: structured sheets on
// given grid lines, numbered like a body mesh (strip after strip), and
// single panels from their corners.
#pragma once

#include <vector>

#include "panels/comppanelprop.hpp"
#include "run/records.hpp"

namespace tarvik::test {

// nChord x nSpan sheet in the plane z = 0 on chord stations xs (nChord + 1)
// and span stations ys (nSpan + 1). Panel (j-1) nChord + i is panel i of
// strip j; corners 1, 2 lie on station i-1 (edge 1), corners 3, 4 on station i
// (edge 3), edge 2 at ys[j], edge 4 at ys[j-1]. Properties are computed.
inline Array<Panel> sheet(const std::vector<double>& xs, const std::vector<double>& ys) {
  const int nChord = static_cast<int>(xs.size()) - 1, nSpan = static_cast<int>(ys.size()) - 1;
  Array<Panel> panels(nChord * nSpan);
  for (int j = 1; j <= nSpan; ++j)
    for (int i = 1; i <= nChord; ++i) {
      Panel& p = panels((j - 1) * nChord + i);
      p.corner(1) = {xs[i - 1], ys[j - 1], 0};
      p.corner(2) = {xs[i - 1], ys[j], 0};
      p.corner(3) = {xs[i], ys[j], 0};
      p.corner(4) = {xs[i], ys[j - 1], 0};
    }
  COMPPANELPROP(nChord * nSpan, panels);
  return panels;
}

// Evenly spaced stations a, a + h, ..., n + 1 of them.
inline std::vector<double> stations(int n, double a = 0.0, double h = 1.0) {
  std::vector<double> s(n + 1);
  for (int i = 0; i <= n; ++i) s[i] = a + i * h;
  return s;
}

}  // namespace tarvik::test

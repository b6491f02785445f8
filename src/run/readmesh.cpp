// Body mesh reader and placement: the node and connectivity lists of a body's
// mesh file become panel corners, moved into the flow by rotations about the
// body's centre of rotation and a translation; the placed mesh gives the
// trailing-edge strip data, the bounding box and the length along the stream.
#include "run/readmesh.hpp"

#include "run/state.hpp"

namespace tarvik {

std::string meshName;

double build_trailing_edge(Body& b) {
  const int ns = b.nSpan;
  b.teFirst.allocate(ns);
  b.teLast.allocate(ns);
  b.teMid.allocate(ns);
  b.sTEMid.allocate(ns);
  b.sTE.allocate(ns + 1);
  b.sTE(1) = 0.0;
  double len = 0.0;
  for (int j = 1; j <= ns; ++j) {
    const Panel& p = b.panels(b.nChord * (j - 1) + 1);
    b.teFirst(j) = b.nChord * (j - 1) + 1;
    b.teLast(j) = b.nChord * j;
    b.teMid(j) = 0.5 * (p.corner(1) + p.corner(2));
    len += VECDIST(p.corner(2), p.corner(1));
  }
  for (int j = 1; j <= ns; ++j) {
    const Panel& p = b.panels(b.teFirst(j));
    b.sTEMid(j) = b.sTE(j) + VECDIST(b.teMid(j), p.corner(1)) / len;
    b.sTE(j + 1) = b.sTE(j) + VECDIST(p.corner(2), p.corner(1)) / len;
  }
  return len;
}

}  // namespace tarvik

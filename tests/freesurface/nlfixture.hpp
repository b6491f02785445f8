// Non-linear free-surface fixture: a free-surface grid ready for the surface
// velocities (neighbours and gradient weights), under the non-linear model.
#pragma once

#include "fsfixture.hpp"
#include "panels/compgradcoeff.hpp"
#include "panels/findneighbours.hpp"

namespace tarvik::test {

class NlTest : public FsTest {
 protected:
  // nx x ny grid over (xmin, xmax, ymin, ymax) at z = 0, isFS 4, the stream
  // (Ux, Uy, Uz) also the onset velocity of every panel.
  Body& make_nl_grid(int nx, int ny, double xmin, double xmax, double ymin, double ymax, Vec3 stream) {
    Body& g = make_grid(nx, ny, xmin, xmax, ymin, ymax);
    cfg.isFS = 4;
    cfg.vInf = stream;
    FINDNEIGHBOURS(g.nPanels, g.panels);
    COMPGRADCOEFF(cfg.nBodies + 1, g);
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vOnset = stream;
    return g;
  }

  // Panel p lies at least m panels from the edges x = xmin and y = ymin.
  bool inner(const Body& g, int p, int m) const {
    const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
    return i > m && j > m;
  }
};

}  // namespace tarvik::test

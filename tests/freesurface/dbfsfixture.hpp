// Fixture of the double-body free-surface tests: a free-surface grid built
// panel by panel (uniform or stretched along x) with a smooth base flow, the
// screen output of the inversions captured by the free-surface fixture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "fsfixture.hpp"
#include "run/state.hpp"

namespace tarvik::test {

class DbFsTest : public FsTest {
 protected:
  // An nx x ny grid at z = 0 as element 1 of bodies (no real body): column i
  // spans x(i)..x(i+1) with x(i) = hx i (1 + stretch i), rows of height hy.
  // Panel p = i ny + j + 1, corners in the order of the grid builder.
  Body& make_db_grid(int nx, int ny, double hx = 0.5, double hy = 0.4, double stretch = 0.0) {
    cfg.nBodies = 0;
    cfg.isFS = 2;
    cfg.dt = 0.1;
    sys.bodies.allocate(1);
    Body& g = sys.bodies(1);
    g.nx = nx;
    g.ny = ny;
    g.nPanels = nx * ny;
    g.panels.allocate(g.nPanels);
    auto xl = [&](int i) { return hx * i * (1.0 + stretch * i); };
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        Panel& p = g.panels(i * ny + j + 1);
        p.corner(1) = Vec3(xl(i), hy * j, 0.0);
        p.corner(2) = Vec3(xl(i), hy * (j + 1), 0.0);
        p.corner(3) = Vec3(xl(i + 1), hy * (j + 1), 0.0);
        p.corner(4) = Vec3(xl(i + 1), hy * j, 0.0);
        p.centre = Vec3(0.5 * (xl(i) + xl(i + 1)), hy * (j + 0.5), 0.0);
        p.normal = Vec3(0.0, 0.0, -1.0);
      }
    state.nfs = g.nPanels;
    return g;
  }

  Body& grid() { return sys.bodies(cfg.nBodies + 1); }

  // f at every panel centre.
  void set_each(const std::function<void(Panel&, double x, double y)>& f) {
    Body& g = grid();
    for (int p = 1; p <= g.nPanels; ++p) f(g.panels(p), g.panels(p).centre.x(), g.panels(p).centre.y());
  }

  // A base flow whose horizontal components change sign across the grid, so
  // that both upwind sides occur, with histories and sources of every panel.
  void set_state() {
    cfg.vInf = Vec3(0.3, -0.1, 0.0);
    set_each([](Panel& p, double x, double y) {
      p.vPertDB = Vec3(-0.6 * std::cos(1.3 * x), 0.4 * std::sin(2.1 * y + 0.5), 0.2 * std::sin(x + y));
      p.vPertDBOld1 = Vec3(0.0, 0.0, 0.15 * std::cos(x - y));
      p.sigma = 0.05 * std::sin(0.7 * x) * std::cos(0.9 * y);
      p.etaOld1 = 0.02 * std::cos(x + 0.3 * y);
      p.muOld1 = 0.1 * std::sin(0.4 * x - y);
      p.etaFS = 0.01 * std::sin(2.0 * x * y);
    });
  }
};

}  // namespace tarvik::test

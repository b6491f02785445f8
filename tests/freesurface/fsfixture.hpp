// Free-surface test fixture: a free-surface grid with its panel geometry as
// the set-up leaves it, the screen output of the inversions captured, and
// grid-function helpers.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <string>
#include <vector>

#include "freesurface/buildfsmesh.hpp"
#include "panels/comppanelprop.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik::test {

class FsTest : public StateTest {
 protected:
  // The dense operators are small: one thread keeps the inversions from
  // waiting on threads of a loaded machine.
  void SetUp() override {
    StateTest::SetUp();
    threads_ = omp_get_max_threads();
    omp_set_num_threads(1);
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    omp_set_num_threads(threads_);
    StateTest::TearDown();
  }

  // Screen output since the last call (or the start of the test).
  std::string screen() {
    std::string s = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return s;
  }

  // nBodies real bodies left empty and an nx x ny free-surface grid over the
  // box at level z, with its geometry; dt, the stream and the orders set.
  Body& make_grid(int nx, int ny, double xmin = 0.0, double xmax = 0.0, double ymin = 0.0, double ymax = 0.0,
                  double z = 0.0, int nBodies = 0) {
    if (xmax <= xmin) xmax = xmin + nx;
    if (ymax <= ymin) ymax = ymin + ny;
    cfg.nBodies = nBodies;
    cfg.isFS = 1;
    cfg.dt = 0.1;
    sys.bodies.allocate(nBodies + 1);
    const double b[4] = {xmin, xmax, ymin, ymax};
    const int n[2] = {nx, ny};
    for (int k = 0; k < 4; ++k) cfg.fsBounds[k] = b[k];
    cfg.fsNPanels[0] = nx;
    cfg.fsNPanels[1] = ny;
    BUILDFSMESH(b, n, z, 0);
    Body& g = sys.bodies(nBodies + 1);
    COMPPANELPROP(g.nPanels, g.panels);
    state.nfs = g.nPanels;
    return g;
  }

  int threads_ = 1;

  Body& fsgrid() { return sys.bodies(cfg.nBodies + 1); }

  // f(x, y) at the panel centres, in panel order.
  std::vector<double> sample(const std::function<double(double, double)>& f) {
    const Body& g = fsgrid();
    std::vector<double> v(g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) v[p - 1] = f(g.panels(p).centre.x(), g.panels(p).centre.y());
    return v;
  }

  std::vector<double> values(double Panel::*field) {
    const Body& g = fsgrid();
    std::vector<double> v(g.nPanels);
    for (int p = 1; p <= g.nPanels; ++p) v[p - 1] = g.panels(p).*field;
    return v;
  }

  void set_field(double Panel::*field, const std::vector<double>& v) {
    Body& g = fsgrid();
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).*field = v[p - 1];
  }

  // (M v) in panel order.
  template <class Matrix>
  static std::vector<double> times(const Matrix& M, const std::vector<double>& v) {
    const int n = static_cast<int>(v.size());
    std::vector<double> r(n, 0.0);
    for (int q = 1; q <= n; ++q)
      for (int p = 1; p <= n; ++p) r[p - 1] += M(p, q) * v[q - 1];
    return r;
  }

  // (M^-1 v) through the band LU factors F of M.
  static std::vector<double> solved(const BandLU& F, std::vector<double> v) {
    F.solve(v);
    return v;
  }
};

}  // namespace tarvik::test

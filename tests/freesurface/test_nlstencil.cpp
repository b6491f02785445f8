// Low-pass filter of the non-linear free-surface terms: exact on cubics away
// from the edges, the two-panel wave removed up to the edges, a wave of ten
// panels kept within 1 %.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "freesurface/nlstencil.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class Smooth5 : public test::FsTest {};

TEST_F(Smooth5, KeepsCubicsRemovesTheTwoPanelWave) {
  // 12 x 10 grid of unit panels, centres at x = 0.5 .. 11.5, y = 0.5 .. 9.5.
  Body& g = make_grid(12, 10, 0.0, 12.0, 0.0, 10.0);
  const double pi = 3.141592653589793;
  auto alt = [](double t) { return static_cast<int>(std::floor(t)) % 2 == 0 ? 1.0 : -1.0; };
  struct Row {
    const char* name;
    std::function<double(double, double)> f;
    std::function<double(double, double)> smoothed;  // expected
    int margin;                                      // panels left out at each edge
    double tol;
  };
  const Row rows[] = {
      {"constant", [](double, double) { return 2.5; }, [](double, double) { return 2.5; }, 0, 1e-14},
      {"cubic", [](double x, double y) { return 0.01 * x * x * x - 0.2 * x * y + 0.03 * y * y * y + y; },
       [](double x, double y) { return 0.01 * x * x * x - 0.2 * x * y + 0.03 * y * y * y + y; }, 2, 1e-12},
      {"two-panel wave along x on a slope in y", [&](double x, double y) { return 0.3 * y + alt(x); },
       [](double, double y) { return 0.3 * y; }, 2, 1e-12},
      {"checkerboard on a constant", [&](double x, double y) { return 1.0 + alt(x) * alt(y); },
       [](double, double) { return 1.0; }, 0, 1e-14},
      {"ten-panel wave along y", [&](double, double y) { return std::cos(2 * pi * y / 10.0); },
       [&](double, double y) { return std::cos(2 * pi * y / 10.0); }, 2, 0.01},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<double> v = sample(r.f);
    fs::smooth5(g, v);
    for (int p = 1; p <= g.nPanels; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
      if (i <= r.margin || i > g.nx - r.margin || j <= r.margin || j > g.ny - r.margin) continue;
      const Vec3& c = g.panels(p).centre;
      EXPECT_TRUE(Approx(v[p - 1], r.smoothed(c.x(), c.y()), r.tol)) << "panel " << p;
    }
  }
}

}  // namespace
}  // namespace tarvik

// Hand-built lifting bodies for the Kutta and resolution tests: a two-sided
// flat wing in the plane z = 0 whose strips run from the trailing edge over
// the upper side to the leading edge and back under the lower side, with the
// trailing-edge data of the mesh reader and the panel geometry computed.
#pragma once

#include <vector>

#include "panels/comppanelprop.hpp"
#include "run/state.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik::test {

// Upper side on chord stations up (up[0] the trailing edge, then towards the
// leading edge), lower side on lo (lo[0] the leading edge, then back to the
// trailing edge), span stations ys; the edge is swept by x += tanSweep y.
// Strip j has up.size() - 1 + lo.size() - 1 panels; both sides lie in z = 0
// with normals +z above and -z below.
inline BodyMesh flat_wing_mesh(const std::vector<double>& up, const std::vector<double>& lo,
                               const std::vector<double>& ys, double tanSweep = 0.0) {
  BodyMesh m;
  m.name = "flat wing";
  std::vector<double> contour(up);
  contour.insert(contour.end(), lo.begin() + 1, lo.end());
  const int nc = static_cast<int>(contour.size());  // nodes along a strip
  m.nChord = nc - 1;
  m.nSpan = static_cast<int>(ys.size()) - 1;
  for (double y : ys)
    for (double x : contour) m.nodes.push_back({x + tanSweep * y, y, 0.0});
  auto node = [nc](int j, int c) { return j * nc + c + 1; };
  for (int j = 1; j <= m.nSpan; ++j)
    for (int i = 1; i <= m.nChord; ++i)
      m.panels.push_back({node(j - 1, i - 1), node(j, i - 1), node(j, i), node(j - 1, i)});
  return m;
}

// Lifting body ib of the module state from mesh, with its Kutta arrays, its
// panels' geometry, and the onset velocity u on every panel.
inline Body& lifting_body(int ib, const BodyMesh& mesh, const Vec3& u = {1, 0, 0}) {
  Body& b = sys.bodies(ib);
  fill_body(b, mesh);
  COMPPANELPROP(b.nPanels, b.panels);
  b.isLifting = 1;
  b.kuttaMat.allocate(b.nSpan, b.nPanels);
  b.kuttaRHS.allocate(b.nSpan);
  b.kuttaRHSDB.allocate(b.nSpan);
  for (int i = 1; i <= b.nPanels; ++i) {
    b.panels(i).vOnset = u;
    b.panels(i).vTotal = u;
  }
  return b;
}

// One body in the module state, room for a lifting body in bodies(1), dt 0.1.
class OneBodyTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    cfg.nBodies = 1;
    cfg.dt = 0.1;
    sys.bodies.allocate(1);
  }
};

// Sum over the panels of row j times a panel value.
template <class Fn>
double row_times(const Body& b, int j, Fn value) {
  double s = 0.0;
  for (int i = 1; i <= b.nPanels; ++i) s += b.kuttaMat(j, i) * value(b.panels(i), i);
  return s;
}

}  // namespace tarvik::test

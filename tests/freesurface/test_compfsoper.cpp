// Operators of the folded free-surface model: the advection operator exact on
// quadratics, its rows at the edges, the steady form, the inverse of its
// square and the coupling matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "freesurface/compfsoper.hpp"
#include "fsfixture.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

using test::Approx;

class CompFsOper : public test::FsTest {
 protected:
  // Free surface alone (nBodies 0) with influMu(l, c) = -0.5 on the diagonal
  // and a smooth off-diagonal part, as the doublet influence of a flat grid.
  Body& folded_grid(int nx, int ny, double U, double V) {
    Body& g = make_grid(nx, ny, -1.0, 1.0, 0.0, 1.5);
    cfg.isFS = 5;
    cfg.vInf = {U, V, 0.0};
    const int n = g.nPanels;
    g.influMu.allocate(n, n);
    for (int c = 1; c <= n; ++c)
      for (int l = 1; l <= n; ++l) g.influMu(l, c) = l == c ? -0.5 : 0.01 / (1.0 + std::abs(l - c));
    return g;
  }
};

TEST_F(CompFsOper, AdvectionExactOnQuadraticsInTheInterior) {
  const struct {
    const char* name;
    double U, V;
  } streams[] = {{"+x", 1.1, 0.0}, {"-x", -0.6, 0.0}, {"+y -x", -0.4, 0.9}, {"-y", 0.0, -1.3}};
  const int nx = 9, ny = 8;
  for (const auto& s : streams) {
    SCOPED_TRACE(s.name);
    Body& g = folded_grid(nx, ny, s.U, s.V);
    COMPFSOPER(g.nPanels + 0, g.nPanels, 0);
    auto f = [](double x, double y) { return 1.0 + x - 2.0 * y + 3.0 * x * x - x * y + 0.5 * y * y; };
    auto df = [&](double x, double y) { return s.U * (1.0 + 6.0 * x - y) + s.V * (-2.0 - x + y); };
    const std::vector<double> v = sample(f), d = sample(df);
    const std::vector<double> r = times(sys.fsDx, v);
    for (int i = 3; i < nx - 3; ++i)
      for (int j = 3; j < ny - 3; ++j) {
        const int p = i * ny + j + 1;
        EXPECT_TRUE(Approx(r[p - 1] - v[p - 1] / cfg.dt, d[p - 1], 1e-9, 1e-9)) << "panel " << p;
      }
  }
}

// Rows of columns 0..3 along x, U > 0, in units of U/dx: cells beyond the
// edge fold onto column 0; steady, so no time term on the diagonal.
TEST_F(CompFsOper, RowsNearTheInflowEdgeAndSteadyForm) {
  const double c0 = 5.0 / 3.0, c1 = -2.5, c2 = 1.0, c3 = -1.0 / 6.0;
  const double rows[4][4] = {
      {c0 + c1 + c2 + c3, 0, 0, 0}, {c1 + c2 + c3, c0, 0, 0}, {c2 + c3, c1, c0, 0}, {c3, c2, c1, c0}};
  const int nx = 6, ny = 2;
  folded_grid(nx, ny, 2.0, 0.0);
  cfg.isSteady = true;
  // Steady, the inflow column has no net derivative and no time term: its
  // square is singular or nearly so, and the inversion may stop the run.
  // fsDx is complete before that.
  try {
    COMPFSOPER(nx * ny, nx * ny, 0);
  } catch (const RunStop&) {
  }
  const double a = 2.0 / (2.0 / nx);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_TRUE(Approx(sys.fsDx.at(i * ny + 1, c * ny + 1), rows[i][c] * a, 1e-12)) << i << "," << c;
  EXPECT_TRUE(Approx(sys.fsDx.at(1, 1), 0.0, 1e-14));
}

TEST_F(CompFsOper, InverseOfTheSquareAndCouplingMatrix) {
  for (auto oper : {&COMPFSOPER, &COMPFSOPER2}) {
    Body& g = folded_grid(4, 3, 0.8, -0.3);
    const int n = g.nPanels;
    const DArray G = g.influMu;  // fs5Mat takes the place of its columns
    oper(n, n, 0);
    DArray R(n, n);
    for (int q = 1; q <= n; ++q)
      for (int k = 1; k <= n; ++k)
        for (int p = 1; p <= n; ++p) R(p, q) += sys.fsDx.at(p, k) * sys.fsDx.at(k, q);
    for (int q = 1; q <= n; ++q) {
      const std::vector<double> inv = solved(sys.fs5Inv, std::vector<double>(R.col(q), R.col(q) + n));
      for (int p = 1; p <= n; ++p) {
        double g5 = 0.0;
        for (int k = 1; k <= n; ++k) g5 += fs5_coupling(g, 0, p, k) * R(k, q);
        EXPECT_TRUE(Approx(inv[p - 1], p == q ? 1.0 : 0.0, 1e-10));
        EXPECT_TRUE(Approx(g5, -G(p, q), 1e-10));
      }
    }
  }
}

TEST_F(CompFsOper, ThirdOrderWeightsOfTheAlternative) {
  const int nx = 6, ny = 2;
  folded_grid(nx, ny, -1.0, 0.0);
  COMPFSOPER2(nx * ny, nx * ny, 0);
  // U < 0: a row far from the x-max edge holds -(11/6, -3, 3/2, -1/3) U/dx on
  // columns i .. i+3, plus 1/dt on the diagonal.
  const double a = -1.0 / (2.0 / nx);
  const double w[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};
  for (int m = 0; m < 4; ++m)
    EXPECT_TRUE(Approx(sys.fsDx.at(1, m * ny + 1), -w[m] * a + (m == 0 ? 1.0 / cfg.dt : 0.0), 1e-12));
}

}  // namespace
}  // namespace tarvik

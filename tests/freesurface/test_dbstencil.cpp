// Upwind operators of the double-body free-surface conditions: exact on
// polynomials of their order away from the inflow edges, base-flow
// divergence and elevation on known flows, refusal of too small grids.
#include <gtest/gtest.h>

#include <cmath>

#include "dbfsfixture.hpp"
#include "freesurface/dbstencil.hpp"
#include "run/stop.hpp"

namespace tarvik::test {
namespace {

using dbfs::Axis;

class DbStencilTest : public DbFsTest {};

// M applied to f(x, y) equals Ux f_x + Uy f_y on every panel with at least
// `reach` panels upwind along both axes, U = vInf + vPertDB per panel.
TEST_F(DbStencilTest, UpwindOperatorsExactOnPolynomialsOfTheirOrder) {
  struct Case {
    const char* name;
    int order;
    double stretch;
  };
  const Case cases[] = {{"first order, stretched grid", 1, 0.15},
                        {"second order, uniform grid", 2, 0.0},
                        {"third order, uniform grid", 3, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_db_grid(11, 10, 0.5, 0.4, c.stretch);
    cfg.vInf = Vec3(0.2, -0.1, 0.0);
    // Velocities of both signs along both axes.
    set_each([](Panel& p, double x, double y) { p.vPertDB = Vec3(0.8 - 0.4 * x, 0.5 - 0.35 * y, 0.0); });
    const int n = c.order;
    auto f = [n](double x, double y) {
      return std::pow(x, n) - 2.0 * std::pow(y, n) + x * y * (n > 1) + 0.7;
    };
    auto fx = [n](double x, double y) { return n * std::pow(x, n - 1) + y * (n > 1); };
    auto fy = [n](double x, double y) { return -2.0 * n * std::pow(y, n - 1) + x * (n > 1); };

    const dbfs::Grid g = dbfs::grid("test");
    BandMatrix M = dbfs::zero_operator(g);
    if (n == 1) dbfs::add_first_order(M, g);
    if (n == 2) dbfs::add_second_order(M, g);
    double hx = 0, hy = 0;
    dbfs::uniform_spacing(g, hx, hy);
    if (n == 3) dbfs::add_third_order(M, g, hx, hy);
    std::vector<double> v(g.nfs);
    for (int p = 1; p <= g.nfs; ++p) v[p - 1] = f(g.c(p, Axis::X), g.c(p, Axis::Y));
    const std::vector<double> Mv = dbfs::apply(M, v);
    int checked = 0;
    for (int p = 1; p <= g.nfs; ++p) {
      bool inside = true;
      for (Axis a : {Axis::X, Axis::Y}) {
        const bool pos = dbfs::advecting(g, p, a) > 0.0;
        const int up = pos ? g.pos(p, a) : g.count(a) - 1 - g.pos(p, a);
        inside = inside && up >= n;
      }
      if (!inside) continue;
      const double x = g.c(p, Axis::X), y = g.c(p, Axis::Y);
      const double expect =
          dbfs::advecting(g, p, Axis::X) * fx(x, y) + dbfs::advecting(g, p, Axis::Y) * fy(x, y);
      EXPECT_TRUE(Approx(Mv[p - 1], expect, 1e-10, 1e-10)) << "panel " << p;
      ++checked;
    }
    EXPECT_GT(checked, 8);
  }
}

// The inflow edge keeps the diagonal alone (the value beyond counts as
// zero), with the spacing to the inner neighbour; a zero velocity adds nothing.
TEST_F(DbStencilTest, InflowEdgeKeepsOnlyTheDiagonal) {
  make_db_grid(4, 3, 0.5, 0.4);
  cfg.vInf = Vec3(2.0, 0.0, 0.0);
  const dbfs::Grid g = dbfs::grid("test");
  for (int order = 1; order <= 3; ++order) {
    SCOPED_TRACE(order);
    BandMatrix M = dbfs::zero_operator(g);
    if (order == 1) dbfs::add_first_order(M, g);
    if (order == 2) dbfs::add_second_order(M, g);
    if (order == 3) dbfs::add_third_order(M, g, 0.5, 0.4);
    for (int p = 1; p <= 3; ++p) {  // column 0
      for (int q = 1; q <= g.nfs; ++q) EXPECT_DOUBLE_EQ(M.at(p, q), q == p ? 2.0 / 0.5 : 0.0);
    }
    // Second column: first-order pair (all three schemes).
    EXPECT_DOUBLE_EQ(M.at(4, 4), 4.0);
    EXPECT_DOUBLE_EQ(M.at(4, 1), -4.0);
  }
}

TEST_F(DbStencilTest, DivergenceAndElevationOfTheBaseFlow) {
  make_db_grid(5, 4, 0.5, 0.4, 0.2);
  cfg.vInf = Vec3(1.5, 0.5, 0.0);
  // A linear flow: every central and one-sided difference is exact.
  set_each([](Panel& p, double x, double y) { p.vPertDB = Vec3(0.3 * x - 1.0, -0.7 * y + 0.2, 0.4); });
  const dbfs::Grid g = dbfs::grid("test");
  const std::vector<double> d = dbfs::divergence(g);
  for (double v : d) EXPECT_NEAR(v, 0.3 - 0.7, 1e-12);
  // etaDB = -(vInf.v + |v|^2/2)/9.81, and the potential rate when asked.
  Panel& p = g.panel(7);
  p.muDB = 0.5;
  p.muDBOld1 = 0.2;
  const Vec3 v = p.vPertDB;
  const double base = -(1.5 * v.x() + 0.5 * v.y() + 0.5 * VECDOT(v, v)) / 9.81;
  EXPECT_NEAR(dbfs::base_elevation(g, false)[6], base, 1e-12);
  EXPECT_NEAR(dbfs::base_elevation(g, true)[6], base - (0.3 / 0.1) / 9.81, 1e-12);
}

TEST_F(DbStencilTest, GridOfOneColumnOrRowStops) {
  for (auto [nx, ny] : {std::pair{1, 4}, std::pair{4, 1}}) {
    make_db_grid(nx, ny);
    paths.workDir = scratch_dir().string() + "/";
    EXPECT_THROW(dbfs::grid("UPDATEFSSYM"), RunStop);
  }
}

}  // namespace
}  // namespace tarvik::test

// Residual checks of the Neumann-Kelvin conditions: zero on the update's own
// solution, the damping term, the reported lines, and the alternative checks
// on known fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "freesurface/compfsresnk.hpp"
#include "freesurface/updatefsnk.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class CompFsResNk : public test::FsTest {
 protected:
  // Arbitrary smooth fields and histories on a 7 x 6 grid, the stream oblique.
  Body& state_with_history(int timeOrder, int upwindOrder) {
    Body& g = make_grid(7, 6, -1.0, 2.5, 0.0, 3.0);
    cfg.timeOrder = timeOrder;
    cfg.upwindOrder = upwindOrder;
    cfg.vInf = {1.5, -0.4, 0.0};
    set_field(&Panel::sigma, sample([](double x, double y) { return 0.3 * std::sin(x + y); }));
    set_field(&Panel::mu, sample([](double x, double y) { return 0.2 * x * y; }));
    set_field(&Panel::etaOld1, sample([](double x, double y) { return 0.01 * x; }));
    set_field(&Panel::etaOld2, sample([](double x, double y) { return 0.02 * y; }));
    set_field(&Panel::etaOld3, sample([](double x, double y) { return 0.03 * x * y; }));
    set_field(&Panel::muOld1, sample([](double x, double y) { return std::cos(x); }));
    set_field(&Panel::muOld2, sample([](double x, double y) { return std::cos(y); }));
    set_field(&Panel::muOld3, sample([](double x, double y) { return x + y; }));
    return g;
  }
};

TEST_F(CompFsResNk, VanishesOnTheUpdateOfTheSameIteration) {
  for (int t = 1; t <= 3; ++t)
    for (int u = 1; u <= 3; ++u) {
      SCOPED_TRACE("time order " + std::to_string(t) + ", upwind order " + std::to_string(u));
      Body& g = state_with_history(t, u);
      UPDATEFSNK(1, 1, g.nPanels);
      double reseta = -1, resphi = -1;
      COMPFSRESNK(reseta, resphi);
      EXPECT_LT(reseta, 1e-11);
      EXPECT_LT(resphi, 1e-10);
    }
}

// In the layers the kinematic right-hand side took the potential before the
// update and the check takes the new one: reseta = |nu^2/g (phi_old - phi_new)|.
TEST_F(CompFsResNk, DampingTermMeasuresTheChangeOfThePotential) {
  Body& g = state_with_history(2, 1);
  cfg.isDamping = 1;
  const int nd[4] = {2, 1, 1, 2};
  for (int k = 0; k < 4; ++k) {
    cfg.nDamp[k] = nd[k];
    cfg.dampStrength[k] = 1.0 + k;
  }
  const std::vector<double> before = values(&Panel::mu);
  UPDATEFSNK(1, 1, g.nPanels);
  // With upwind order 1 the two operators differ by 2 nu on the diagonal only.
  double sum = 0.0;
  int layered = 0;
  for (int p = 1; p <= g.nPanels; ++p) {
    const double nu = 0.5 * (sys.fsKinMat.at(p, p) - sys.fsDynMat.at(p, p));
    if (nu > 0.0) ++layered;
    const double r = nu * nu / 9.81 * (before[p - 1] - g.panels(p).mu);
    sum += r * r;
  }
  EXPECT_GT(layered, 20);
  double reseta = 0, resphi = 0;
  COMPFSRESNK(reseta, resphi);
  EXPECT_TRUE(Approx(reseta, std::sqrt(sum), 1e-12, 1e-9));
  EXPECT_GT(reseta, 1e-6);
  EXPECT_LT(resphi, 1e-10);
}

TEST_F(CompFsResNk, ReportsBothNorms) {
  Body& g = make_grid(3, 3);
  UPDATEFSNK(1, 1, g.nPanels);
  screen();
  double reseta = 0, resphi = 0;
  COMPFSRESNK(reseta, resphi);
  const std::string out = screen();
  const std::string eta = "norme 2 for eta 0.000D+00";
  const std::string phi = "norme 2 for doublets 0.000D+00";
  EXPECT_EQ(
      out, eta + std::string(100 - eta.size(), ' ') + "\n" + phi + std::string(100 - phi.size(), ' ') + "\n");

  g.panels(1).sigma = 0.01234;
  COMPFSRESNK(reseta, resphi);
  EXPECT_NE(screen().find("norme 2 for eta 0.123D-01"), std::string::npos);
}

// A steady uniform elevation c with U > 0 along x: the clamped third-order
// difference vanishes everywhere, the local ones see the value beyond the
// inflow edge as zero.
TEST_F(CompFsResNk, AlternativesOnSteadyUniformElevation) {
  const int nx = 5, ny = 4;
  make_grid(nx, ny, 0.0, 2.5, 0.0, 2.0);
  cfg.vInf = {2.0, 0.0, 0.0};
  const double c = 0.3;
  set_field(&Panel::etaFS, std::vector<double>(nx * ny, c));
  set_field(&Panel::etaOld1, std::vector<double>(nx * ny, c));
  struct Case {
    const char* name;
    void (*check)(double&, double&);
    double reseta;
  };
  const Case cases[] = {
      {"NK2", &COMPFSRESNK2, std::sqrt(ny) * 2.0 * c / 0.5},
      {"NK3", &COMPFSRESNK3, 0.0},
      {"NK4", &COMPFSRESNK4, std::sqrt(ny) * 2.0 * c / 0.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    double reseta = -1, resphi = -1;
    k.check(reseta, resphi);
    EXPECT_TRUE(Approx(reseta, k.reseta, 1e-12, 1e-12));
    EXPECT_TRUE(Approx(resphi, 9.81 * c * std::sqrt(nx * ny), 1e-12, 1e-12));
  }
  EXPECT_EQ(screen(), "");
}

// Without a stream the operator is I/dt in every variant.
TEST_F(CompFsResNk, AlternativesWithoutStream) {
  Body& g = make_grid(3, 4);
  set_field(&Panel::etaFS, sample([](double x, double y) { return x - y; }));
  set_field(&Panel::etaOld1, sample([](double x, double) { return 0.5 * x; }));
  set_field(&Panel::mu, sample([](double x, double y) { return x * y; }));
  set_field(&Panel::muOld1, sample([](double, double y) { return y; }));
  set_field(&Panel::sigma, sample([](double x, double) { return 0.1 * x; }));
  double se = 0, sp = 0;
  for (int p = 1; p <= g.nPanels; ++p) {
    const Panel& q = g.panels(p);
    const double re = (q.etaFS - q.etaOld1) / cfg.dt + q.sigma;
    const double rp = (q.mu - q.muOld1) / cfg.dt + 9.81 * q.etaFS;
    se += re * re;
    sp += rp * rp;
  }
  for (auto* check : {&COMPFSRESNK2, &COMPFSRESNK3, &COMPFSRESNK4}) {
    double reseta = 0, resphi = 0;
    check(reseta, resphi);
    EXPECT_TRUE(Approx(reseta, std::sqrt(se), 1e-12, 1e-12));
    EXPECT_TRUE(Approx(resphi, std::sqrt(sp), 1e-12, 1e-12));
  }
}

// First-order differences on local spacings are exact on a linear field even
// where the columns are stretched; the second-order ones take the nearest
// spacing alone; the uniform third-order check uses the first spacing
// everywhere.
TEST_F(CompFsResNk, LocalSpacingsOnStretchedColumns) {
  const int nx = 6, ny = 2;
  Body& g = make_grid(nx, ny);
  cfg.vInf = {1.0, 0.0, 0.0};
  cfg.dt = 1e30;  // no time term
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) g.panels(i * ny + j + 1).centre(1) = 1.0 + i + 0.2 * i * i;
  set_field(&Panel::etaFS, sample([](double x, double) { return x; }));
  set_field(&Panel::sigma, std::vector<double>(nx * ny, -1.0));
  // Interior rows: U (x_i - x_i-1)/(x_i - x_i-1) - U = 0; inflow column:
  // U x_0/(x_1 - x_0) - U with x_0 = 1, x_1 - x_0 = 1.2.
  double reseta = 0, resphi = 0;
  COMPFSRESNK4(reseta, resphi);
  EXPECT_TRUE(Approx(reseta, std::sqrt(2.0) / 6.0, 1e-12, 1e-12));
  // Second order on the nearest spacing: (3 x_i - 4 x_i-1 + x_i-2) / (2 h_i) - 1
  // from the third column on, first order on the second (exact), the
  // inflow column as above.
  auto x = [](int i) { return 1.0 + i + 0.2 * i * i; };
  double sum = (x(0) / (x(1) - x(0)) - 1.0) * (x(0) / (x(1) - x(0)) - 1.0);
  for (int i = 2; i < nx; ++i) {
    const double r = (3.0 * x(i) - 4.0 * x(i - 1) + x(i - 2)) / (2.0 * (x(i) - x(i - 1))) - 1.0;
    sum += r * r;
  }
  COMPFSRESNK2(reseta, resphi);
  EXPECT_TRUE(Approx(reseta, std::sqrt(ny * sum), 1e-12, 1e-12));
  COMPFSRESNK3(reseta, resphi);
  EXPECT_GT(reseta, 0.1);
}

}  // namespace
}  // namespace tarvik

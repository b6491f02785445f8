// Alternative non-linear residual checks: a raised surface in a uniform
// stream (inflow-edge closures, gravity), an elevation convected steadily by
// the stream (the clamped third-order rows), and the file of COMPFSRESNL3.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "freesurface/compfsresnl2.hpp"
#include "nlfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

using Check = void (*)(double&, double&);

class CompFsResNl2 : public test::NlTest {
 protected:
  void SetUp() override {
    NlTest::SetUp();
    dir_ = test::scratch_dir();
    paths.workDir = dir_.string() + "/";
  }
  // 6 x 5 grid over (0.25, 3.25) x (0, 3): spacing 0.5 along x, first centre
  // at x = 0.5, one spacing from the ghost line x = 0.
  Body& grid(Vec3 stream) { return make_nl_grid(6, 5, 0.25, 3.25, 0.0, 3.0, stream); }
  std::filesystem::path dir_;
};

struct Member {
  const char* name;
  Check check;
  double inflowEta;  // kinematic residual of a raised surface on the inflow column, in Ux c/dx
};

const Member kMembers[] = {{"COMPFSRESNL2", COMPFSRESNL2, 1.0},
                           {"COMPFSRESNL3", COMPFSRESNL3, 0.0},
                           {"COMPFSRESNL4", COMPFSRESNL4, 1.0},
                           {"COMPFSRESNL5", COMPFSRESNL5, 1.0}};

// eta = etaOld1 = c, no potential and no source, total velocity (Ux, 0, 0).
TEST_F(CompFsResNl2, RaisedSurfaceInAUniformStream) {
  const double Ux = 1.5, c = 0.04, dx = 0.5;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    Body& g = grid({Ux, 0.0, 0.0});
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).etaFS = g.panels(p).etaOld1 = c;
    double resEta = -1, resPhi = -1;
    m.check(resEta, resPhi);
    EXPECT_TRUE(Approx(resEta, std::sqrt(g.ny) * m.inflowEta * Ux * c / dx, 1e-12, 1e-12));
    EXPECT_TRUE(Approx(resPhi, 9.81 * c * std::sqrt(g.nPanels), 0.0, 1e-12));
  }
}

// eta = etaOld1 = a x carried by the stream with sigma = -Ux a: the
// first-order checks hold it exactly (the inflow column included, its centre
// one spacing from x = 0); the clamped third-order rows of COMPFSRESNL3 leave
// Ux a, -5/6 Ux a and 1/3 Ux a on the first three columns.
TEST_F(CompFsResNl2, ElevationConvectedSteadilyByTheStream) {
  const double Ux = 1.5, a = 0.06;
  const struct {
    const char* name;
    Check check;
    double perRow;  // sum of the squared column residuals of one row, in (Ux a)^2
  } rows[] = {{"COMPFSRESNL3", COMPFSRESNL3, 1.0 + 25.0 / 36.0 + 1.0 / 9.0},
              {"COMPFSRESNL4", COMPFSRESNL4, 0.0},
              {"COMPFSRESNL5", COMPFSRESNL5, 0.0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Body& g = grid({Ux, 0.0, 0.0});
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      q.etaFS = q.etaOld1 = a * q.centre.x();
      q.sigma = -Ux * a;
    }
    double resEta = -1, resPhi = -1;
    r.check(resEta, resPhi);
    EXPECT_TRUE(Approx(resEta, Ux * a * std::sqrt(g.ny * r.perRow), 1e-12, 1e-10));
  }
}

// The non-linear terms of COMPFSRESNL2 (the advection of eta by ut, vt, the
// terms in the slopes of sigma and of u) and COMPFSRESNL4 (c1, the
// free-stream advection of w, and c2) from the Part's formulas worked by
// hand, on the state of the non-linear update tests. The operators reduce to
// I/dt: COMPFSRESNL2 builds them on a zero stream, COMPFSRESNL4 on a total
// velocity that the onset velocity cancels while the stream is (0.8, -0.5, 0).
TEST_F(CompFsResNl2, NonLinearTermsWorkedByHand) {
  const struct {
    const char* name;
    Check check;
    Vec3 stream;
    bool stillTotal;
  } rows[] = {{"COMPFSRESNL2", COMPFSRESNL2, {0.0, 0.0, 0.0}, false},
              {"COMPFSRESNL4", COMPFSRESNL4, {0.8, -0.5, 0.0}, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const bool nl2 = std::string(r.name) == "COMPFSRESNL2";
    Body& g = grid(r.stream);
    set_nl_state(g, r.stillTotal);
    const Hand h{g, 0.5, 0.6};
    const double dt = cfg.dt;
    auto F = [&](double Panel::*f) { return field(g, [f](const Panel& q) { return q.*f; }); };
    const std::vector<double> sigma = F(&Panel::sigma), eta = F(&Panel::etaFS), mu = F(&Panel::mu),
                              etaOld = F(&Panel::etaOld1), muOld = F(&Panel::muOld1);
    const std::vector<double> u = field(g, [](const Panel& q) { return q.vPert.x(); });
    const std::vector<double> v = field(g, [](const Panel& q) { return q.vPert.y(); });
    const std::vector<double> w = field(g, [](const Panel& q) { return q.vPert.z(); });
    const std::vector<double> wOld = field(g, [](const Panel& q) { return q.vPertOld1.z(); });
    const std::vector<double> usq = field(g, [](const Panel& q) { return VECDOT(q.vPert, q.vPert); });
    double sumEta = 0.0, sumPhi = 0.0;
    for (int p = 1; p <= g.nPanels; ++p) {
      const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1, k = p - 1;
      const double e = eta[k];
      double rEta = 0.0, rPhi = 0.0;
      if (nl2) {
        const double dsx = h.central_zero(sigma, i, j, true), dsy = h.central_zero(sigma, i, j, false);
        const double ut = u[k] - sigma[k] + dsx, vt = v[k] - sigma[k] + dsy;
        rEta = etaOld[k] / dt - sigma[k] + e * (dsx + dsy) + ut * h.upwind2(eta, i, j, true, ut) +
               vt * h.upwind2(eta, i, j, false, vt) - e / dt;
        rPhi = -9.81 * e - 0.5 * usq[k] + muOld[k] / dt - e * (w[k] - wOld[k]) / dt +
               sigma[k] * e * (h.central_zero(u, i, j, true) + h.central_zero(v, i, j, false)) +
               e * u[k] * h.upwind2(sigma, i, j, true, u[k]) + e * v[k] * h.upwind2(sigma, i, j, false, v[k]) -
               mu[k] / dt;
      } else {
        // c1: backward along x whatever the stream; along y forward, Uy < 0.
        const double c1 = 0.8 * h.upwind1(w, i, j, true, true) - 0.5 * h.upwind1(w, i, j, false, false);
        const double c2 = -w[k] * (h.central_onesided(u, i, j, true) + h.central_onesided(v, i, j, false)) +
                          u[k] * h.central_onesided(w, i, j, true) + v[k] * h.central_onesided(w, i, j, false);
        rEta = e / dt + sigma[k] - etaOld[k] / dt;
        rPhi = (mu[k] - muOld[k]) / dt - 0.5 * usq[k] + 9.81 * e + e * (w[k] - wOld[k]) / dt + e * (c1 + c2);
      }
      sumEta += rEta * rEta;
      sumPhi += rPhi * rPhi;
    }
    double resEta = -1, resPhi = -1;
    r.check(resEta, resPhi);
    EXPECT_TRUE(Approx(resEta, std::sqrt(sumEta), 1e-13, 1e-11));
    EXPECT_TRUE(Approx(resPhi, std::sqrt(sumPhi), 1e-13, 1e-11));
  }
}

TEST_F(CompFsResNl2, Nl3RewritesTheResidualFile) {
  Body& g = grid({1.5, 0.0, 0.0});
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).etaFS = g.panels(p).etaOld1 = 0.04;
  double resEta = 0, resPhi = 0;
  COMPFSRESNL3(resEta, resPhi);
  for (int p = 1; p <= g.nPanels; ++p) g.panels(p).etaFS = g.panels(p).etaOld1 = 0.0;
  COMPFSRESNL3(resEta, resPhi);
  std::ifstream in(dir_ / "residuals_FS.dat");
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, " VARIABLES = X,Y,Z,reseta,resphi");
  int n = 0;
  double x, y, z, re, rp;
  while (in >> x >> y >> z >> re >> rp) {
    ++n;
    EXPECT_DOUBLE_EQ(x, g.panels(n).centre.x());
    EXPECT_DOUBLE_EQ(y, g.panels(n).centre.y());
    EXPECT_EQ(re, 0.0);  // only the second call's residuals remain
    EXPECT_EQ(rp, 0.0);
  }
  EXPECT_EQ(n, g.nPanels);
}

}  // namespace
}  // namespace tarvik

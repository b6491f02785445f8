// Small doublet systems for the two non-linear resolutions (Schur complement
// and GMRES): bodies of a few strips without geometry, the system arrays set
// by hand, a manufactured linear system over lifting and non-lifting bodies
// with optional images, a scalar Kutta problem with a quadratic term, and the
// rows of the residual file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik::test {

class NonlinSystem : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    paths.workDir = scratch_dir().string() + "/";
    cfg.nSteps = 4;
    cfg.kuttaType = 1;
  }

  // Body ib with nSpan strips of nChord panels; strip j runs from panel
  // teFirst(j) to teLast(j). Gradient weights stay zero (no doublet gradient).
  Body& body(int ib, int nSpan, int nChord, bool lifting) {
    Body& b = sys.bodies(ib);
    b.nSpan = nSpan;
    b.nChord = nChord;
    b.nPanels = nSpan * nChord;
    b.panels.allocate(b.nPanels);
    b.teFirst.allocate(nSpan);
    b.teLast.allocate(nSpan);
    for (int j = 1; j <= nSpan; ++j) {
      b.teFirst(j) = nChord * (j - 1) + 1;
      b.teLast(j) = nChord * j;
    }
    b.isLifting = lifting ? 1 : 0;
    if (lifting) b.wakePanels.allocate(static_cast<std::int64_t>(cfg.nSteps) * nSpan);
    return b;
  }

  // Sizes and the system arrays.
  void sizes(int Nb, int Nw) {
    state.Nb = state.N = Nb;
    state.Nw = Nw;
    sys.globMat.allocate(Nb, Nb);
    sys.wakeRowInflu.allocate(Nb, Nw);
    sys.globKuttaMat.allocate(Nw, Nb);
    sys.globKuttaRHS.allocate(Nw);
    sys.rhs.allocate(Nb);
  }

  // Scalar Kutta problem on one lifting strip of three panels: A = I,
  // W = e3, K = e3 and J = (g mu3)^2, so mu3 = k + g^2 mu3^2 at the fixed point.
  Body& scalar_problem(double g, double k, double mu3 = 0.0) {
    cfg.nBodies = 1;
    sys.bodies.allocate(1);
    Body& b = body(1, 1, 3, true);
    b.panels(3).gradCoef = {g, 0, 0};
    b.panels(3).mu = mu3;
    sizes(3, 1);
    for (int i = 1; i <= 3; ++i) sys.globMat(i, i) = 1.0;
    sys.wakeRowInflu(3, 1) = 1.0;
    sys.globKuttaMat(1, 3) = 1.0;
    sys.globKuttaRHS(1) = k;
    return b;
  }

  // b = A x* + W g* and k = K x* over three bodies (lifting 1 x 3, non-lifting
  // 1 x 2, lifting 2 x 3), with the mirrored image bodies when isDB is 1
  // (image panel and wake maps reversed). The doublet gradients are zero, so
  // the Kutta condition is linear and x*, g* solve the system.
  void manufactured_system(int isDB, int isAntiSym, std::vector<double>& xs, std::vector<double>& gs) {
    cfg.nBodies = 3;
    cfg.nlMaxIter = 1;
    cfg.isDB = isDB;
    cfg.isAntiSym = isAntiSym;
    sys.bodies.allocate(isDB ? 6 : 3);
    body(1, 1, 3, true);
    body(2, 1, 2, false);
    body(3, 2, 3, true);
    const int Nb = 11, Nw = 3;
    sizes(Nb, Nw);
    xs.assign(Nb, 0.0);
    gs = {0.4, -0.7, 1.1};
    for (int i = 1; i <= Nb; ++i) {
      xs[i - 1] = std::sin(1.3 * i);
      for (int j = 1; j <= Nb; ++j) sys.globMat(i, j) = (i == j ? 5.0 : 0.0) + 0.3 * std::cos(i + 2.0 * j);
      for (int q = 1; q <= Nw; ++q) sys.wakeRowInflu(i, q) = 0.2 * std::sin(i * q + 0.5);
    }
    // Kutta rows on the trailing-edge panels of the lifting strips.
    const int cols[3][2] = {{1, 3}, {6, 8}, {9, 11}};
    for (int q = 1; q <= Nw; ++q) {
      sys.globKuttaMat(q, cols[q - 1][0]) = 1.5;
      sys.globKuttaMat(q, cols[q - 1][1]) = -2.0 + 0.1 * q;
    }
    for (int i = 1; i <= Nb; ++i) {
      double s = 0.0;
      for (int j = 1; j <= Nb; ++j) s += sys.globMat(i, j) * xs[j - 1];
      for (int q = 1; q <= Nw; ++q) s += sys.wakeRowInflu(i, q) * gs[q - 1];
      sys.rhs(i) = s;
    }
    for (int q = 1; q <= Nw; ++q) {
      double s = 0.0;
      for (int j = 1; j <= Nb; ++j) s += sys.globKuttaMat(q, j) * xs[j - 1];
      sys.globKuttaRHS(q) = s;
    }
    if (isDB) {
      state.firstImage = 4;
      state.lastImage = 6;
      sys.imagePanel.allocate(3, 6);
      sys.imageWakePanel.allocate(3, 8);
      for (int p = 1; p <= 3; ++p) {
        const Body& b = sys.bodies(p);
        body(p + 3, b.nSpan, b.nChord, b.isLifting == 1);
        for (int j = 1; j <= b.nPanels; ++j) sys.imagePanel(p, j) = b.nPanels + 1 - j;
        for (int l = 1; l <= b.nSpan; ++l) sys.imageWakePanel(p, l) = b.nSpan + 1 - l;
      }
    }
  }

  // The panels hold x* on every body and g* on the newest wake rows, to tol,
  // and the image bodies their mirror (negated for the antisymmetric images).
  void expect_manufactured_solution(const std::vector<double>& xs, const std::vector<double>& gs,
                                    double tol) {
    int r = 0, q = 0;
    const double sgn = cfg.isAntiSym ? -1.0 : 1.0;
    for (int ib = 1; ib <= 3; ++ib) {
      const Body& b = sys.bodies(ib);
      for (int j = 1; j <= b.nPanels; ++j, ++r) {
        EXPECT_TRUE(Approx(b.panels(j).mu, xs[r], tol)) << "body " << ib << " panel " << j;
        if (cfg.isDB) {
          EXPECT_EQ(sys.bodies(ib + 3).panels(b.nPanels + 1 - j).mu, sgn * b.panels(j).mu);
        }
      }
      if (b.isLifting != 1) continue;
      for (int l = 1; l <= b.nSpan; ++l) {
        EXPECT_TRUE(Approx(b.wakePanels(l).mu, gs[q++], tol)) << "body " << ib << " strip " << l;
        if (cfg.isDB) {
          EXPECT_EQ(sys.bodies(ib + 3).wakePanels(b.nSpan + 1 - l).mu, sgn * b.wakePanels(l).mu);
        }
      }
    }
  }

  // Rows of the residual file: (iteration number, Kutta residual).
  std::vector<std::pair<int, double>> residual_rows() {
    std::istringstream in(read_file(paths.workDir + "residuals_Tarvik.dat"));
    std::vector<std::pair<int, double>> rows;
    int n;
    std::string r;
    while (in >> n >> r) rows.push_back({n, std::strtod(r.c_str(), nullptr)});
    return rows;
  }
};

}  // namespace tarvik::test

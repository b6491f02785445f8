// Double-body resolution against a direct solve of the bordered system, the
// copies' doublets for the symmetric and antisymmetric base flows, the
// fixed-point iterations on non-linear Kutta terms and the residual rows.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "run/blas.hpp"
#include "run/state.hpp"
#include "solve/factorlu.hpp"
#include "solve/solveschurdb.hpp"
#include "testutil.hpp"

namespace tarvik::test {
namespace {

constexpr int Nb = 6;

class SolveSchurDbTest : public StateTest {
 protected:
  DArray D, W, K, b, k;
  LUFactors Dlu;
  std::filesystem::path dir;

  void SetUp() override {
    StateTest::SetUp();
    threads_ = omp_get_max_threads();
    omp_set_num_threads(1);
    testing::internal::CaptureStdout();
    dir = scratch_dir();
    paths.workDir = dir.string() + "/";
  }
  void TearDown() override {
    const std::string screen = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::fputs(screen.c_str(), stdout);
    omp_set_num_threads(threads_);
    StateTest::TearDown();
  }

  // One body of Nb panels (nSpan strips of nChord panels) and its copy,
  // whose panels and wake panels are numbered in reverse; a diagonally
  // dominant double-body matrix and smooth W, K, b, k.
  void make_case(int isFS, bool lifting, int nSpan = 2) {
    cfg.nBodies = 1;
    cfg.isFS = isFS;
    cfg.kuttaType = 1;
    cfg.nlMaxIter = 25;
    const int Nw = lifting ? nSpan : 0;
    sys.bodies.allocate(2);
    sys.dbBodies.allocate(1);
    for (Body* body : {&sys.bodies(1), &sys.dbBodies(1)}) {
      body->nPanels = Nb;
      body->nSpan = nSpan;
      body->nChord = Nb / nSpan;
      body->isLifting = lifting ? 1 : 0;
      body->panels.allocate(Nb);
      body->wakePanels.allocate(2 * nSpan);
      body->teFirst.allocate(nSpan);
      body->teLast.allocate(nSpan);
      for (int j = 1; j <= nSpan; ++j) {
        body->teFirst(j) = (j - 1) * body->nChord + 1;
        body->teLast(j) = j * body->nChord;
      }
    }
    sys.imagePanel.allocate(1, Nb);
    for (int j = 1; j <= Nb; ++j) sys.imagePanel(1, j) = Nb + 1 - j;
    sys.imageWakePanel.allocate(1, 2 * nSpan);
    for (int l = 1; l <= nSpan; ++l) sys.imageWakePanel(1, l) = nSpan + 1 - l;

    D.allocate(Nb, Nb);
    W.allocate(Nb, Nw);
    K.allocate(Nw, Nb + 3);  // the free-surface columns are not read
    b.allocate(Nb);
    k.allocate(Nw);
    for (int i = 1; i <= Nb; ++i) {
      b(i) = std::sin(1.0 + i);
      for (int j = 1; j <= Nb; ++j) D(i, j) = (i == j ? -0.5 - 0.1 * i : 0.05 * std::cos(i + 2.0 * j));
      for (int q = 1; q <= Nw; ++q) W(i, q) = 0.2 * std::sin(i * q + 0.3);
    }
    for (int q = 1; q <= Nw; ++q) {
      k(q) = 0.1 * q;
      for (int j = 1; j <= Nb + 3; ++j)
        K(q, j) = (j == Nb / Nw * q ? 1.0 : 0.0) - (j == Nb / Nw * (q - 1) + 1);
    }
    DArray Dcopy = D;
    factor_lu(Dcopy, Dlu);
  }

  // [D W; K1 0] [x; g] = [b; k + J] by LU, J fixed.
  std::vector<double> direct(int Nw, const std::vector<double>& J) {
    const int n = Nb + Nw, one = 1;
    std::vector<double> A(n * n, 0.0), rhs(n);
    for (int i = 1; i <= Nb; ++i) {
      rhs[i - 1] = b(i);
      for (int j = 1; j <= Nb; ++j) A[(i - 1) + (j - 1) * n] = D(i, j);
      for (int q = 1; q <= Nw; ++q) A[(i - 1) + (Nb + q - 1) * n] = W(i, q);
    }
    for (int q = 1; q <= Nw; ++q) {
      rhs[Nb + q - 1] = k(q) + J[q - 1];
      for (int j = 1; j <= Nb; ++j) A[(Nb + q - 1) + (j - 1) * n] = K(q, j);
    }
    std::vector<int> piv(n);
    int info = 0;
    dgesv_(&n, &one, A.data(), &n, piv.data(), rhs.data(), &n, &info);
    EXPECT_EQ(info, 0);
    return rhs;
  }

  int residual_rows() {
    const std::string s = read_file(dir / "residuals_Tarvik_DB.dat");
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
  }

  int threads_ = 1;
};

// Linear Kutta terms (no gradient weights): the Schur resolution is the
// direct solution; the copies carry the same doublets for isFS 2 and the
// negated ones for isFS 3. The first iterate is exact already, so the ratio
// of two round-off residuals never reaches 1e-5 and ten rows are written,
// whatever "NL max. iter" said.
TEST_F(SolveSchurDbTest, LinearCaseMatchesTheDirectSolve) {
  for (int isFS : {2, 3}) {
    SCOPED_TRACE(isFS);
    make_case(isFS, true);
    const int Nw = 2;
    SOLVESCHURDB(Nb, Nw, Dlu, W, K, b, k);
    const std::vector<double> ref = direct(Nw, {0.0, 0.0});
    const double s = isFS == 3 ? -1.0 : 1.0;
    for (int j = 1; j <= Nb; ++j) {
      EXPECT_NEAR(sys.bodies(1).panels(j).muDB, ref[j - 1], 1e-12);
      EXPECT_NEAR(sys.dbBodies(1).panels(Nb + 1 - j).muDB, s * ref[j - 1], 1e-12);
    }
    for (int l = 1; l <= Nw; ++l) {
      EXPECT_NEAR(sys.bodies(1).wakePanels(l).muDB, ref[Nb + l - 1], 1e-12);
      EXPECT_NEAR(sys.dbBodies(1).wakePanels(Nw + 1 - l).muDB, s * ref[Nb + l - 1], 1e-12);
    }
    EXPECT_EQ(cfg.nlMaxIter, 10);
    EXPECT_EQ(sys.bodies(1).panels(1).mu, 0.0);  // the principal doublets are not touched
  }
  EXPECT_EQ(residual_rows(), 20);  // appended across calls, never started anew
}

// Non-linear Kutta terms |grad muDB|^2 of the trailing-edge cells: the
// iterations reach the fixed point, where the bordered system holds with J
// of the final doublets, and stop within ten rows once the residual has
// fallen by 1e-5.
TEST_F(SolveSchurDbTest, NonLinearKuttaTermsConvergeToTheFixedPoint) {
  make_case(2, true);
  const int Nw = 2;
  Body& body = sys.bodies(1);
  for (int j = 1; j <= Nb; ++j) body.panels(j).gradCoef = Vec3(0.04 * j, -0.03, 0.02);
  SOLVESCHURDB(Nb, Nw, Dlu, W, K, b, k);
  std::vector<double> J(Nw);
  for (int q = 1; q <= Nw; ++q) {
    const double gF = VECNORM(body.panels(body.teFirst(q)).gradCoef) * body.panels(body.teFirst(q)).muDB;
    const double gL = VECNORM(body.panels(body.teLast(q)).gradCoef) * body.panels(body.teLast(q)).muDB;
    J[q - 1] = gL * gL - gF * gF;
  }
  const std::vector<double> ref = direct(Nw, J);
  for (int j = 1; j <= Nb; ++j) EXPECT_NEAR(body.panels(j).muDB, ref[j - 1], 1e-6);
  const int rows = residual_rows();
  EXPECT_GE(rows, 2);
  EXPECT_LT(rows, 10);
}

// A body that does not lift: x = D^-1 b, no Kutta entry; the zero first
// residual makes the ratio not a number, which ends the iterations at once.
TEST_F(SolveSchurDbTest, BodyWithoutLiftGetsTheInverseTimesTheRightHandSide) {
  make_case(3, false);
  SOLVESCHURDB(Nb, 0, Dlu, W, K, b, k);
  const std::vector<double> ref = direct(0, {});
  for (int j = 1; j <= Nb; ++j) {
    EXPECT_NEAR(sys.bodies(1).panels(j).muDB, ref[j - 1], 1e-12);
    EXPECT_NEAR(sys.dbBodies(1).panels(Nb + 1 - j).muDB, -ref[j - 1], 1e-12);
  }
  EXPECT_EQ(residual_rows(), 1);
}

}  // namespace
}  // namespace tarvik::test

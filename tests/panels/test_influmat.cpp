// Body influence matrices: the self term and the closed-form coefficients of
// a single and of distant panels, the solid-angle identity of a closed cube,
// the folding of images and double-body copies, the free-surface rows, a
// repeated build, and independence of the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include "geomfixtures.hpp"
#include "kernfixtures.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/influmat.hpp"
#include "panels/influq.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;
using test::kPi;

// Mirror of a panel about z = 0 with corners 2, 1, 4, 3, as the image bodies are built.
Panel mirrored(const Panel& p) {
  auto m = [](const Vec3& c) { return Vec3(c[0], c[1], -c[2]); };
  return test::make_panel(m(p.corner(2)), m(p.corner(1)), m(p.corner(4)), m(p.corner(3)));
}

class InfluMat : public test::StateTest {
 protected:
  // nBodies real bodies from the panel lists, plus extra elements.
  void bodies(const std::vector<std::vector<Panel>>& lists, int extra = 0) {
    cfg.nBodies = static_cast<int>(lists.size());
    sys.bodies.allocate(cfg.nBodies + extra);
    for (int k = 1; k <= cfg.nBodies; ++k) test::set_panels(sys.bodies(k), lists[k - 1]);
    state.firstImage = state.lastImage = cfg.nBodies + 2;
  }
};

TEST_F(InfluMat, SinglePanelHoldsItsSelfTerms) {
  bodies({{test::unit_square()}});
  INFLUMAT(1, 1, 1);
  const Body& b = sys.bodies(1);
  ASSERT_EQ(b.influMu.rows(), 1);
  ASSERT_EQ(b.influMu.cols(), 1);
  EXPECT_EQ(b.influMu(1, 1), -0.5);
  EXPECT_TRUE(Approx(b.influSigma(1, 1), -std::log(1 + std::sqrt(2.0)) / kPi, 1e-14));
}

// The same on a closed thin wing of 1,280 small panels, which puts most pairs
// in the far field, the opposite side of the section among them. Away from the
// tip caps (whose warped panels leak solid angle of their own) every row sums
// to -1 within 3e-5; point singularities alone leave up to 1.6e-4 here, and
// more on finer meshes.
TEST_F(InfluMat, ClosedThinWingRowsSumToMinusOne) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  state.firstImage = state.lastImage = 3;
  Body& b = sys.bodies(1);
  fill_body(b, naca_wing_mesh("0012", 6.0, 1.0, 16, 80, true, true));
  COMPPANELPROP(b.nPanels, b.panels);
  INFLUMAT(b.nPanels, 1, 1);
  for (int i = 1; i <= b.nPanels; ++i) {
    if (std::fabs(b.panels(i).centre[1]) > 2.5) continue;
    double s = 0;
    for (int c = 1; c <= b.nPanels; ++c) s += b.influMu(i, c);
    EXPECT_NEAR(s, -1.0, 3e-5) << "row " << i;
  }
}

// Distant panels take the far field, which matches the exact edge formulas.
TEST_F(InfluMat, DistantPanelsMatchTheExactIntegrals) {
  const Panel a = test::unit_square();
  const Panel b = test::make_panel({20, 0, 5}, {20, 0.5, 5.5}, {20.5, 1, 5.5}, {20.5, 0.5, 5});
  bodies({{a}, {b}});
  INFLUMAT(2, 2, 1);
  INFLUMAT(2, 2, 2);
  struct Pair {
    int target, column;
    const Panel &at, &src;
  };
  const Pair pairs[] = {{1, 2, a, b}, {2, 1, b, a}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.target);
    const Vec3& P = p.at.centre;
    const double z = VECDOT(p.src.normal, P - p.src.centre);
    const InfluCoeff exact = influcoeff_near(P[0], P[1], P[2], p.src, z, 1, 1);
    const Body& t = sys.bodies(p.target);
    EXPECT_TRUE(Approx(t.influSigma(1, p.column), exact.srcCoeff, 0.0, 1e-6));
    EXPECT_TRUE(Approx(t.influMu(1, p.column), exact.dblCoeff, 0.0, 1e-6));
    EXPECT_EQ(t.influMu(1, p.target), -0.5);
  }
}

// The doublet panels of a closed surface subtend the whole solid angle: at
// each collocation point (just inside) the row sums to -1.
TEST_F(InfluMat, ClosedCubeRowsSumToMinusOne) {
  bodies({test::cube_panels(3)});
  const int n = sys.bodies(1).nPanels;
  INFLUMAT(n, 1, 1);
  const Body& b = sys.bodies(1);
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    for (int c = 1; c <= n; ++c) s += b.influMu(i, c);
    EXPECT_TRUE(Approx(s, -1.0, 1e-12)) << "row " << i;
  }
}

// Images (isDB 1): each coefficient is the real panel's plus (antisymmetric:
// minus) that of the image panel that mirrors it. Double-body copies (isFS 2,
// 3): sources always added, doublets added for the symmetric and subtracted
// for the antisymmetric base flow.
TEST_F(InfluMat, MirrorsFoldOntoTheColumnsOfTheirPanels) {
  struct Row {
    const char* name;
    int isDB, isAntiSym, isFS;
    double srcSign, dblSign;
  };
  const Row rows[] = {{"image", 1, 0, 0, 1, 1},
                      {"antisymmetric image", 1, 1, 0, -1, -1},
                      {"symmetric base flow", 0, 0, 2, 1, 1},
                      {"antisymmetric base flow", 0, 0, 3, 1, -1}};
  const Panel p1 = test::make_panel({0, 0, -1}, {1, 0, -1}, {1, 1, -1.2}, {0, 1, -1.2});
  const Panel p2 = test::make_panel({1, 0, -1}, {2, 0, -1.3}, {2, 1, -1.3}, {1, 1, -1.2});
  const Panel* real[] = {&p1, &p2};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bodies({{p1, p2}}, 1);
    cfg.isDB = r.isDB;
    cfg.isAntiSym = r.isAntiSym;
    cfg.isFS = r.isFS;
    if (r.isDB) state.firstImage = state.lastImage = 2;
    sys.dbBodies.allocate(1);
    // The mirror holds the mirrored panels in reverse order, as strips are reversed.
    Body& mirror = r.isDB ? sys.bodies(2) : sys.dbBodies(1);
    test::set_panels(mirror, {mirrored(p2), mirrored(p1)});
    sys.imagePanel.allocate(1, 2);
    sys.imagePanel(1, 1) = 2;
    sys.imagePanel(1, 2) = 1;
    if (r.isDB)
      INFLUMAT(2, 1, 1);
    else
      INFLUMATDOUBLE(2, 1, 1);
    const Body& b = sys.bodies(1);
    const DArray& S = r.isDB ? b.influSigma : b.influSigmaDB;
    const DArray& M = r.isDB ? b.influMu : b.influMuDB;
    for (int i = 1; i <= 2; ++i)
      for (int c = 1; c <= 2; ++c) {
        const Vec3& P = real[i - 1]->centre;
        const InfluCoeff d = INFLUCOEFF(P[0], P[1], P[2], *real[c - 1], 1, 1);
        const InfluCoeff m = INFLUCOEFF(P[0], P[1], P[2], mirror.panels(sys.imagePanel(1, c)), 1, 1);
        EXPECT_DOUBLE_EQ(S(i, c), d.srcCoeff + r.srcSign * m.srcCoeff);
        EXPECT_DOUBLE_EQ(M(i, c), (i == c ? -0.5 : d.dblCoeff) + r.dblSign * m.dblCoeff);
      }
    reset_state();
  }
}

// Sources given: influSigma is not kept, and sourceTerm is its product with
// the sources (with and without images folded in); influMu is as without
// them, bit for bit, whatever the thread count; compute_source_term gives the
// same term for new sources and leaves influMu alone.
TEST_F(InfluMat, SourceTermInPlaceOfTheSourceMatrix) {
  for (const int isDB : {0, 1}) {
    SCOPED_TRACE(isDB ? "with images" : "lone body");
    bodies({{}}, 1);
    test::set_mesh(sys.bodies(1), sphere_mesh(1.0, 12, 8));
    Body& b = sys.bodies(1);
    b.panels(1).centre[2] -= 0.05;  // not symmetric about z = 0
    const int n = b.nPanels;
    if (isDB) {
      cfg.isDB = 1;
      state.firstImage = state.lastImage = 2;
      sys.imagePanel.allocate(1, n);
      Body& img = sys.bodies(2);
      std::vector<Panel> m;
      for (int j = 1; j <= n; ++j) m.push_back(mirrored(b.panels(j)));
      test::set_panels(img, m);
      for (int j = 1; j <= n; ++j) sys.imagePanel(1, j) = j;
    }
    std::vector<double> sigma(n), sigma2(n);
    for (int j = 0; j < n; ++j) {
      sigma[j] = std::cos(0.3 * j);
      sigma2[j] = std::sin(0.7 * j);
    }
    INFLUMAT(n, 1, 1);
    const DArray S = b.influSigma, M = b.influMu;
    const auto expect_product = [&](const std::vector<double>& g) {
      for (int i = 1; i <= n; ++i) {
        double t = 0.0, size = 0.0;
        for (int c = 1; c <= n; ++c) {
          t += S(i, c) * g[c - 1];
          size += std::fabs(S(i, c) * g[c - 1]);
        }
        EXPECT_TRUE(Approx(b.sourceTerm(i), t, 1e-15 * size)) << i;
      }
    };
    const int saved = omp_get_max_threads();
    for (const int threads : {1, 4}) {
      omp_set_num_threads(threads);
      INFLUMAT(n, 1, 1, sigma.data());
      EXPECT_FALSE(b.influSigma.allocated());
      ASSERT_EQ(b.influMu.size(), M.size());
      EXPECT_EQ(std::memcmp(b.influMu.data(), M.data(), sizeof(double) * n * n), 0);
      ASSERT_EQ(b.sourceTerm.size(), n);
      expect_product(sigma);
    }
    omp_set_num_threads(saved);
    b.influMu.fill(7.0);
    compute_source_term(n, 1, 1, sigma2.data());
    EXPECT_EQ(b.influMu(2, 3), 7.0);
    expect_product(sigma2);
    reset_state();
  }
}

// With a free surface it is a target surface too, and its columns follow the bodies'.
TEST_F(InfluMat, FreeSurfaceRowsAndColumns) {
  bodies({{test::make_panel({0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1})}}, 1);
  cfg.isFS = 1;
  const Array<Panel> fs = test::sheet(test::stations(2, -1.0, 1.5), test::stations(1, -0.5, 2.0));
  Body& f = sys.bodies(2);
  f.nPanels = 2;
  f.panels = fs;
  for (int i = 1; i <= 2; ++i) INFLUMAT(3, 2, i);
  EXPECT_EQ(sys.bodies(2).influMu.rows(), 2);
  EXPECT_EQ(sys.bodies(2).influMu.cols(), 3);
  EXPECT_EQ(sys.bodies(2).influMu(1, 2), -0.5);
  EXPECT_EQ(sys.bodies(2).influMu(2, 3), -0.5);
  EXPECT_EQ(sys.bodies(1).influMu(1, 1), -0.5);
  const Vec3& P = sys.bodies(1).panels(1).centre;
  EXPECT_EQ(sys.bodies(1).influSigma(1, 3), INFLUCOEFF(P[0], P[1], P[2], fs(2), 1, 1).srcCoeff);
}

// A repeated build reuses the arrays and rewrites every entry; the matrices
// do not depend on the number of threads.
TEST_F(InfluMat, RepeatedBuildAndThreadCount) {
  bodies({{}});
  test::set_mesh(sys.bodies(1), sphere_mesh(1.0, 24, 16));
  const int n = sys.bodies(1).nPanels;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  INFLUMAT(n, 1, 1);
  const DArray sigma1 = sys.bodies(1).influSigma, mu1 = sys.bodies(1).influMu;
  sys.bodies(1).influSigma.fill(NAN);
  sys.bodies(1).influMu.fill(NAN);
  const double* before = sys.bodies(1).influMu.data();
  omp_set_num_threads(4);
  INFLUMAT(n, 1, 1);
  omp_set_num_threads(saved);
  const Body& b = sys.bodies(1);
  EXPECT_EQ(b.influMu.data(), before);
  ASSERT_EQ(b.influMu.rows(), n);
  ASSERT_EQ(b.influMu.cols(), n);
  const std::size_t bytes = sizeof(double) * n * n;
  EXPECT_EQ(std::memcmp(b.influSigma.data(), sigma1.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(b.influMu.data(), mu1.data(), bytes), 0);
}

// The double-body matrices (symmetric and antisymmetric base flow) do not
// depend on the number of threads either.
TEST_F(InfluMat, DoubleBodyMatricesOnAnyThreadCount) {
  for (int isFS : {2, 3}) {
    SCOPED_TRACE(isFS);
    bodies({{}});
    cfg.isFS = isFS;
    test::set_mesh(sys.bodies(1), sphere_mesh(1.0, 24, 16));
    const int n = sys.bodies(1).nPanels;
    // The copy: the body raised by 2.5, its panels numbered in reverse.
    sys.dbBodies.allocate(1);
    Body& copy = sys.dbBodies(1);
    copy = sys.bodies(1);
    for (int j = 1; j <= n; ++j)
      for (int c = 1; c <= 4; ++c) copy.panels(j).corner(c)[2] += 2.5;
    COMPPANELPROP(n, copy.panels);
    sys.imagePanel.allocate(1, n);
    for (int j = 1; j <= n; ++j) sys.imagePanel(1, j) = n + 1 - j;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    INFLUMATDOUBLE(n, 1, 1);
    const DArray sigma1 = sys.bodies(1).influSigmaDB, mu1 = sys.bodies(1).influMuDB;
    omp_set_num_threads(4);
    INFLUMATDOUBLE(n, 1, 1);
    omp_set_num_threads(saved);
    const Body& b = sys.bodies(1);
    const std::size_t bytes = sizeof(double) * n * n;
    EXPECT_EQ(std::memcmp(b.influSigmaDB.data(), sigma1.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(b.influMuDB.data(), mu1.data(), bytes), 0);
    reset_state();
  }
}

// Matrices beyond the memory: the 64-bit size of panels x columns is asked
// for and refused, which is an error stop with its message and status 10.
TEST_F(InfluMat, MatrixBeyondMemoryIsAnErrorStop) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an allocation of this size";
#endif
  paths.workDir = test::scratch_dir().string() + "/";
  bodies({{}});
  sys.bodies(1).nPanels = 1 << 20;  // 2^20 x (2^31 - 1) entries: 2^51 in 64 bits
  struct Row {
    const char* name;
    void (*build)();
  };
  const Row rows[] = {{"body matrices", [] { INFLUMAT(2147483647, 0, 1); }},
                      {"double-body matrices", [] { INFLUMATDOUBLE(2147483647, 0, 1); }}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStdout();
    EXPECT_THROW(r.build(), RunStop);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("1048576 x 2147483647"), std::string::npos) << out;
    EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
  }
}

// A stop signal while the matrices are made (seen: a minute at 20,000
// panels without a look at it) stops the run once the tiles in hand are
// done, before the matrices are used.
TEST_F(InfluMat, StopSignalEndsTheBuild) {
  paths.workDir = test::scratch_dir().string() + "/";
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  state.firstImage = state.lastImage = 3;
  Body& b = sys.bodies(1);
  fill_body(b, sphere_mesh(1.0, 8, 8));
  COMPPANELPROP(b.nPanels, b.panels);
  clear_stop_signal();
  install_stop_signals();
  raise(SIGTERM);
  testing::internal::CaptureStdout();
  EXPECT_THROW(INFLUMAT(64, 1, 1), RunStop);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error ! The run has been ended by SIGTERM."),
            std::string::npos);
  EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
  signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace tarvik

// Direct resolution: doublets and free-surface sources from the stored factors,
// the right-hand side left as it was, image doublets mirrored.
#include <gtest/gtest.h>

#include "run/state.hpp"
#include "solve/factorlu.hpp"
#include "solve/solvedirect.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Checks SOLVEDIRECT against a system whose answer is known beforehand. The fixture sizes the
// bodies, factorises a matrix and forms the right-hand side from a chosen solution, so each test
// only compares panel values with that solution. Unknowns run through the panels of body 1, then
// body 2, then the free surface. Settings must be in place before the solve, and state is reset
// before each rebuild.
class SolveDirectTest : public test::StateTest {
 protected:
  // Bodies of 2 and 1 panels and, with nfs > 0, a free surface of nfs panels;
  // globMat a diagonally dominant matrix, factorised, and rhs = globMat x0.
  void build(int isFS, int nfs) {
    cfg.nBodies = 2;
    cfg.isFS = isFS;
    state.nfs = nfs;
    N = 3 + nfs;
    sys.bodies.allocate(2 + (nfs > 0 ? 1 : 0));
    const int np[] = {2, 1, nfs};
    for (int s = 1; s <= sys.bodies.size(); ++s) {
      sys.bodies(s).nPanels = np[s - 1];
      sys.bodies(s).panels.allocate(np[s - 1]);
    }
    DArray a(N, N);
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= N; ++i) a(i, j) = (i == j ? 5.0 : 0.0) + 0.3 * i - 0.2 * j;
    // The right-hand side below is formed from a, so the factorisation works on its own copy.
    DArray a0 = a;
    testing::internal::CaptureStdout();
    factor_lu(a0, lu);
    testing::internal::GetCapturedStdout();
    // The loop accumulates with +=, so it relies on freshly allocated entries being zero.
    rhs.allocate(N);
    for (int i = 1; i <= N; ++i)
      for (int j = 1; j <= N; ++j) rhs(i) += a(i, j) * x0(j);
  }
  // Gives -0.5, 0, 0.5, 1, 1.5 for k = 1 to 5, so a value stored on the wrong panel shows up.
  static double x0(int k) { return 0.5 * k - 1.0; }
  int N = 0;
  LUFactors lu;
  DArray rhs;
};

TEST_F(SolveDirectTest, DoubletsAndFreeSurfaceSourcesByModel) {
  struct Case {
    int isFS;
    bool storesSources;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{4, true}, Case{5, true}}) {
    SCOPED_TRACE("isFS " + std::to_string(c.isFS));
    reset_state();
    build(c.isFS, c.isFS > 0 ? 2 : 0);
    // A marker outside the solution: with isFS 2 it must survive, though unknowns 4 and 5 solve to
    // 1 and 1.5.
    if (c.isFS > 0)
      for (int k = 1; k <= 2; ++k) sys.bodies(3).panels(k).sigma = -9.0;
    const DArray rhs0 = rhs;
    SOLVEDIRECT(N, 3, lu, rhs);
    EXPECT_TRUE(Approx(sys.bodies(1).panels(1).mu, x0(1), 1e-13));
    EXPECT_TRUE(Approx(sys.bodies(1).panels(2).mu, x0(2), 1e-13));
    EXPECT_TRUE(Approx(sys.bodies(2).panels(1).mu, x0(3), 1e-13));
    for (int k = 1; k <= (c.isFS > 0 ? 2 : 0); ++k) {
      EXPECT_TRUE(Approx(sys.bodies(3).panels(k).sigma, c.storesSources ? x0(3 + k) : -9.0, 1e-13));
    }
    for (int i = 1; i <= N; ++i) EXPECT_EQ(rhs(i), rhs0(i)) << "rhs changed";
  }
}

TEST_F(SolveDirectTest, ImageBodiesCarryTheMirroredDoublets) {
  for (int anti : {0, 1}) {
    SCOPED_TRACE(anti ? "antisymmetric" : "symmetric");
    reset_state();
    build(0, 0);
    cfg.isDB = 1;
    cfg.isAntiSym = anti;
    state.firstImage = 3;
    state.lastImage = 4;
    Array<Body> b(4);
    for (int s = 1; s <= 2; ++s) b(s) = sys.bodies(s);
    b(3) = sys.bodies(1);
    b(4) = sys.bodies(2);
    sys.bodies = b;
    sys.imagePanel.allocate(2, 2);
    // Row is the real body, column its panel, value the image's panel: the doublet of panel 1 goes
    // to panel 2 of body 3.
    sys.imagePanel(1, 1) = 2;  // the mirror numbering may differ from the body's
    sys.imagePanel(1, 2) = 1;
    sys.imagePanel(2, 1) = 1;
    SOLVEDIRECT(N, 3, lu, rhs);
    const double s = anti ? -1.0 : 1.0;
    EXPECT_EQ(sys.bodies(3).panels(2).mu, s * sys.bodies(1).panels(1).mu);
    EXPECT_EQ(sys.bodies(3).panels(1).mu, s * sys.bodies(1).panels(2).mu);
    EXPECT_EQ(sys.bodies(4).panels(1).mu, s * sys.bodies(2).panels(1).mu);
  }
}

}  // namespace
}  // namespace tarvik

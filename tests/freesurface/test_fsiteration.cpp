// Free-surface part of a non-linear iteration: which model runs before and
// after the solve, the right-hand side restored and given the free-surface
// term, and the residual check of the model.
#include <gtest/gtest.h>

#include <vector>

#include "freesurface/compfsoper.hpp"
#include "freesurface/fsiteration.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class FsIteration : public test::FsTest {
 protected:
  // A 3 x 2 free surface alone; influMu(l, c) = -0.5 on the diagonal plus a
  // small coupling, rhs0(r) = r and rhs holding stale values.
  Body& case_with(int isFS) {
    Body& g = make_grid(3, 2);
    cfg.isFS = isFS;
    cfg.vInf = {1.0, 0.0, 0.0};
    n = g.nPanels;
    g.influMu.allocate(n, n);
    for (int c = 1; c <= n; ++c)
      for (int l = 1; l <= n; ++l) g.influMu(l, c) = l == c ? -0.5 : 0.02 * (l + c);
    rhs0.allocate(n);
    rhs.allocate(n);
    for (int r = 1; r <= n; ++r) {
      rhs0(r) = r;
      rhs(r) = 99.0;
      g.panels(r).sigma = 0.1 * r;
    }
    return g;
  }
  int n = 0;
  DArray rhs0, rhs;
};

TEST_F(FsIteration, UniformStreamModelUpdatesThenMovesThePotentialsToTheRightHandSide) {
  Body& g = case_with(1);
  EXPECT_TRUE(fs_update_before_solve(1, 1, n, 0, rhs0, rhs));
  EXPECT_TRUE(sys.fsKinInv.allocated());
  for (int r = 1; r <= n; ++r) {
    double want = r;
    for (int c = 1; c <= n; ++c) want -= g.influMu(r, c) * g.panels(c).mu;
    EXPECT_TRUE(Approx(rhs(r), want, 1e-13));
    EXPECT_NE(g.panels(r).mu, 0.0);
  }
  fs_update_after_solve();  // nothing for this model
  double reseta = -1, resphi = -1;
  EXPECT_TRUE(fs_residual_check(reseta, resphi));
  EXPECT_LT(reseta, 1e-12);
  EXPECT_NE(screen().find("norme 2 for doublets"), std::string::npos);
}

TEST_F(FsIteration, FoldedModelRestoresTheRightHandSideAndUpdatesAfterTheSolve) {
  Body& g = case_with(5);
  COMPFSOPER(n, n, 0);
  EXPECT_TRUE(fs_update_before_solve(1, 1, n, 0, rhs0, rhs));
  for (int r = 1; r <= n; ++r) EXPECT_EQ(rhs(r), r);
  EXPECT_EQ(g.panels(1).mu, 0.0);
  fs_update_after_solve();
  EXPECT_NE(g.panels(1).mu, 0.0);
  EXPECT_NE(g.panels(1).etaFS, 0.0);
  double reseta = -1, resphi = -1;
  EXPECT_FALSE(fs_residual_check(reseta, resphi));
  EXPECT_EQ(reseta, 0.0);
}

TEST_F(FsIteration, NothingWithoutAFreeSurfaceOrBeforeTheStartStep) {
  case_with(0);
  EXPECT_FALSE(fs_update_before_solve(1, 1, n, 0, rhs0, rhs));
  cfg.isFS = 1;
  state.fsStartStep = 3;
  EXPECT_FALSE(fs_update_before_solve(2, 1, n, 0, rhs0, rhs));
  for (int r = 1; r <= n; ++r) EXPECT_EQ(rhs(r), 99.0);
  EXPECT_FALSE(sys.fsKinInv.allocated());
}

}  // namespace
}  // namespace tarvik

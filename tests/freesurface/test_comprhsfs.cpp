// Free-surface doublet term of the right-hand side against a hand-made
// influence matrix: the columns of every surface taken in the row order of
// the system, and the product.
#include <gtest/gtest.h>

#include "freesurface/comprhsfs.hpp"
#include "fsfixture.hpp"

namespace tarvik {
namespace {

using test::Approx;

class CompRhsFs : public test::FsTest {
 protected:
  // Body 1 (3 panels), body 2 (2 panels) and a 2 x 2 free surface: N = 9,
  // Nb = 5, nfs = 4; influMu(j, c) of surface s = 100 s + 10 j + c.
  void SetUp() override {
    FsTest::SetUp();
    cfg.nBodies = 2;
    cfg.isFS = 1;
    sys.bodies.allocate(3);
    const int np[3] = {3, 2, 4};
    for (int s = 1; s <= 3; ++s) {
      Body& b = sys.bodies(s);
      b.nPanels = np[s - 1];
      b.panels.allocate(b.nPanels);
      b.influMu.allocate(b.nPanels, N);
      for (int j = 1; j <= b.nPanels; ++j)
        for (int c = 1; c <= N; ++c) b.influMu(j, c) = 100.0 * s + 10.0 * j + c;
    }
    for (int k = 1; k <= nfs; ++k) sys.bodies(3).panels(k).mu = 0.5 * k - 1.0;
  }
  static constexpr int N = 9, Nb = 5, nfs = 4;
};

TEST_F(CompRhsFs, SubtractsTheFreeSurfaceDoubletPotential) {
  DArray rhs(N);
  for (int r = 1; r <= N; ++r) rhs(r) = r;
  COMPRHSFS(N, Nb, nfs, rhs);
  // Row r of the system: surface s and its panel j.
  const int surf[N] = {1, 1, 1, 2, 2, 3, 3, 3, 3};
  const int pan[N] = {1, 2, 3, 1, 2, 1, 2, 3, 4};
  for (int r = 1; r <= N; ++r) {
    double want = r;
    for (int c = 1; c <= nfs; ++c) {
      const double m = 100.0 * surf[r - 1] + 10.0 * pan[r - 1] + Nb + c;
      want -= m * (0.5 * c - 1.0);
    }
    EXPECT_TRUE(Approx(rhs(r), want, 1e-12)) << "row " << r;
  }
}

TEST_F(CompRhsFs, ZeroPotentialsLeaveTheRightHandSide) {
  for (int k = 1; k <= nfs; ++k) sys.bodies(3).panels(k).mu = 0.0;
  DArray rhs(N);
  for (int r = 1; r <= N; ++r) rhs(r) = -3.0 * r;
  COMPRHSFS(N, Nb, nfs, rhs);
  for (int r = 1; r <= N; ++r) EXPECT_EQ(rhs(r), -3.0 * r);
}

}  // namespace
}  // namespace tarvik

// Layout of the global matrices, checked on synthetic surface blocks whose
// entries encode (surface, row, column).
#include <gtest/gtest.h>

#include <cmath>

#include "freesurface/compfsoper.hpp"
#include "run/state.hpp"
#include "solve/buildglobalmat.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

double code(int s, int j, int c) { return 10000.0 * s + 100.0 * j + c; }

// Bodies with the given panel counts, then a free-surface element of nfs
// panels when nfs > 0; influMu(j, c) = code(s, j, c), influSigma = -code.
void make_surfaces(const std::vector<int>& bodyPanels, int nfs, int isFS) {
  cfg.nBodies = static_cast<int>(bodyPanels.size());
  cfg.isFS = isFS;
  const int nSurf = cfg.nBodies + (nfs > 0 ? 1 : 0);
  int N = nfs;
  for (int np : bodyPanels) N += np;
  sys.bodies.allocate(nSurf);
  for (int s = 1; s <= nSurf; ++s) {
    Body& b = sys.bodies(s);
    b.nPanels = s <= cfg.nBodies ? bodyPanels[s - 1] : nfs;
    b.influMu.allocate(b.nPanels, N);
    b.influSigma.allocate(b.nPanels, N);
    for (int c = 1; c <= N; ++c)
      for (int j = 1; j <= b.nPanels; ++j) {
        b.influMu(j, c) = code(s, j, c);
        b.influSigma(j, c) = -code(s, j, c);
      }
  }
}

class BuildGlobalMatTest : public test::StateTest {};

struct LayoutCase {
  const char* name;
  int isFS;
  int nfs;
};

TEST_F(BuildGlobalMatTest, RowsAreSurfacePanelsColumnsAreDoubletsThenFreeSurfaceSources) {
  const LayoutCase cases[] = {
      {"no free surface", 0, 0}, {"Neumann-Kelvin", 1, 2}, {"non-linear", 4, 2}, {"folded operators", 5, 2}};
  for (const auto& lc : cases) {
    SCOPED_TRACE(lc.name);
    reset_state();
    make_surfaces({3, 2}, lc.nfs, lc.isFS);
    const int Nb = 5, N = Nb + lc.nfs;
    // fs5Mat(r, k) = r + 0.5 k, held in the free-surface columns of influMu.
    const int rowSurf[] = {1, 1, 1, 2, 2, 3, 3};
    const int rowPanel[] = {1, 2, 3, 1, 2, 1, 2};
    if (lc.isFS == 5)
      for (int k = 1; k <= lc.nfs; ++k)
        for (int r = 1; r <= N; ++r) fs5_coupling(sys.bodies(rowSurf[r - 1]), Nb, rowPanel[r - 1], k) = r + 0.5 * k;
    DArray globMat(N, N);
    globMat.fill(std::nan(""));  // nothing of earlier contents may survive
    BUILDGLOBALMAT(N, globMat);
    // (surface, panel) of each row: body 1 panels 1-3, body 2 panels 1-2, free surface 1-2.
    for (int r = 1; r <= N; ++r)
      for (int c = 1; c <= N; ++c) {
        const int s = rowSurf[r - 1], j = rowPanel[r - 1];
        double expected = c <= Nb ? code(s, j, c) : -code(s, j, c);
        if (lc.isFS == 5 && c > Nb) expected -= 9.81 * (r + 0.5 * (c - Nb));
        EXPECT_EQ(globMat(r, c), expected) << "row " << r << " column " << c;
      }
  }
}

TEST_F(BuildGlobalMatTest, DoubleBodyMatrixStacksTheBodyBlocks) {
  cfg.nBodies = 2;
  sys.bodies.allocate(2);
  const int np[] = {2, 3};
  for (int s = 1; s <= 2; ++s) {
    Body& b = sys.bodies(s);
    b.nPanels = np[s - 1];
    b.influMuDB.allocate(b.nPanels, 5);
    for (int c = 1; c <= 5; ++c)
      for (int j = 1; j <= b.nPanels; ++j) b.influMuDB(j, c) = code(s, j, c);
  }
  DArray dbMat(5, 5);
  BUILDGLOBALMATDB(5, dbMat);
  const int rowSurf[] = {1, 1, 2, 2, 2};
  const int rowPanel[] = {1, 2, 1, 2, 3};
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(dbMat(r, c), code(rowSurf[r - 1], rowPanel[r - 1], c));
}

}  // namespace
}  // namespace tarvik

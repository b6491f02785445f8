// The known free-surface potentials move to the right-hand side of the
// doublet system: their doublet influence at every collocation point is
// subtracted, the free-surface sources remaining the unknowns.
#include "freesurface/comprhsfs.hpp"

#include <algorithm>

#include "freesurface/fsstencil.hpp"
#include "run/blas.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// M(r_s + j, c) = influMu(j, Nb + c) of surface s, surfaces 1 .. nBodies + 1.
void gather_fs_columns(int N, int Nb, int nfs, DArray& M) {
  if (!M.allocated() || M.rows() != N || M.cols() != nfs) M.allocate(N, nfs);
  M.fill(0.0);
  std::int64_t r = 0;
  for (int s = 1; s <= cfg.nBodies + 1; ++s) {
    const Body& surf = sys.bodies(s);
    for (int c = 1; c <= nfs; ++c) {
      const double* src = surf.influMu.col(Nb + c);
      std::copy(src, src + surf.nPanels, M.col(c) + r);
    }
    r += surf.nPanels;
  }
}

}  // namespace

void COMPRHSFS(int iteration, int N, int Nb, int nfs, DArray& M, DArray& rhs) {
  if (iteration == 1) gather_fs_columns(N, Nb, nfs, M);
  if (N < 1 || nfs < 1) return;
  const std::vector<double> m = fs::gather(fs::grid(), &Panel::mu);
  const char trans = 'N';
  const int one = 1;
  const double alpha = -1.0, beta = 1.0;
  dgemv_(&trans, &N, &nfs, &alpha, M.data(), &N, m.data(), &one, &beta, rhs.data(), &one);
}

}  // namespace tarvik

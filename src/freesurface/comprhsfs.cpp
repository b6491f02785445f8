// The known free-surface potentials move to the right-hand side of the
// doublet system: their doublet influence at every collocation point is
// subtracted, the free-surface sources remaining the unknowns.
#include "freesurface/comprhsfs.hpp"

#include <cstdint>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/passes.hpp"
#include "run/state.hpp"

namespace tarvik {

void add_free_surface_columns(int Nb, int nfs, double alpha, const double* x, double* y) {
  // Row block by row block: each surface's rows of M are its own influMu.
  std::int64_t r = 0;
  for (int s = 1; s <= cfg.nBodies + 1; ++s) {
    const Body& surf = sys.bodies(s);
    const int rows = surf.nPanels;
    if (rows > 0) gemv_rows(rows, nfs, alpha, surf.influMu.col(Nb + 1), rows, x, 1.0, y + r);
    r += rows;
  }
}

void COMPRHSFS(int N, int Nb, int nfs, DArray& rhs) {
  if (N < 1 || nfs < 1) return;
  const std::vector<double> m = fs::gather(fs::grid(), &Panel::mu);
  add_free_surface_columns(Nb, nfs, -1.0, m.data(), rhs.data());
}

}  // namespace tarvik

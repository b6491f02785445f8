// Operators of the folded free-surface model: the discrete time and
// advection operator D of the free-surface grid, the inverse of D D, and the
// coupling of the free-surface potentials into every row of the doublet
// system through that inverse.
#include "freesurface/compfsoper.hpp"

#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/blas.hpp"
#include "run/state.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

void ensure(DArray& a, int n1, int n2) {
  if (!a.allocated() || a.rows() != n1 || a.cols() != n2) a.allocate(n1, n2);
}

// C := A B (DGEMM, no transposition), A (m, k), B (k, n).
void product(const DArray& A, const DArray& B, DArray& C, int m, int k, int n) {
  if (m < 1 || n < 1 || k < 1) return;
  const char t = 'N';
  const double one = 1.0, zero = 0.0;
  dgemm_(&t, &t, &m, &n, &k, &one, A.data(), &m, B.data(), &k, &zero, C.data(), &m);
}

void build_operators(int N, int nfs, int Nb, const std::vector<double>& w) {
  const Body& g = fs::grid();
  const fs::Spacing h = fs::uniform_spacing(g);
  ensure(sys.fsDx, nfs, nfs);
  ensure(sys.fs5Mat, N, nfs);
  sys.fsDx.fill(0.0);
  fs::add_upwind_uniform(sys.fsDx, g, fs::Axis::X, cfg.vInf.x(), h.dx, w, fs::Closure::Clamp);
  fs::add_upwind_uniform(sys.fsDx, g, fs::Axis::Y, cfg.vInf.y(), h.dy, w, fs::Closure::Clamp);
  if (!cfg.isSteady)
    for (int p = 1; p <= nfs; ++p) sys.fsDx(p, p) += 1.0 / cfg.dt;

  DArray R(nfs, nfs);
  product(sys.fsDx, sys.fsDx, R, nfs, nfs, nfs);
  INVERTLU(nfs, R, sys.fs5Inv);

  // Minus the free-surface doublet columns of every surface, stacked in the
  // row order of the system.
  DArray G(N, nfs);
  std::int64_t r = 0;
  for (int s = 1; s <= cfg.nBodies + 1; ++s) {
    const Body& surf = sys.bodies(s);
    for (int l = 1; l <= surf.nPanels; ++l)
      for (int c = 1; c <= nfs; ++c) G(r + l, c) = -surf.influMu(l, Nb + c);
    r += surf.nPanels;
  }
  product(G, sys.fs5Inv, sys.fs5Mat, N, nfs, nfs);
  sys.fsOperStream = cfg.vInf;
}

}  // namespace

void COMPFSOPER(int N, int nfs, int Nb) {
  build_operators(N, nfs, Nb, {1.6666666666666667, -2.5, 1.0, -0.16666666666666666});
}

void COMPFSOPER2(int N, int nfs, int Nb) { build_operators(N, nfs, Nb, fs::upwind_weights(3)); }

}  // namespace tarvik

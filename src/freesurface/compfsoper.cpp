// Operators of the folded free-surface model: the discrete time and
// advection operator D of the free-surface grid, the band LU factors of D D
// that stand for its inverse, and the coupling of the free-surface
// potentials into every row of the doublet system through that inverse.
#include "freesurface/compfsoper.hpp"

#include <algorithm>
#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

// Rows of the coupling formed at a time: a block of G transposed, solved
// in place, small beside G itself.
constexpr int kCouplingBlock = 256;

void build_operators(int N, int nfs, int Nb, const std::vector<double>& w) {
  const Body& g = fs::grid();
  const fs::Spacing h = fs::uniform_spacing(g);
  fs::reset_grid_operator(sys.fsDx, g);
  fs::add_upwind_uniform(sys.fsDx, g, fs::Axis::X, cfg.vInf.x(), h.dx, w, fs::Closure::Clamp);
  fs::add_upwind_uniform(sys.fsDx, g, fs::Axis::Y, cfg.vInf.y(), h.dy, w, fs::Closure::Clamp);
  if (!cfg.isSteady)
    for (int p = 1; p <= nfs; ++p) sys.fsDx(p, p) += 1.0 / cfg.dt;
  sys.fsDx.shrink_to_fit();
  INVERTBAND(nfs, band_product(sys.fsDx, sys.fsDx), sys.fs5Inv);

  // fs5Mat = G (D D)^-1 with G minus the free-surface doublet columns of
  // every surface, in the row order of the system: each block of its rows is
  // (D D)^-T applied to the block of G transposed, written back where the
  // block of G lay (fs5_coupling).
  std::vector<int> surface(static_cast<std::size_t>(N)), local(static_cast<std::size_t>(N));
  for (int s = 1, r = 0; s <= cfg.nBodies + 1; ++s)
    for (int l = 1; l <= sys.bodies(s).nPanels; ++l, ++r) {
      surface[static_cast<std::size_t>(r)] = s;
      local[static_cast<std::size_t>(r)] = l;
    }
  const int ld = std::max(nfs, 1);
  std::vector<double> block(static_cast<std::size_t>(ld) * kCouplingBlock);
  for (int r0 = 1; r0 <= N; r0 += kCouplingBlock) {
    check_stop_signal();  // a block takes milliseconds, all of them seconds
    const int m = std::min(kCouplingBlock, N - r0 + 1);
    for (int k = 0; k < m; ++k) {
      const std::size_t r = static_cast<std::size_t>(r0 - 1 + k);
      const Body& surf = sys.bodies(surface[r]);
      for (int c = 1; c <= nfs; ++c)
        block[static_cast<std::size_t>(k) * ld + (c - 1)] = -surf.influMu(local[r], Nb + c);
    }
    sys.fs5Inv.solve_transposed(m, block.data(), ld);
    for (int k = 0; k < m; ++k) {
      const std::size_t r = static_cast<std::size_t>(r0 - 1 + k);
      Body& surf = sys.bodies(surface[r]);
      for (int c = 1; c <= nfs; ++c)
        fs5_coupling(surf, Nb, local[r], c) = block[static_cast<std::size_t>(k) * ld + (c - 1)];
    }
  }
}

}  // namespace

double& fs5_coupling(Body& surf, int Nb, int panel, int k) { return surf.influMu(panel, Nb + k); }

void COMPFSOPER(int N, int nfs, int Nb) {
  build_operators(N, nfs, Nb, {1.6666666666666667, -2.5, 1.0, -0.16666666666666666});
}

void COMPFSOPER2(int N, int nfs, int Nb) { build_operators(N, nfs, Nb, fs::upwind_weights(3)); }

}  // namespace tarvik

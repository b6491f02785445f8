// Right-looking blocked LU factorisation with partial pivoting and a
// look-ahead of one panel, on a grid of tiles fixed by the order alone: the
// same factors on any number of threads.
#include "solve/tiledlu.hpp"

#include <omp.h>

#include <algorithm>
#include <cstdint>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

constexpr int kPanel = 128;     // columns of a panel, and of the block row it solves
constexpr int kTileCols = 256;  // columns of a tile of the block row
// Side of the square tiles of the trailing update: each tile's call packs
// its slices of L and U anew, which costs the less the larger the tile.
constexpr int kTileMin = 256, kTileMax = 1024;

// The library's routines of either precision.
void getrf(int m, int n, double* a, int lda, int* ipiv, int* info) { dgetrf_(&m, &n, a, &lda, ipiv, info); }
void getrf(int m, int n, float* a, int lda, int* ipiv, int* info) { sgetrf_(&m, &n, a, &lda, ipiv, info); }
void laswp(int n, double* a, int lda, int k1, int k2, const int* ipiv) {
  const int inc = 1;
  dlaswp_(&n, a, &lda, &k1, &k2, ipiv, &inc);
}
void laswp(int n, float* a, int lda, int k1, int k2, const int* ipiv) {
  const int inc = 1;
  slaswp_(&n, a, &lda, &k1, &k2, ipiv, &inc);
}
void trsm_lower_unit(int m, int n, const double* l, int lda, double* b) {
  const double one = 1.0;
  dtrsm_("L", "L", "N", "U", &m, &n, &one, l, &lda, b, &lda);
}
void trsm_lower_unit(int m, int n, const float* l, int lda, float* b) {
  const float one = 1.0f;
  strsm_("L", "L", "N", "U", &m, &n, &one, l, &lda, b, &lda);
}
void gemm_minus(int m, int n, int k, const double* a, const double* b, double* c, int lda) {
  const double minus = -1.0, one = 1.0;
  dgemm_("N", "N", &m, &n, &k, &minus, a, &lda, b, &lda, &one, c, &lda);
}
void gemm_minus(int m, int n, int k, const float* a, const float* b, float* c, int lda) {
  const float minus = -1.0f, one = 1.0f;
  sgemm_("N", "N", &m, &n, &k, &minus, a, &lda, b, &lda, &one, c, &lda);
}

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// Tiles across a trailing matrix of order m, up to the largest side: a
// dozen tiles or more for a team of a few threads to share.
constexpr int kTilesAcross = 4;
int tile_side(int m) { return std::clamp((ceil_div(m, kTilesAcross) + 63) / 64 * 64, kTileMin, kTileMax); }

// The matrix in factorisation, with the steps that make one panel.
template <class T>
struct Tiled {
  T* a;
  int n;
  int lda;
  int* ipiv;

  T* at(int i, int j) const { return a + i + static_cast<std::int64_t>(j) * lda; }
  int width(int j0) const { return std::min(kPanel, n - j0); }

  // Factors of the panel from column j0, its rows and below; its pivots
  // made absolute. Returns the absolute index of a zero pivot, or 0.
  int factor_panel(int j0) const {
    int info = 0;
    getrf(n - j0, width(j0), at(j0, j0), lda, ipiv + j0, &info);
    for (int i = j0; i < j0 + width(j0); ++i) ipiv[i] += j0;
    return info > 0 ? j0 + info : 0;
  }

  // Columns [c0, c1) of the panel's block row: its interchanges, then the
  // solve with its unit lower triangle, giving the rows of U.
  void solve_block_row(int j0, int c0, int c1) const {
    laswp(c1 - c0, at(0, c0), lda, j0 + 1, j0 + width(j0), ipiv);
    trsm_lower_unit(width(j0), c1 - c0, at(j0, j0), lda, at(j0, c0));
  }

  // A(r0:r1, c0:c1) -= L(r0:r1, panel j0) U(panel j0, c0:c1), 0-based, ends excluded.
  void update(int j0, int r0, int r1, int c0, int c1) const {
    gemm_minus(r1 - r0, c1 - c0, width(j0), at(r0, j0), at(j0, c0), at(r0, c0), lda);
  }

  // Columns [c0, c1) of the block row of panel j0 solved: the next panel as
  // one tile, the columns after it in tiles of kTileCols.
  int block_row_tiles(int j0) const {
    return 1 + ceil_div(n - j0 - width(j0) - width(j0 + kPanel), kTileCols);
  }
  void block_row_tile(int j0, int t, int& c0, int& c1) const {
    const int j1 = j0 + width(j0), next = j1 + width(j1);
    c0 = t == 0 ? j1 : next + (t - 1) * kTileCols;
    c1 = t == 0 ? next : std::min(n, c0 + kTileCols);
  }
};

// One step: the block row of panel j0 solved, the next panel updated and
// factored by one thread, the columns after it updated by the team; run by
// every thread of the region. A zero pivot of the next panel goes into info
// unless an earlier panel had one. Once a stop signal has come the tiles
// are left undone: the factors are not used.
template <class T>
void step(const Tiled<T>& m, int j0, int& info) {
  const int j1 = j0 + m.width(j0), next = j1 + m.width(j1);
#pragma omp for schedule(static)
  for (int t = 0; t < m.block_row_tiles(j0); ++t) {
    if (stop_signal_pending()) continue;
    int c0 = 0, c1 = 0;
    m.block_row_tile(j0, t, c0, c1);
    m.solve_block_row(j0, c0, c1);
  }
#pragma omp single nowait
  {
    m.update(j0, j1, m.n, j1, next);
    const int z = m.factor_panel(j1);
    if (info == 0) info = z;
  }
  const int side = tile_side(m.n - j1);
  const int rowTiles = ceil_div(m.n - j1, side);
  const int tiles = rowTiles * ceil_div(m.n - next, side);
  // The look-ahead thread joins late: the tiles go to the threads as they
  // come free, which changes no tile.
#pragma omp for schedule(dynamic, 1)
  for (int t = 0; t < tiles; ++t) {
    if (stop_signal_pending()) continue;
    const int r0 = j1 + (t % rowTiles) * side;
    const int c0 = next + (t / rowTiles) * side;
    m.update(j0, r0, std::min(m.n, r0 + side), c0, std::min(m.n, c0 + side));
  }
}

template <class T>
int factor(T* a, int n, int lda, int* ipiv, int team) {
  if (n < 1) return 0;
  const Tiled<T> m{a, n, lda, ipiv};
  const int panels = ceil_div(n, kPanel);
  int info = 0;
  // Set after each step from the stop signal, by one thread for the team, so
  // that every thread leaves the steps at the same one.
  bool stopped = false;
  // Within the region the library runs each call on the calling thread; a
  // team of one runs no region, and the scope keeps its calls on one thread.
  const BlasThreads one(1);
#pragma omp parallel num_threads(team) if (team > 1)
  {
#pragma omp single
    info = m.factor_panel(0);
    for (int p = 0; p + 1 < panels; ++p) {
      step(m, p * kPanel, info);
#pragma omp single
      stopped = stop_signal_pending();
      if (stopped) break;
    }
    // The interchanges of the later panels, on the columns of L of each.
    if (!stopped) {
#pragma omp for schedule(static)
      for (int p = 0; p < panels - 1; ++p) {
        const int j0 = p * kPanel, j1 = j0 + kPanel;
        laswp(kPanel, m.at(0, j0), lda, j1 + 1, n, ipiv);
      }
    }
  }
  if (stopped) check_stop_signal();
  return info;
}

}  // namespace

int factor_tiled(double* a, int n, int lda, int* ipiv, int team) { return factor(a, n, lda, ipiv, team); }
int factor_tiled(float* a, int n, int lda, int* ipiv, int team) { return factor(a, n, lda, ipiv, team); }

}  // namespace tarvik

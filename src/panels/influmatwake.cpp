// Doublet influence of the wake panels on the collocation points of one
// surface, rebuilt at every step as the wake grows and moves: one potential
// kernel per pair, the image or double-body wakes folded onto the real wake
// columns, and boxed wake panels taken out as cored vortex rings.
#include "panels/influmatwake.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "panels/influq.hpp"
#include "panels/targettiles.hpp"
#include "panels/velring.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Number of wake panels in use of the lifting bodies 1..nBodies of list.
[[maybe_unused]] std::int64_t wake_columns(const Array<Body>& list, int nBodies) {
  std::int64_t n = 0;
  for (int k = 1; k <= nBodies; ++k)
    if (list(k).isLifting == 1) n += list(k).nWakePanels;
  return n;
}

// Creates the matrix (nPanels, nWakeMax) when absent.
void ensure_matrix(DArray& W, std::int64_t rows) {
  if (!W.allocated()) W.allocate(rows, state.nWakeMax);
}

// dblCoeff of INFLUCOEFF(P_i, q, 0, 1) at the targets i0..i1-1, times sign,
// written into wc[i] (Add false) or added to it (Add true). The far field
// runs across the targets in SIMD lanes (evaluated in every
// lane, kept in the far ones); the near targets then take the edge formulas.
template <bool Add>
[[gnu::always_inline]] inline void wake_column(const PanelColumn& q, const TargetPoints& t, std::int64_t i0,
                                               std::int64_t i1, double sign, double* __restrict wc) {
  const int n = static_cast<int>(i1 - i0);
  const double cx = q.c[0], cy = q.c[1], cz = q.c[2];
  const double nx = q.n[0], ny = q.n[1], nz = q.n[2];
  const double reach = q.reach, area = q.area, trJ = q.trJ;
  // The moments as locals: read through the record inside the loop they keep
  // it from being vectorised.
  const double J[6] = {q.J[0], q.J[1], q.J[2], q.J[3], q.J[4], q.J[5]};
  const double* x = t.x.data() + i0;
  const double* y = t.y.data() + i0;
  const double* z = t.z.data() + i0;
  wc += i0;
  double nearCount = 0.0;
#pragma omp simd reduction(+ : nearCount)
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double zl = nx * dx + ny * dy + nz * dz;
    const bool far = D > reach;
    const double c = far_doublet_potential(D, zl, area, far_moment_ratio(J, dx, dy, dz, D * D), trJ);
    const double before = Add ? wc[i] : 0.0;
    wc[i] = before + (far ? sign * c : 0.0);
    nearCount += far ? 0.0 : 1.0;
  }
  if (nearCount == 0.0) return;
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (D > reach) continue;
    const double zl = nx * dx + ny * dy + nz * dz;
    wc[i] += sign * influcoeff_near(x[i], y[i], z[i], *q.panel, q.edges, zl, 0, 1).dblCoeff;
  }
}

// wake_column for the columns cols[0..m) of the matrix Wd (leading dimension
// ld), every row of t; a column whose skip flag is set is left alone.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void wake_columns(
    const PanelColumn* cols, const unsigned char* skip, std::int64_t m, const TargetPoints& t, double sign,
    bool add, double* Wd, std::int64_t ld) {
  const std::int64_t rows = static_cast<std::int64_t>(t.x.size());
  for (std::int64_t c = 0; c < m; ++c) {
    if (skip[c]) continue;
    if (add)
      wake_column<true>(cols[c], t, 0, rows, sign, Wd + c * ld);
    else
      wake_column<false>(cols[c], t, 0, rows, sign, Wd + c * ld);
  }
}

// Wake columns at a time of the parallel sweep: each group is written whole,
// down every target row, so that a thread fills whole column slices of the
// matrix and reads each wake record once.
constexpr std::int64_t kColumnGroup = 4;

// wake_columns over the m columns of cols, and
// the next zeros columns of the matrix set to 0, in parallel over groups of
// columns taken in turn (static schedule, one group at a time: the newest
// rows, next to the body, cost the most near-field work and spread over the
// team). Each entry is computed on its own, so the matrix is the same for
// any number of threads.
void fill_wake_columns(const PanelColumn* cols, const unsigned char* skip, std::int64_t m, std::int64_t zeros,
                       const TargetPoints& t, double sign, bool add, double* Wd, std::int64_t ld) {
  const std::int64_t rows = static_cast<std::int64_t>(t.x.size());
  const std::int64_t nGroups = (m + zeros + kColumnGroup - 1) / kColumnGroup;
  const int team = loop_threads(static_cast<double>(rows) * static_cast<double>(m));
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t g = 0; g < nGroups; ++g) {
    const std::int64_t c0 = g * kColumnGroup, c1 = std::min(c0 + kColumnGroup, m + zeros);
    if (c0 < m) wake_columns(cols + c0, skip + c0, std::min(c1, m) - c0, t, sign, add, Wd + c0 * ld, ld);
    for (std::int64_t c = std::max(c0, m); c < c1; ++c) std::fill(Wd + c * ld, Wd + c * ld + rows, 0.0);
  }
}

// Direct wake terms into W, every entry rewritten: the columns in use get the
// coefficients (with cores on, a boxed wake panel adds its cored ring velocity
// to the target panel's vOnset and keeps a zero column), the rest 0.
void fill_real_wakes(Body& target, int nBodies, bool cores, DArray& W) {
  const std::int64_t ld = W.rows(), nCols = W.cols();
  double* Wd = W.data();
  const TargetPoints points(target);
  std::vector<PanelColumn> cols;
  std::vector<unsigned char> boxed;
  std::vector<const Body*> owner;
  for (int k = 1; k <= nBodies; ++k) {
    const Body& b = sys.bodies(k);
    if (b.isLifting != 1) continue;
    for (int l = 1; l <= b.nWakePanels; ++l) {
      cols.emplace_back(b.wakePanels(l));
      boxed.push_back(cores && b.isBox(l) == 1 ? 1 : 0);
      owner.push_back(&b);
    }
  }
  const std::int64_t used = static_cast<std::int64_t>(cols.size());
  fill_wake_columns(cols.data(), boxed.data(), used, nCols - used, points, 1.0, false, Wd, ld);
  // Boxed panels, target by target in the order of the columns.
  if (std::find(boxed.begin(), boxed.end(), 1) != boxed.end())
    for_target_tiles(target.nPanels, state.nWakeTot, [&](std::int64_t i0, std::int64_t i1) {
      for (std::int64_t c = 0; c < used; ++c) {
        if (!boxed[c]) continue;
        double* wc = Wd + c * ld;
        for (std::int64_t i = i0; i < i1; ++i) {
          Panel& p = target.panels(i + 1);
          p.vOnset += VELRING(p.centre[0], p.centre[1], p.centre[2], *cols[c].panel, owner[c]->lengthRef);
          wc[i] = 0.0;
        }
      }
    });
}

// Mirrored wake terms: wake panel imageWakePanel(row, l) of mirrors(k) acts on
// the column of wake panel l of the body it mirrors, with sign; k runs over
// first..last (row = k - first + 1), taking those whose owner lifts.
void fold_mirror_wakes(const Body& target, const Array<Body>& mirrors, int first, int last,
                       const Array<Body>& owners, int ownerFirst, double sign, DArray& W) {
  const IArray& map = sys.imageWakePanel;
  const TargetPoints points(target);
  std::vector<PanelColumn> cols;
  for (int k = first; k <= last; ++k) {
    if (owners(ownerFirst + k - first).isLifting != 1) continue;
    const Body& img = mirrors(k);
    const int row = k - first + 1;
    for (int l = 1; l <= img.nWakePanels; ++l) cols.emplace_back(img.wakePanels(map(row, l)));
  }
  const std::vector<unsigned char> none(cols.size(), 0);
  const std::int64_t used = static_cast<std::int64_t>(cols.size());
  fill_wake_columns(cols.data(), none.data(), used, 0, points, sign, true, W.data(), W.rows());
}

}  // namespace

void INFLUMATWAKE(int nBodies, int iSurf) {
  Body& t = sys.bodies(iSurf);
  ensure_matrix(t.influWake, t.nPanels);
  assert(wake_columns(sys.bodies, nBodies) <= t.influWake.cols());
  fill_real_wakes(t, nBodies, cfg.isBodyCore == 1, t.influWake);
  if (cfg.isDB == 1) {
    // Image wake panels carry no box flags: no vortex core applies to them.
    const double sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
    fold_mirror_wakes(t, sys.bodies, state.firstImage, state.lastImage, sys.bodies, state.firstImage, sign,
                      t.influWake);
  }
}

void INFLUMATWAKEDB(int nBodies, int iBody) {
  Body& t = sys.bodies(iBody);
  ensure_matrix(t.influWakeDB, t.nPanels);
  assert(wake_columns(sys.bodies, nBodies) <= t.influWakeDB.cols());
  fill_real_wakes(t, nBodies, false, t.influWakeDB);
  // The copies' wakes act with the same sign for isFS 2 and 3 (their muDB
  // carries the symmetry); a copy counts when its body lifts.
  fold_mirror_wakes(t, sys.dbBodies, 1, nBodies, sys.bodies, 1, 1.0, t.influWakeDB);
}

}  // namespace tarvik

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

// The target points, the panel centres of the target surface, one
// coordinate array each so that a column runs across them in SIMD lanes.
struct TargetPoints {
  std::vector<double> x, y, z;
  explicit TargetPoints(const Body& target) : x(target.nPanels), y(target.nPanels), z(target.nPanels) {
    for (int i = 0; i < target.nPanels; ++i) {
      const Vec3& P = target.panels(i + 1).centre;
      x[i] = P[0];
      y[i] = P[1];
      z[i] = P[2];
    }
  }
};

// dblCoeff of INFLUCOEFF(P_i, q, 0, 1) at the targets i0..i1-1, times sign,
// written into wc[i] (Add false) or added to it (Add true). The far field
// runs across the targets in SIMD lanes (evaluated in every
// lane, kept in the far ones); the near targets then take the edge formulas.
template <bool Add>
void wake_column(const Panel& q, const TargetPoints& t, std::int64_t i0, std::int64_t i1, double sign,
                 double* __restrict wc) {
  const int n = static_cast<int>(i1 - i0);
  const double cx = q.centre[0], cy = q.centre[1], cz = q.centre[2];
  const double nx = q.normal[0], ny = q.normal[1], nz = q.normal[2];
  const double reach = kFarFieldRadii * q.radius, area = q.area, trJ = second_moment_trace(q);
  const double* J = q.secondMoment;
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
    wc[i] += sign * influcoeff_near(x[i], y[i], z[i], q, zl, 0, 1).dblCoeff;
  }
}

// Direct wake terms into W, every entry rewritten: the columns in use get the
// coefficients (with cores on, a boxed wake panel adds its cored ring velocity
// to the target panel's vOnset and keeps a zero column), the rest 0. Each
// thread zeroes the rows it owns, which spares a serial pass over the matrix.
void fill_real_wakes(Body& target, int nBodies, bool cores, DArray& W) {
  const std::int64_t ld = W.rows(), nCols = W.cols();
  double* Wd = W.data();
  const TargetPoints points(target);
  for_target_tiles(target.nPanels, state.nWakeTot, [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int k = 1; k <= nBodies; ++k) {
      const Body& b = sys.bodies(k);
      if (b.isLifting != 1) continue;
      for (int l = 1; l <= b.nWakePanels; ++l, ++c) {
        const Panel& q = b.wakePanels(l);
        double* wc = Wd + c * ld;
        if (cores && b.isBox(l) == 1) {
          for (std::int64_t i = i0; i < i1; ++i) {
            Panel& p = target.panels(i + 1);
            p.vOnset += VELRING(p.centre[0], p.centre[1], p.centre[2], q, b.lengthRef);
            wc[i] = 0.0;
          }
        } else {
          wake_column<false>(q, points, i0, i1, 1.0, wc);
        }
      }
    }
    for (; c < nCols; ++c) std::fill(Wd + c * ld + i0, Wd + c * ld + i1, 0.0);
  });
}

// Mirrored wake terms: wake panel imageWakePanel(row, l) of mirrors(k) acts on
// the column of wake panel l of the body it mirrors, with sign; k runs over
// first..last (row = k - first + 1), taking those whose owner lifts.
void fold_mirror_wakes(const Body& target, const Array<Body>& mirrors, int first, int last,
                       const Array<Body>& owners, int ownerFirst, double sign, DArray& W) {
  const IArray& map = sys.imageWakePanel;
  const std::int64_t ld = W.rows();
  double* Wd = W.data();
  const TargetPoints points(target);
  for_target_tiles(target.nPanels, state.nWakeTot, [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int k = first; k <= last; ++k) {
      if (owners(ownerFirst + k - first).isLifting != 1) continue;
      const Body& img = mirrors(k);
      const int row = k - first + 1;
      for (int l = 1; l <= img.nWakePanels; ++l, ++c)
        wake_column<true>(img.wakePanels(map(row, l)), points, i0, i1, sign, Wd + c * ld);
    }
  });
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

// Doublet influence of the wake panels on the collocation points of one
// surface, rebuilt at every step as the wake grows and moves: one potential
// kernel per pair, the image or double-body wakes folded onto the real wake
// columns, and boxed wake panels taken out as cored vortex rings.
#include "panels/influmatwake.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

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

// Direct wake terms into W, every entry rewritten: the columns in use get the
// coefficients (with cores on, a boxed wake panel adds its cored ring velocity
// to the target panel's vOnset and keeps a zero column), the rest 0. Each
// thread zeroes the rows it owns, which spares a serial pass over the matrix.
void fill_real_wakes(Body& target, int nBodies, bool cores, DArray& W) {
  const std::int64_t ld = W.rows(), nCols = W.cols();
  double* Wd = W.data();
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
          for (std::int64_t i = i0; i < i1; ++i) {
            const Vec3& P = target.panels(i + 1).centre;
            wc[i] = INFLUCOEFF(P[0], P[1], P[2], q, 0, 1).dblCoeff;
          }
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
  for_target_tiles(target.nPanels, state.nWakeTot, [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int k = first; k <= last; ++k) {
      if (owners(ownerFirst + k - first).isLifting != 1) continue;
      const Body& img = mirrors(k);
      const int row = k - first + 1;
      for (int l = 1; l <= img.nWakePanels; ++l, ++c) {
        const Panel& q = img.wakePanels(map(row, l));
        double* wc = Wd + c * ld;
        for (std::int64_t i = i0; i < i1; ++i) {
          const Vec3& P = target.panels(i + 1).centre;
          wc[i] += sign * INFLUCOEFF(P[0], P[1], P[2], q, 0, 1).dblCoeff;
        }
      }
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

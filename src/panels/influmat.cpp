// Body and free-surface influence matrices: one kernel evaluation per pair of
// target panel centre and column panel, the panel's own doublet term set to
// its interior limit -1/2, and the image bodies or double-body copies folded
// onto the columns of the panels they mirror.
#include "panels/influmat.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "panels/influq.hpp"
#include "panels/targettiles.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Creates the pair of matrices when absent or of another shape, without
// filling them: the direct terms write every column up to nCols, and the
// columns beyond (none in the calls of the set-up) are cleared here.
void allocate_pair(DArray& sigma, DArray& mu, std::int64_t rows, std::int64_t cols, std::int64_t nCols) {
  for (DArray* m : {&sigma, &mu}) {
    if (!m->allocated() || m->rows() != rows || m->cols() != cols) m->allocate_for_overwrite(rows, cols);
    std::fill(m->data() + rows * nCols, m->data() + rows * cols, 0.0);
  }
}

// Direct terms: the panels of surfaces 1..nSurf of list, at the centres of the
// target surface list(iSurf).
void fill_direct(const Array<Body>& list, int nSurf, int iSurf, DArray& sigma, DArray& mu) {
  const Body& target = list(iSurf);
  const std::int64_t ld = sigma.rows();
  double* S = sigma.data();
  double* M = mu.data();
  for_target_tiles(target.nPanels, sigma.cols(), [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int j = 1; j <= nSurf; ++j) {
      const Body& src = list(j);
      for (int l = 1; l <= src.nPanels; ++l, ++c) {
        const Panel& q = src.panels(l);
        double* sc = S + c * ld;
        double* mc = M + c * ld;
        for (std::int64_t i = i0; i < i1; ++i) {
          const Vec3& P = target.panels(i + 1).centre;
          if (j == iSurf && l == i + 1) {
            sc[i] = INFLUCOEFF(P[0], P[1], P[2], q, 1, 0).srcCoeff;
            mc[i] = -0.5;
          } else {
            const InfluCoeff r = INFLUCOEFF(P[0], P[1], P[2], q, 1, 1);
            sc[i] = r.srcCoeff;
            mc[i] = r.dblCoeff;
          }
        }
      }
    }
  });
}

// Mirror terms: panel map(row, m) of mirrors(k) acts on the column of panel m
// of the body it mirrors, with the signs srcSign and dblSign; k runs over
// first..last, row = k - first + 1, and the columns start at 1.
void fold_mirrors(const Body& target, const Array<Body>& mirrors, int first, int last, double srcSign,
                  double dblSign, DArray& sigma, DArray& mu) {
  const IArray& map = sys.imagePanel;
  const std::int64_t ld = sigma.rows();
  double* S = sigma.data();
  double* M = mu.data();
  for_target_tiles(target.nPanels, sigma.cols(), [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int k = first; k <= last; ++k) {
      const Body& img = mirrors(k);
      const int row = k - first + 1;
      for (int m = 1; m <= img.nPanels; ++m, ++c) {
        const Panel& q = img.panels(map(row, m));
        double* sc = S + c * ld;
        double* mc = M + c * ld;
        for (std::int64_t i = i0; i < i1; ++i) {
          const Vec3& P = target.panels(i + 1).centre;
          const InfluCoeff r = INFLUCOEFF(P[0], P[1], P[2], q, 1, 1);
          sc[i] += srcSign * r.srcCoeff;
          mc[i] += dblSign * r.dblCoeff;
        }
      }
    }
  });
}

// Number of panels of surfaces 1..nSurf of list.
std::int64_t column_count(const Array<Body>& list, int nSurf) {
  std::int64_t n = 0;
  for (int j = 1; j <= nSurf; ++j) n += list(j).nPanels;
  return n;
}

}  // namespace

void INFLUMAT(int N, int nSurf, int iSurf) {
  Body& t = sys.bodies(iSurf);
  const std::int64_t nCols = column_count(sys.bodies, nSurf);
  assert(nCols <= N);
  allocate_pair(t.influSigma, t.influMu, t.nPanels, N, nCols);
  fill_direct(sys.bodies, nSurf, iSurf, t.influSigma, t.influMu);
  if (cfg.isDB == 1) {
    const double sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
    fold_mirrors(t, sys.bodies, state.firstImage, state.lastImage, sign, sign, t.influSigma, t.influMu);
  }
}

void INFLUMATDOUBLE(int Nb, int nSurf, int iSurf) {
  Body& t = sys.bodies(iSurf);
  const std::int64_t nCols = column_count(sys.bodies, nSurf);
  assert(nCols <= Nb);
  allocate_pair(t.influSigmaDB, t.influMuDB, t.nPanels, Nb, nCols);
  fill_direct(sys.bodies, nSurf, iSurf, t.influSigmaDB, t.influMuDB);
  if (cfg.isFS == 2 || cfg.isFS == 3) {
    const double dblSign = cfg.isFS == 3 ? -1.0 : 1.0;
    fold_mirrors(t, sys.dbBodies, 1, nSurf, 1.0, dblSign, t.influSigmaDB, t.influMuDB);
  }
}

}  // namespace tarvik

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

// Where the coefficients of one kind go: into a matrix (ld rows), or, for the
// sources, straight into their product with given strengths, term(i) +=
// coefficient x strength(c) over the columns in order, so that the matrix is
// never stored; or nowhere.
struct Sink {
  double* matrix = nullptr;          // (ld, columns), or null
  double* term = nullptr;            // (rows of the target), or null
  const double* strength = nullptr;  // (columns), with term
};

// The entry (i, c) of a sink takes v, or v is added to it (fold).
template <bool kFold>
inline void put(const Sink& s, std::int64_t ld, std::int64_t i, std::int64_t c, double v) {
  if (s.matrix) {
    double& e = s.matrix[i + c * ld];
    e = kFold ? e + v : v;
  } else if (s.term) {
    s.term[i] += v * s.strength[c];
  }
}

// Direct terms: the panels of surfaces 1..nSurf of list, at the centres of the
// target surface list(iSurf).
void fill_direct(const Array<Body>& list, int nSurf, int iSurf, std::int64_t ld, std::int64_t cols,
                 const Sink& sigma, const Sink& mu) {
  const Body& target = list(iSurf);
  const int wantDbl = mu.matrix ? 1 : 0;
  for_target_tiles(target.nPanels, cols, [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int j = 1; j <= nSurf; ++j) {
      const Body& src = list(j);
      for (int l = 1; l <= src.nPanels; ++l, ++c) {
        const Panel& q = src.panels(l);
        for (std::int64_t i = i0; i < i1; ++i) {
          const Vec3& P = target.panels(i + 1).centre;
          if (j == iSurf && l == i + 1) {
            put<false>(sigma, ld, i, c, INFLUCOEFF(P[0], P[1], P[2], q, 1, 0).srcCoeff);
            put<false>(mu, ld, i, c, -0.5);
          } else {
            const InfluCoeff r = INFLUCOEFF(P[0], P[1], P[2], q, 1, wantDbl);
            put<false>(sigma, ld, i, c, r.srcCoeff);
            put<false>(mu, ld, i, c, r.dblCoeff);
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
                  double dblSign, std::int64_t ld, std::int64_t cols, const Sink& sigma, const Sink& mu) {
  const IArray& map = sys.imagePanel;
  const int wantDbl = mu.matrix ? 1 : 0;
  for_target_tiles(target.nPanels, cols, [&](std::int64_t i0, std::int64_t i1) {
    std::int64_t c = 0;
    for (int k = first; k <= last; ++k) {
      const Body& img = mirrors(k);
      const int row = k - first + 1;
      for (int m = 1; m <= img.nPanels; ++m, ++c) {
        const Panel& q = img.panels(map(row, m));
        for (std::int64_t i = i0; i < i1; ++i) {
          const Vec3& P = target.panels(i + 1).centre;
          const InfluCoeff r = INFLUCOEFF(P[0], P[1], P[2], q, 1, wantDbl);
          put<true>(sigma, ld, i, c, srcSign * r.srcCoeff);
          put<true>(mu, ld, i, c, dblSign * r.dblCoeff);
        }
      }
    }
  });
}

Sink into(DArray& m) { return {m.data(), nullptr, nullptr}; }

// Number of panels of surfaces 1..nSurf of list.
std::int64_t column_count(const Array<Body>& list, int nSurf) {
  std::int64_t n = 0;
  for (int j = 1; j <= nSurf; ++j) n += list(j).nPanels;
  return n;
}

}  // namespace

void INFLUMAT(int N, int nSurf, int iSurf, const double* sigma) {
  Body& t = sys.bodies(iSurf);
  const std::int64_t nCols = column_count(sys.bodies, nSurf);
  assert(nCols <= N);
  if (!sigma) {
    allocate_pair(t.influSigma, t.influMu, t.nPanels, N, nCols);
    fill_direct(sys.bodies, nSurf, iSurf, t.nPanels, N, into(t.influSigma), into(t.influMu));
    if (cfg.isDB == 1) {
      const double sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
      fold_mirrors(t, sys.bodies, state.firstImage, state.lastImage, sign, sign, t.nPanels, N,
                   into(t.influSigma), into(t.influMu));
    }
    return;
  }
  // The source coefficients go straight into their product with sigma.
  t.influSigma.deallocate();
  if (!t.influMu.allocated() || t.influMu.rows() != t.nPanels || t.influMu.cols() != N)
    t.influMu.allocate_for_overwrite(t.nPanels, N);
  std::fill(t.influMu.data() + t.nPanels * nCols, t.influMu.data() + t.nPanels * static_cast<std::int64_t>(N),
            0.0);
  t.sourceTerm.allocate(t.nPanels);
  const Sink terms{nullptr, t.sourceTerm.data(), sigma};
  fill_direct(sys.bodies, nSurf, iSurf, t.nPanels, N, terms, into(t.influMu));
  if (cfg.isDB == 1) {
    const double sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
    fold_mirrors(t, sys.bodies, state.firstImage, state.lastImage, sign, sign, t.nPanels, N, terms,
                 into(t.influMu));
  }
}

void compute_source_term(int N, int nSurf, int iSurf, const double* sigma) {
  Body& t = sys.bodies(iSurf);
  t.sourceTerm.allocate(t.nPanels);
  const Sink terms{nullptr, t.sourceTerm.data(), sigma};
  fill_direct(sys.bodies, nSurf, iSurf, t.nPanels, N, terms, Sink{});
  if (cfg.isDB == 1) {
    const double sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
    fold_mirrors(t, sys.bodies, state.firstImage, state.lastImage, sign, sign, t.nPanels, N, terms, Sink{});
  }
}

void INFLUMATDOUBLE(int Nb, int nSurf, int iSurf) {
  Body& t = sys.bodies(iSurf);
  const std::int64_t nCols = column_count(sys.bodies, nSurf);
  assert(nCols <= Nb);
  allocate_pair(t.influSigmaDB, t.influMuDB, t.nPanels, Nb, nCols);
  fill_direct(sys.bodies, nSurf, iSurf, t.nPanels, Nb, into(t.influSigmaDB), into(t.influMuDB));
  if (cfg.isFS == 2 || cfg.isFS == 3) {
    const double dblSign = cfg.isFS == 3 ? -1.0 : 1.0;
    fold_mirrors(t, sys.dbBodies, 1, nSurf, 1.0, dblSign, t.nPanels, Nb, into(t.influSigmaDB),
                 into(t.influMuDB));
  }
}

}  // namespace tarvik

// Body and free-surface influence matrices: one kernel evaluation per pair of
// target panel centre and column panel, the panel's own doublet term set to
// its interior limit -1/2, and the image bodies or double-body copies folded
// onto the columns of the panels they mirror.
#include "panels/influmat.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "panels/influq.hpp"
#include "panels/targettiles.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Creates one matrix (rows, cols) when absent or of another shape, its pages
// touched by the threads of the fill; the columns from nCols on are cleared.
void allocate_matrix(DArray& m, std::int64_t rows, std::int64_t cols, std::int64_t nCols) {
  if (!m.allocated() || m.rows() != rows || m.cols() != cols) {
    m.allocate_for_overwrite(rows, cols);
    touch_pages(m.data(), m.size(), loop_threads(static_cast<double>(rows) * static_cast<double>(cols)));
  }
  std::fill(m.data() + rows * nCols, m.data() + rows * cols, 0.0);
}

// Creates the pair of matrices when absent or of another shape, without
// filling them: the direct terms write every column up to nCols, and the
// columns beyond (none in the calls of the set-up) are cleared here.
void allocate_pair(DArray& sigma, DArray& mu, std::int64_t rows, std::int64_t cols, std::int64_t nCols) {
  for (DArray* m : {&sigma, &mu}) allocate_matrix(*m, rows, cols, nCols);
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

// INFLUCOEFF(P_i, q, 1, kDbl) at the targets i0..i1-1 of one column: the
// source coefficient into sc[i] (kTerm false) or, times g, added to term[i]
// (kTerm true); the doublet coefficient into mc[i] (kDbl); the target row
// selfRow (the column's own panel, or -1) takes the self terms. The far
// field runs across the targets in SIMD lanes (evaluated in every lane, kept
// in the far ones), with the operations of INFLUCOEFF; the near targets then
// take the edge formulas.
template <bool kTerm, bool kDbl>
[[gnu::always_inline]] inline void body_column(const PanelColumn& q, const TargetPoints& t, std::int64_t i0,
                                               std::int64_t i1, std::int64_t selfRow, double g,
                                               double* __restrict sc, double* __restrict term,
                                               double* __restrict mc) {
  const int n = static_cast<int>(i1 - i0);
  const double cx = q.c[0], cy = q.c[1], cz = q.c[2];
  const double nx = q.n[0], ny = q.n[1], nz = q.n[2];
  const double reach = q.reach, area = q.area, trJ = q.trJ;
  const double J[6] = {q.J[0], q.J[1], q.J[2], q.J[3], q.J[4], q.J[5]};
  const double* x = t.x.data() + i0;
  const double* y = t.y.data() + i0;
  const double* z = t.z.data() + i0;
  double nearCount = 0.0;
#pragma omp simd reduction(+ : nearCount)
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double zl = nx * dx + ny * dy + nz * dz;
    const bool far = D > reach;
    const double qm = far_moment_ratio(J, dx, dy, dz, D * D);
    const double src = far_source_potential(D, area, qm, trJ);
    if constexpr (kTerm)
      term[i0 + i] += far ? src * g : 0.0;
    else
      sc[i0 + i] = far ? src : 0.0;
    if constexpr (kDbl) mc[i0 + i] = far ? far_doublet_potential(D, zl, area, qm, trJ) : 0.0;
    nearCount += far ? 0.0 : 1.0;
  }
  if (nearCount == 0.0) return;
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (D > reach) continue;
    const double zl = nx * dx + ny * dy + nz * dz;
    const bool self = i0 + i == selfRow;
    const InfluCoeff r = influcoeff_near(x[i], y[i], z[i], *q.panel, q.edges, zl, 1, kDbl && !self ? 1 : 0);
    if constexpr (kTerm)
      term[i0 + i] += r.srcCoeff * g;
    else
      sc[i0 + i] = r.srcCoeff;
    if constexpr (kDbl) mc[i0 + i] = self ? -0.5 : r.dblCoeff;
  }
}

// body_column for the columns cols[0..m) and the rows i0..i1-1, into the
// sinks of the two kinds (matrices of leading dimension ld); the column of
// the target's own panel i (0-based) is selfStart + i.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void body_columns_tile(
    const PanelColumn* cols, std::int64_t m, const TargetPoints& t, std::int64_t i0, std::int64_t i1,
    std::int64_t selfStart, const Sink& sigma, const Sink& mu, std::int64_t ld) {
  const std::int64_t nRows = static_cast<std::int64_t>(t.x.size());
  for (std::int64_t c = 0; c < m; ++c) {
    const std::int64_t selfRow =
        selfStart >= 0 && c >= selfStart && c - selfStart < nRows ? c - selfStart : -1;
    double* sc = sigma.matrix ? sigma.matrix + c * ld : nullptr;
    double* mc = mu.matrix ? mu.matrix + c * ld : nullptr;
    const double g = sigma.term ? sigma.strength[c] : 0.0;
    if (sigma.term && mc)
      body_column<true, true>(cols[c], t, i0, i1, selfRow, g, sc, sigma.term, mc);
    else if (sigma.term)
      body_column<true, false>(cols[c], t, i0, i1, selfRow, g, sc, sigma.term, mc);
    else if (mc)
      body_column<false, true>(cols[c], t, i0, i1, selfRow, g, sc, sigma.term, mc);
    else
      body_column<false, false>(cols[c], t, i0, i1, selfRow, g, sc, sigma.term, mc);
  }
}

// Direct terms: the panels of surfaces 1..nSurf of list, at the centres of the
// target surface list(iSurf). The sources go to a matrix or a term.
void fill_direct(const Array<Body>& list, int nSurf, int iSurf, std::int64_t ld, std::int64_t cols,
                 const Sink& sigma, const Sink& mu) {
  const Body& target = list(iSurf);
  const TargetPoints points(target);
  std::vector<PanelColumn> columns;
  std::int64_t selfStart = -1;
  for (int j = 1; j <= nSurf; ++j) {
    if (j == iSurf) selfStart = static_cast<std::int64_t>(columns.size());
    for (int l = 1; l <= list(j).nPanels; ++l) columns.emplace_back(list(j).panels(l));
  }
  const std::int64_t m = static_cast<std::int64_t>(columns.size());
  for_target_tiles(target.nPanels, cols, [&](std::int64_t i0, std::int64_t i1) {
    body_columns_tile(columns.data(), m, points, i0, i1, selfStart, sigma, mu, ld);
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
  allocate_matrix(t.influMu, t.nPanels, N, nCols);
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

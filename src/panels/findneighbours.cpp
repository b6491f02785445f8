// Neighbour search: O(n^2) corner comparisons, cut short by counting the
// settled edges of each panel; every pair found is written on both sides so
// that the second panel's own search ends early.
#include "panels/findneighbours.hpp"

#include <vector>

namespace tarvik {

namespace {

constexpr double kCoincide = 1e-6;                // m, absolute
constexpr double kCosSharp = 0.3420201433256688;  // cos 70 degrees

// Corner numbers of q lying strictly closer than kCoincide to point x, in
// increasing order; returns how many.
int coincident_corners(const Panel& q, const Vec3& x, int found[4]) {
  int nf = 0;
  for (int m = 1; m <= 4; ++m)
    if (VECDIST(q.corner(m), x) < kCoincide) found[nf++] = m;
  return nf;
}

// The entry for a pair found across an edge: the neighbour, or -2 when the
// surface folds by 70 degrees or more.
int pair_entry(const Panel& a, const Panel& b, int index) {
  return VECDOT(a.normal, b.normal) <= kCosSharp ? -2 : index;
}

// First pass: every edge free, except collapsed edges (length <= 1e-6).
void mark_degenerate_edges(int n, Array<Panel>& panels, std::vector<int>& settled) {
  for (int i = 1; i <= n; ++i) {
    Panel& p = panels(i);
    for (int k = 1; k <= 4; ++k) {
      if (VECDIST(p.corner(k), p.corner(k % 4 + 1)) > kCoincide) {
        p.neighbour(k) = 0;
      } else {
        p.neighbour(k) = -1;
        ++settled[i];
      }
    }
  }
}

// Tests the open edges of panel j against candidate k and settles the matches.
void match_candidate(int j, int k, Array<Panel>& panels, std::vector<int>& settled) {
  Panel& pj = panels(j);
  Panel& pk = panels(k);
  for (int l = 1; l <= 4; ++l) {
    if (pj.neighbour(l) != 0) continue;
    int a[4], b[4];
    const int na = coincident_corners(pk, pj.corner(l), a);
    const int nb = coincident_corners(pk, pj.corner(l % 4 + 1), b);
    if (na == 0 || nb == 0) continue;
    pj.neighbour(l) = pair_entry(pj, pk, k);
    ++settled[j];
    if (na == 1 && nb == 1) {
      const int e = EDGENUMQ(a[0], b[0]);
      if (pk.neighbour(e) == 0) {
        pk.neighbour(e) = pair_entry(pj, pk, j);
        ++settled[k];
      }
    }
  }
}

// The search's own result, kept beside the entries that the gradient
// stencils may rewrite: the panels really across each edge.
void keep_search_result(int n, Array<Panel>& panels) {
  for (int i = 1; i <= n; ++i)
    for (int k = 0; k < 4; ++k) panels(i).meshNeighbours[k] = panels(i).neighbours[k];
}

}  // namespace

void FINDNEIGHBOURS(int n, Array<Panel>& panels, int iSurf) {
  if (n <= 0) return;
  std::vector<int> settled(static_cast<std::size_t>(n) + 1, 0);
  mark_degenerate_edges(n, panels, settled);
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      if (settled[j] >= 4) break;
      if (k != j) match_candidate(j, k, panels, settled);
    }
  }
  keep_search_result(n, panels);
}

}  // namespace tarvik

// Neighbour search by corner coincidence. The corners are binned in a grid
// of cells four tolerances wide, so that the panels whose corners may lie
// within the tolerance of a point are found in the 8 cells around it rather
// than by comparing every panel with every other. The first matching panel
// of each edge is found in parallel; the pairing is then settled in panel
// order exactly as a scan of every candidate in index order settles it.
#include "panels/findneighbours.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "run/blasthreads.hpp"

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

// Whether one of the four corners c[0..3] lies strictly closer than kCoincide to x.
bool has_coincident_corner(const Vec3* c, const Vec3& x) {
  for (int m = 0; m < 4; ++m)
    if (VECDIST(c[m], x) < kCoincide) return true;
  return false;
}

// The entry for a pair found across an edge: the neighbour, or -2 when the
// surface folds by 70 degrees or more.
int pair_entry(const Panel& a, const Panel& b, int index) {
  return VECDOT(a.normal, b.normal) <= kCosSharp ? -2 : index;
}

// First pass: every edge free, except collapsed edges (length <= 1e-6).
void mark_degenerate_edges(int n, Array<Panel>& panels) {
  for (int i = 1; i <= n; ++i) {
    Panel& p = panels(i);
    for (int k = 1; k <= 4; ++k)
      p.neighbour(k) = VECDIST(p.corner(k), p.corner(k % 4 + 1)) > kCoincide ? 0 : -1;
  }
}

bool finite_point(const Vec3& x) { return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]); }

// Corners binned in cubic cells of side h >= 4 kCoincide. A point closer than
// kCoincide to x lies less than a quarter cell from it along each axis, so it
// is in the cell of x or in the neighbour on the side of x's nearer cell face:
// 8 cells in all. h also grows with the largest coordinate so that the cell
// coordinates stay exact to far better than a quarter cell. Corners with a
// non-finite coordinate coincide with nothing and are left out. The occupied
// cells are found through an open-addressing hash table of their coordinates;
// each holds a run of the corners sorted by cell. The grid also keeps a
// compact copy of the corners, which the search reads in place of the panels.
class CornerGrid {
 public:
  CornerGrid(int n, const Array<Panel>& panels) : corners_(static_cast<std::size_t>(n) * 4) {
    double extent = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int m = 1; m <= 4; ++m) {
        const Vec3& x = panels(i).corner(m);
        corners_[static_cast<std::size_t>(i - 1) * 4 + (m - 1)] = x;
        if (finite_point(x))
          for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(x[a]));
      }
    h_ = std::max(4.0 * kCoincide, std::ldexp(extent, -40));
    entries_.reserve(corners_.size());
    for (int i = 1; i <= n; ++i)
      for (int m = 1; m <= 4; ++m) {
        const Vec3& x = corners_[static_cast<std::size_t>(i - 1) * 4 + (m - 1)];
        if (!finite_point(x)) continue;
        Entry e;
        for (int a = 0; a < 3; ++a) e.cell[a] = static_cast<std::int64_t>(std::floor(x[a] / h_));
        e.panel = i;
        entries_.push_back(e);
      }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return std::lexicographical_compare(a.cell, a.cell + 3, b.cell, b.cell + 3);
    });
    build_table();
  }

  // Corners 1..4 of panel k.
  const Vec3* corners(int k) const { return &corners_[static_cast<std::size_t>(k - 1) * 4]; }

  // Calls f(k) for every panel k with a corner in one of the 8 cells that
  // hold every corner closer than kCoincide to x (a panel may come more than
  // once). Nothing is called for a non-finite x.
  template <class F>
  void each_panel_near(const Vec3& x, F&& f) const {
    if (!finite_point(x) || entries_.empty()) return;
    std::int64_t lo[3];
    for (int a = 0; a < 3; ++a) {
      const double q = x[a] / h_;
      const double c = std::floor(q);
      lo[a] = static_cast<std::int64_t>(c) - (q - c < 0.5 ? 1 : 0);
    }
    for (int dx = 0; dx < 2; ++dx)
      for (int dy = 0; dy < 2; ++dy)
        for (int dz = 0; dz < 2; ++dz) {
          const std::int64_t cell[3] = {lo[0] + dx, lo[1] + dy, lo[2] + dz};
          for (std::size_t s = hash(cell) & mask_;; s = (s + 1) & mask_) {
            const int begin = slots_[s];
            if (begin < 0) break;
            if (!same_cell(entries_[begin].cell, cell)) continue;
            for (std::size_t e = begin; e < entries_.size() && same_cell(entries_[e].cell, cell); ++e)
              f(entries_[e].panel);
            break;
          }
        }
  }

 private:
  struct Entry {
    std::int64_t cell[3];
    int panel;
  };
  static bool same_cell(const std::int64_t* a, const std::int64_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  }
  static std::size_t hash(const std::int64_t* c) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int a = 0; a < 3; ++a) {
      h ^= static_cast<std::uint64_t>(c[a]) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdull;
    }
    return static_cast<std::size_t>(h ^ (h >> 33));
  }
  // One slot per occupied cell, holding the index of its first entry, in a
  // table at most half full; -1 marks an empty slot.
  void build_table() {
    std::size_t size = 16;
    while (size < 2 * entries_.size()) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, -1);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (e > 0 && same_cell(entries_[e].cell, entries_[e - 1].cell)) continue;
      std::size_t s = hash(entries_[e].cell) & mask_;
      while (slots_[s] >= 0) s = (s + 1) & mask_;
      slots_[s] = static_cast<int>(e);
    }
  }
  std::vector<Vec3> corners_;
  double h_ = 0.0;
  std::vector<Entry> entries_;
  std::vector<int> slots_;
  std::size_t mask_ = 0;
};

// For every open edge l of every panel j, the lowest-numbered panel k != j
// with corners at both ends of the edge (0 when there is none), into
// first[4 (j - 1) + l - 1]. Each iteration writes only its own panel's slots;
// a panel costs about a hundred corner comparisons, counted as kernel pairs
// for the size of the team.
void first_candidates(int n, const Array<Panel>& panels, const CornerGrid& grid, std::vector<int>& first) {
  const int team = loop_threads(100.0 * n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int j = 1; j <= n; ++j) {
    const Vec3* cj = grid.corners(j);
    for (int l = 1; l <= 4; ++l) {
      int best = 0;
      if (panels(j).neighbour(l) == 0) {
        const Vec3& a = cj[l - 1];
        const Vec3& b = cj[l % 4];
        grid.each_panel_near(a, [&](int k) {
          if (k == j || (best != 0 && k >= best)) return;
          const Vec3* ck = grid.corners(k);
          if (has_coincident_corner(ck, a) && has_coincident_corner(ck, b)) best = k;
        });
      }
      first[static_cast<std::size_t>(j - 1) * 4 + (l - 1)] = best;
    }
  }
}

// Settles the pairs in panel order. Panel j's open edge l goes to its first
// candidate k; the edge of k joining the two matched corners gets j when
// each end of l matches exactly one corner of k and that entry is still
// open. An edge of j closed by an earlier panel's pairing is not searched.
// Only panel j's own pairings change its entries while its turn lasts, so
// the first candidate found beforehand is the one a scan in index order meets.
void settle_pairs(int n, Array<Panel>& panels, const std::vector<int>& first) {
  for (int j = 1; j <= n; ++j) {
    Panel& pj = panels(j);
    for (int l = 1; l <= 4; ++l) {
      const int k = first[static_cast<std::size_t>(j - 1) * 4 + (l - 1)];
      if (k == 0 || pj.neighbour(l) != 0) continue;
      Panel& pk = panels(k);
      pj.neighbour(l) = pair_entry(pj, pk, k);
      int a[4], b[4];
      const int na = coincident_corners(pk, pj.corner(l), a);
      const int nb = coincident_corners(pk, pj.corner(l % 4 + 1), b);
      if (na == 1 && nb == 1) {
        const int e = EDGENUMQ(a[0], b[0]);
        if (pk.neighbour(e) == 0) pk.neighbour(e) = pair_entry(pj, pk, j);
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
  mark_degenerate_edges(n, panels);
  const CornerGrid grid(n, panels);
  std::vector<int> first(static_cast<std::size_t>(n) * 4, 0);
  first_candidates(n, panels, grid, first);
  settle_pairs(n, panels, first);
  keep_search_result(n, panels);
}

}  // namespace tarvik

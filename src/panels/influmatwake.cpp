// Wake influence on the collocation points of one surface, rebuilt at every
// step as the wake grows and moves: the columns of the newest rows, whose
// doublets are the Kutta unknowns, and the potential of the older rows,
// whose doublets are known. One potential kernel per pair; the image or
// double-body wakes are folded onto the real wake panels they mirror, and
// boxed wake panels are taken out as cored vortex rings.
#include "panels/influmatwake.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "panels/velring.hpp"
#include "panels/wakecolumn.hpp"
#include "panels/wakepotential.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// wake_column for the columns cols[0..m) of the matrix Wd (leading dimension
// ld), every row of t; a column whose skip flag is set is left alone.
// Rows [i0, i1) only.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void wake_columns(
    const PanelColumn* cols, const unsigned char* skip, std::int64_t m, const TargetPoints& t,
    std::int64_t i0, std::int64_t i1, double sign, bool add, double* Wd, std::int64_t ld) {
  const int rows = static_cast<int>(i1 - i0);
  const double *x = t.x.data() + i0, *y = t.y.data() + i0, *z = t.z.data() + i0;
  Wd += i0;
  for (std::int64_t c = 0; c < m; ++c) {
    if (skip[c]) continue;
    if (add)
      wake_column<true>(cols[c], rows, x, y, z, sign, Wd + c * ld);
    else
      wake_column<false>(cols[c], rows, x, y, z, sign, Wd + c * ld);
  }
}

// Wake columns at a time of the parallel sweep: each group is written whole,
// down every target row, so that a thread fills whole column slices of the
// matrix and reads each wake record once.
constexpr std::int64_t kColumnGroup = 4;

// Tasks a thread takes, about, in the sweep.
constexpr std::int64_t kTasksPerThread = 4;

// wake_columns over the m columns of cols in parallel over groups of columns
// taken in turn (static schedule, one group at a time), their rows in tiles
// where the groups are too few to keep the team busy. Each entry is computed
// on its own, so the matrix is the same for any number of threads.
void fill_wake_columns(const PanelColumn* cols, const unsigned char* skip, std::int64_t m,
                       const TargetPoints& t, double sign, bool add, double* Wd, std::int64_t ld) {
  const std::int64_t rows = static_cast<std::int64_t>(t.x.size());
  const std::int64_t nGroups = (m + kColumnGroup - 1) / kColumnGroup;
  if (nGroups == 0 || rows == 0) return;
  const int team = loop_threads(static_cast<double>(rows) * static_cast<double>(m));
  const std::int64_t nTiles =
      std::clamp<std::int64_t>((kTasksPerThread * team + nGroups - 1) / nGroups, 1, (rows + 127) / 128);
  const std::int64_t tile = (rows + nTiles - 1) / nTiles;
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t task = 0; task < nGroups * nTiles; ++task) {
    const std::int64_t g = task / nTiles, i0 = task % nTiles * tile, i1 = std::min(rows, i0 + tile);
    const std::int64_t c0 = g * kColumnGroup, c1 = std::min(c0 + kColumnGroup, m);
    wake_columns(cols + c0, skip + c0, c1 - c0, t, i0, i1, sign, add, Wd + c0 * ld, ld);
  }
}

// An older wake panel of the potential: its record, and the panel whose
// doublet it carries (itself, or the real panel a mirrored one mirrors)
// with the sign it acts with.
struct OlderPanel {
  const Panel* panel;
  const Panel* doublet;
  double sign;
};

// Work of reading an older panel into its column, in kernel pairs, for the
// team size.
constexpr double kColumnPairs = 100.0;

// The columns and doublets (mu member of the records) of the m older panels
// into cols and strength, in parallel (static schedule): each panel read
// once and on its own, the same on any team.
void fill_older(const OlderPanel* older, std::int64_t m, double Panel::*mu, FarColumn* cols,
                double* strength) {
  const int team = loop_threads(static_cast<double>(m) * kColumnPairs);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (std::int64_t i = 0; i < m; ++i) {
    cols[i] = FarColumn(*older[i].panel);
    strength[i] = older[i].sign * (older[i].doublet->*mu);
  }
}

// Storage of the wake terms, kept from step to step so that a step
// allocates nothing once the wake has stopped growing; every call
// overwrites what it reads.
struct WakeScratch {
  std::vector<OlderPanel> older;     // body by body, the mirrored rows after each body's own
  std::vector<FarColumn> olderCols;  // their columns, at least older.size()
  std::vector<double> strength;      // their doublets times their signs, likewise
  std::vector<PanelColumn> row;      // a newest row
  std::vector<unsigned char> skip;   // its boxed panels
  std::vector<std::pair<const Panel*, double>> boxed;  // panel, lengthRef of its body
};
WakeScratch scratch;

// Where a target surface takes its wake terms from: the wakes of the lifting
// bodies 1..nBodies with their doublets, and the mirrored wakes (the image
// bodies, or the double-body copies) that act with the doublets of the wake
// panels they mirror, times sign.
struct WakeSources {
  int nBodies;
  bool cores;                  // boxed wake panels act through vOnset
  double Panel::*mu;           // the known doublets: mu, or muDB
  const Array<Body>* mirrors;  // null without mirrored wakes
  int firstMirror;             // mirrors(firstMirror + k - 1) mirrors body k
  double sign;                 // of the mirrored wakes
};

// The wake terms of surface t: newest (nPanels, Nw) gets the columns of the
// newest rows (column q for the q-th Kutta unknown, the mirrored newest rows
// added), phi (nPanels) the potential of the older rows with their doublets.
// With cores on, a boxed wake panel adds its cored ring velocity to every
// target panel's vOnset instead, and its own terms are left out (its mirror's
// are not: mirrored wake panels carry no box flags).
void wake_terms(Body& t, const WakeSources& s, DArray& newest, DArray& phi) {
  const TargetPoints points(t);
  const std::int64_t ld = t.nPanels;
  std::int64_t nw = 0;
  for (int k = 1; k <= s.nBodies; ++k)
    if (sys.bodies(k).isLifting == 1) nw += sys.bodies(k).nSpan;
  newest.allocate_for_overwrite(ld, nw);
  newest.fill(0.0);
  phi.allocate_for_overwrite(ld);

  std::vector<OlderPanel>& older = scratch.older;
  std::vector<PanelColumn>& row = scratch.row;
  std::vector<unsigned char>& skip = scratch.skip;
  std::vector<std::pair<const Panel*, double>>& boxed = scratch.boxed;
  older.clear();
  boxed.clear();
  std::int64_t q = 0;
  for (int k = 1; k <= s.nBodies; ++k) {
    const Body& b = sys.bodies(k);
    if (b.isLifting != 1) continue;
    const int ns = b.nSpan, inUse = std::min(ns, b.nWakePanels);
    row.clear();
    skip.clear();
    for (int l = 1; l <= b.nWakePanels; ++l) {
      const Panel& w = b.wakePanels(l);
      const bool box = s.cores && b.isBox(l) == 1;
      if (box) boxed.emplace_back(&w, b.lengthRef);
      if (l <= ns) {
        row.emplace_back(w);
        skip.push_back(box ? 1 : 0);
      } else if (!box) {
        older.push_back({&w, &w, 1.0});
      }
    }
    fill_wake_columns(row.data(), skip.data(), inUse, points, 1.0, true, newest.col(q + 1), ld);
    if (s.mirrors) {
      const Body& img = (*s.mirrors)(s.firstMirror + k - 1);
      const IArray& map = sys.imageWakePanel;
      row.clear();
      for (int l = 1; l <= std::min(img.nWakePanels, b.nWakePanels); ++l) {
        const Panel& w = img.wakePanels(map(k, l));
        if (l <= ns) {
          row.emplace_back(w);
        } else {
          older.push_back({&w, &b.wakePanels(l), s.sign});
        }
      }
      skip.assign(row.size(), 0);
      fill_wake_columns(row.data(), skip.data(), static_cast<std::int64_t>(row.size()), points, s.sign, true,
                        newest.col(q + 1), ld);
    }
    q += ns;
  }
  const std::size_t m = older.size();
  if (scratch.olderCols.size() < m) {
    scratch.olderCols.resize(m);
    scratch.strength.resize(m);
  }
  fill_older(older.data(), static_cast<std::int64_t>(m), s.mu, scratch.olderCols.data(),
             scratch.strength.data());
  wake_potential(points, std::span<const FarColumn>(scratch.olderCols.data(), m),
                 std::span<const double>(scratch.strength.data(), m), phi.data());

  // Boxed panels, target by target in the order of the wake columns.
  if (!boxed.empty())
    for_target_tiles(t.nPanels, state.nWakeTot, [&](std::int64_t i0, std::int64_t i1) {
      for (const auto& [w, lengthRef] : boxed)
        for (std::int64_t i = i0; i < i1; ++i) {
          Panel& p = t.panels(i + 1);
          p.vOnset += VELRING(p.centre[0], p.centre[1], p.centre[2], *w, lengthRef);
        }
    });
}

}  // namespace

void INFLUMATWAKE(int nBodies, int iSurf) {
  Body& t = sys.bodies(iSurf);
  // Image wake panels carry no box flags: no vortex core applies to them.
  WakeSources s{nBodies, cfg.isBodyCore == 1, &Panel::mu, nullptr, 0, 1.0};
  if (cfg.isDB == 1) {
    s.mirrors = &sys.bodies;
    s.firstMirror = state.firstImage;
    s.sign = cfg.isAntiSym == 1 ? -1.0 : 1.0;
  }
  wake_terms(t, s, t.influWake, t.phiWake);
}

void INFLUMATWAKEDB(int nBodies, int iBody) {
  // The copies' wakes act with the same sign for isFS 2 and 3 (their muDB
  // carries the symmetry); no vortex cores.
  Body& t = sys.bodies(iBody);
  wake_terms(t, {nBodies, false, &Panel::muDB, &sys.dbBodies, 1, 1.0}, t.influWakeDB, t.phiWakeDB);
}

}  // namespace tarvik

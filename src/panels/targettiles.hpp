// Parallel sweep over the target panels of an influence matrix in tiles of
// consecutive rows: the threads take the tiles in turn (static schedule, one
// tile at a time, so that the near-field work of the panels next to a wake
// or a neighbouring body spreads over the team) and, within a tile, walk the
// columns so that every column slice they write is contiguous in the
// column-major matrix. Each entry is computed on its own, so the matrix is
// the same for any number of threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "panels/influq.hpp"
#include "run/blasthreads.hpp"
#include "run/records.hpp"
#include "run/stop.hpp"

namespace tarvik {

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

// A panel as a column of an influence matrix sees it in the far field: its
// data packed for the SIMD lanes, and its record for the near field.
struct FarColumn {
  double c[3];   // centre
  double n[3];   // unit normal
  double J[6];   // second moments of the area about the centre
  double trJ;    // their trace
  double reach;  // kFarFieldRadii radius: beyond, the far-field expansion
  double area;
  const Panel* panel;
  FarColumn() = default;  // storage to be assigned
  explicit FarColumn(const Panel& q)
      : trJ(second_moment_trace(q)), reach(kFarFieldRadii * q.radius), area(q.area), panel(&q) {
    for (int k = 0; k < 3; ++k) {
      c[k] = q.centre[k];
      n[k] = q.normal[k];
    }
    for (int k = 0; k < 6; ++k) J[k] = q.secondMoment[k];
  }
};

// The same with the panel's edges formed once, for the columns whose near
// field spans many targets.
struct PanelColumn : FarColumn {
  PanelEdges edges;         // for the edge formulas of the near field
  explicit PanelColumn(const Panel& q) : FarColumn(q), edges(q) {}
};

constexpr std::int64_t kTargetTile = 32;  // rows per tile

// Calls body(i0, i1) for the 0-based row ranges [i0, i1) that cover 0..n-1,
// in parallel over as many threads as cols kernel pairs per row keep busy
// (loop_threads). body must not allocate, write shared data, throw or stop.
// Once a stop signal has come the remaining tiles are left undone and the
// run stops after the loop (a tile takes milliseconds, a matrix of tens of
// thousands of rows a minute).
template <class TileBody>
void for_target_tiles(std::int64_t n, std::int64_t cols, TileBody&& body) {
  const std::int64_t nTiles = (n + kTargetTile - 1) / kTargetTile;
  const int team = loop_threads(static_cast<double>(n) * static_cast<double>(cols));
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t tile = 0; tile < nTiles; ++tile) {
    if (stop_signal_pending()) continue;
    const std::int64_t i0 = tile * kTargetTile;
    body(i0, std::min(n, i0 + kTargetTile));
  }
  check_stop_signal();
}

}  // namespace tarvik

// The potential of the known wake doublets at the collocation points: one
// kernel per pair, summed over blocks of wake panels on the team, each block
// down every target point, so that a block's panel records are read once and
// its partial potential stays in cache.
#include "panels/wakepotential.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "panels/clustertree.hpp"
#include "panels/wakecolumn.hpp"
#include "run/blasthreads.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// partial[i] += mu[c] dblCoeff(P_i, cols[c]) for c = 0..m-1 in order, at
// the n targets P_i = (x[i], y[i], z[i]).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void block_potential(
    const FarColumn* cols, const double* mu, std::int64_t m, int n, const double* x, const double* y,
    const double* z, double* partial) {
  for (std::int64_t c = 0; c < m; ++c)
    wake_column<true, FarField::kOneDivision>(cols[c], n, x, y, z, mu[c], partial);
}

// Storage of the sums, kept from call to call so that a step allocates
// nothing once the wake has stopped growing; every call overwrites what it
// reads.
struct PotentialScratch {
  DoubletPotentialTree tree;
  ClusterTargets groups;
  std::vector<double> partial;  // n a block: the partial potentials of the direct sum
};
PotentialScratch scratch;

// Tasks a thread takes, about, in the direct sum's loop.
constexpr std::int64_t kTasksPerThread = 4;

// The same sum by the cluster tree of the panels: the far panels of a node
// taken whole by its expansion, the others as in the direct sum.
void tree_potential(const TargetPoints& t, std::span<const FarColumn> panels, std::span<const double> mu,
                    double* phi) {
  build_doublet_potential_tree(scratch.tree, panels, mu.data());
  cluster_doublet_potentials(scratch.tree, scratch.groups, static_cast<int>(t.x.size()), t.x.data(),
                             t.y.data(), t.z.data(), phi);
}

}  // namespace

void wake_potential(const TargetPoints& targets, std::span<const FarColumn> panels,
                    std::span<const double> mu, double* phi) {
  assert(panels.size() == mu.size());
  const std::int64_t n = static_cast<std::int64_t>(targets.x.size());
  const std::int64_t m = static_cast<std::int64_t>(panels.size());
  std::fill(phi, phi + n, 0.0);
  if (n == 0 || m == 0) return;
  if (static_cast<std::size_t>(m) >= kPotentialMinSources) {
    tree_potential(targets, panels, mu, phi);
    return;
  }
  // The blocks depend on the panel count alone, never on the team.
  const std::int64_t size = std::max(kMinPanelBlock, (m + kMaxPanelBlocks - 1) / kMaxPanelBlocks);
  const std::int64_t nBlocks = (m + size - 1) / size;
  // Each block clears its own partial potential on the thread that sums it.
  std::vector<double>& partial = scratch.partial;
  if (partial.size() < static_cast<std::size_t>(n * nBlocks))
    partial.resize(static_cast<std::size_t>(n * nBlocks));
  const FarColumn* cols = panels.data();
  const double* strength = mu.data();
  double* part = partial.data();
  // A block's targets in tiles where the blocks are too few to keep the
  // team busy: a target's sum is the same in any tile (each lane on its own).
  const int team = loop_threads(static_cast<double>(n) * static_cast<double>(m));
  const std::int64_t nTiles =
      std::clamp<std::int64_t>((kTasksPerThread * team + nBlocks - 1) / nBlocks, 1, (n + 127) / 128);
  const std::int64_t tile = (n + nTiles - 1) / nTiles;
  const double *x = targets.x.data(), *y = targets.y.data(), *z = targets.z.data();
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t task = 0; task < nBlocks * nTiles; ++task) {
    if (stop_signal_pending()) continue;
    const std::int64_t b = task / nTiles, i0 = task % nTiles * tile, i1 = std::min(n, i0 + tile);
    const std::int64_t c0 = b * size, c1 = std::min(m, c0 + size);
    double* p = part + b * n + i0;
    std::fill(p, p + (i1 - i0), 0.0);
    block_potential(cols + c0, strength + c0, c1 - c0, static_cast<int>(i1 - i0), x + i0, y + i0, z + i0, p);
  }
  check_stop_signal();
  for (std::int64_t b = 0; b < nBlocks; ++b) {
    const double* p = part + b * n;
    for (std::int64_t i = 0; i < n; ++i) phi[i] += p[i];
  }
}

}  // namespace tarvik

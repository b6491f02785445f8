// Wake convection and shedding: the wake nodes of every lifting body follow
// the velocity induced by all panels and wakes plus the stream that carries
// the wake, the wake rows move one place back, and a new row leaves the
// trailing edge with that stream, carrying the doublets of the previous
// newest row.
#include "panels/convwake.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "panels/clustertree.hpp"
#include "panels/compindvel.hpp"
#include "run/blasthreads.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// New node positions of one body's wake lines 1..h (line q, node j at
// (q - 1) nn + j - 1, nn = nSpan + 1) and, per node, whether it landed inside
// another body's box. Each parallel iteration writes only its own line.
struct NodeLines {
  int h = 0;
  int nn = 0;
  std::vector<Vec3> pos;
  std::vector<unsigned char> inBox;
  std::vector<double> x, y, z;     // old positions, node by node
  std::vector<double> vx, vy, vz;  // induced velocities of the tree sums, node by node
  std::vector<double> lineStep;    // the time step times the speed factor of each line
  std::vector<Panel> held;         // the rows that shift_rows' chunks read before another moves them
  Vec3& at(int q, int j) { return pos[static_cast<std::size_t>(q - 1) * nn + (j - 1)]; }
  const Vec3& at(int q, int j) const { return pos[static_cast<std::size_t>(q - 1) * nn + (j - 1)]; }
};

// Lines in use this step: the rows, or at most maxWakeRows under the limit.
int lines_to_move(const Body& b) {
  int h = b.nWakeRows;
  if (cfg.wakeLimit == 1 && cfg.maxWakeRows < h) h = cfg.maxWakeRows;
  return h;
}

// Convection-speed factor of the line of age a: wakeFac wakeFacRatio^a while
// -ln(wakeFac)/ln(wakeFacRatio) >= a, else 1. A ratio of 1 makes the bound
// +inf (wakeFac < 1), 0/0 (wakeFac = 1) or -inf; it is decided without it.
double row_factor(int age) {
  const double f = state.wakeFac, r = state.wakeFacRatio;
  if (r == 1.0) return f < 1.0 ? f : 1.0;
  return (-std::log(f) / std::log(r) >= age) ? f * std::pow(r, age) : 1.0;
}

// The stream that carries the wake, old rows and new row alike: vRef when a
// velocity ramp is configured (the ramp sets only the onset flow of the
// bodies), else vInf.
Vec3 wake_stream() { return cfg.rampType != 0 ? cfg.vRef : cfg.vInf; }

bool inside_box(const Vec3& x, const double* box) {
  return box[0] <= x[0] && x[0] <= box[3] && box[1] <= x[1] && x[1] <= box[4] && box[2] <= x[2] &&
         x[2] <= box[5];
}

// Node j of line q: corner 1 of the panel of row q, strip j, or corner 2 of
// its last strip for the node past it.
const Vec3& wake_node(const Body& b, int q, int j) {
  const int ns = b.nSpan;
  const std::int64_t row0 = static_cast<std::int64_t>(q - 1) * ns;
  return j <= ns ? b.wakePanels(row0 + j).corner(1) : b.wakePanels(row0 + ns).corner(2);
}

// The node sweep of the convection: runs of kNodeRun consecutive nodes (one
// line, or the end of one and the start of the next: neighbours in space, so
// that a panel finds its near nodes together), at most kRunsPerBlock of them
// to one evaluation of the induced velocities. On one thread block b holds
// the runs that follow one another from b kRunsPerBlock on; on a team, the
// runs b, b + nBlocks, b + 2 nBlocks, ..., so that every block holds its
// share of the first lines, next to the trailing edge, where the near field
// of the body panels costs many times the far field, the blocks are as many
// as a multiple of the team, and the threads take them in turn.
constexpr int kNodeRun = 8;
constexpr int kRunsPerBlock = 16;
constexpr int kNodeBlock = kNodeRun * kRunsPerBlock;

struct NodeSweep {
  std::int64_t nodes, runs, blocks;
  bool interleaved;
  NodeSweep(std::int64_t n, int team)
      : nodes(n),
        runs((n + kNodeRun - 1) / kNodeRun),
        blocks((runs + kRunsPerBlock - 1) / kRunsPerBlock),
        interleaved(team > 1) {
    if (interleaved) blocks = std::min(runs, (blocks + team - 1) / team * team);
    blocks = std::max<std::int64_t>(blocks, 1);
  }
  // Calls f(i) for the nodes of block b in order.
  template <class F>
  void each_node(std::int64_t b, F&& f) const {
    for (int k = 0; k < kRunsPerBlock; ++k) {
      const std::int64_t run = interleaved ? b + k * blocks : b * kRunsPerBlock + k;
      if (run >= runs) return;
      for (std::int64_t i = run * kNodeRun; i < std::min(nodes, (run + 1) * kNodeRun); ++i) f(i);
    }
  }
};

// Far-field pairs that a pair of a node and a panel near it costs.
constexpr double kNearFieldWeight = 4.0;

// Phase 1 for body k: moves every node of lines 1..h on the geometry of the
// previous step, with the induced velocity of COMPINDVEL3 taken from field,
// or from its cluster sums (tree) when there is one.
// The velocities are evaluated in blocks of nodes taken across all the lines
// (a node's velocity does not depend on its block), and each block moves its
// own nodes; the parallel loop only reads shared records and writes its own
// nodes.
void move_nodes(int k, const InducedVelocityField& field, InducedVelocityTree* tree, NodeLines& w) {
  const Body& b = sys.bodies(k);
  w.h = lines_to_move(b);
  w.nn = b.nSpan + 1;
  const std::size_t nodes = static_cast<std::size_t>(w.h) * w.nn;
  w.pos.assign(nodes, Vec3());
  w.inBox.assign(nodes, 0);
  for (std::vector<double>* a : {&w.x, &w.y, &w.z}) a->resize(nodes);
  const Vec3 U = wake_stream();
  const double dt = cfg.dt;
  const bool holdZ = cfg.isFS != 0;
  // With symmetric image bodies a node on their mirror plane (the root line
  // of a half wing's wake) stays on it, as the symmetric flow moves it: its
  // velocity across the plane cancels only to the rounding of the sums (or
  // the error of the cluster sums), and a root line off the plane by a
  // fraction of a micrometre no longer meets its image's: their edges then
  // form a vortex pair that flings the nodes kilometres away.
  const bool holdPlane = cfg.isDB == 1 && cfg.isAntiSym != 1;
  const double zFS = cfg.zFS;
  const bool boxes = cfg.isBodyCore == 1;
  const int nBodies = cfg.nBodies;
  const int h = w.h, nn = w.nn;
  const double* x = w.x.data();
  const double* y = w.y.data();
  const double* z = w.z.data();
  w.lineStep.resize(static_cast<std::size_t>(h));
  for (int q = 1; q <= h; ++q) w.lineStep[static_cast<std::size_t>(q - 1)] = row_factor(q - 1) * dt;
  // Node copies and moves, each node on its own: a long wake's on the team.
  const int copyTeam = loop_threads(static_cast<double>(nodes) * 200.0);
#pragma omp parallel for schedule(static) num_threads(copyTeam) if (copyTeam > 1)
  for (int q = 1; q <= h; ++q) {
    for (int j = 1; j <= nn; ++j) {
      const std::size_t i = static_cast<std::size_t>(q - 1) * nn + (j - 1);
      const Vec3& X = wake_node(b, q, j);
      w.x[i] = X[0];
      w.y[i] = X[1];
      w.z[i] = X[2];
    }
  }

  // Node i of line q = i / nn + 1 from X with the induced velocity v.
  const auto move = [&](std::int64_t i, double vx, double vy, double vz) {
    const Vec3 X(x[i], y[i], z[i]);
    const Vec3 v = Vec3(vx, vy, vz) + U;
    Vec3 Xn = X + w.lineStep[static_cast<std::size_t>(i / nn)] * v;
    if (holdZ && Xn[2] >= zFS) Xn[2] = X[2];
    if (holdPlane && X[2] == zFS) Xn[2] = X[2];
    w.pos[static_cast<std::size_t>(i)] = Xn;
    if (boxes) {
      unsigned char hit = 0;
      for (int o = 1; o <= nBodies; ++o)
        if (o != k && inside_box(Xn, sys.bodies(o).box)) hit = 1;
      w.inBox[static_cast<std::size_t>(i)] = hit;
    }
  };

  if (tree) {
    for (std::vector<double>* a : {&w.vx, &w.vy, &w.vz}) a->resize(nodes);
    const int n = static_cast<int>(nodes);
    cluster_induced_velocities(*tree, n, x, y, z, w.vx.data(), w.vy.data(), w.vz.data());
#pragma omp parallel for schedule(static) num_threads(copyTeam) if (copyTeam > 1)
    for (int i = 0; i < n; ++i) move(i, w.vx[i], w.vy[i], w.vz[i]);
    return;
  }

  // Every node sees every body, free-surface and wake panel. A young wake
  // has all its nodes in the near field of the trailing-edge panels, where a
  // pair costs several far-field pairs: the team is sized for that cost.
  const double panels = static_cast<double>(field.surfaces.size() + field.wakes.size());
  const int team = loop_threads(kNearFieldWeight * static_cast<double>(nodes) * panels);
  const NodeSweep sweep(static_cast<std::int64_t>(nodes), team);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t blk = 0; blk < sweep.blocks; ++blk) {
    double bx[kNodeBlock], by[kNodeBlock], bz[kNodeBlock], ux[kNodeBlock], uy[kNodeBlock], uz[kNodeBlock];
    int m = 0;
    sweep.each_node(blk, [&](std::int64_t i) {
      bx[m] = x[i];
      by[m] = y[i];
      bz[m] = z[i];
      ++m;
    });
    induced_velocities(field, m, bx, by, bz, ux, uy, uz);
    m = 0;
    sweep.each_node(blk, [&](std::int64_t i) {
      move(i, ux[m], uy[m], uz[m]);
      ++m;
    });
  }
}

// Box flags of body b from the per-node marks: node j of line q becomes
// corners 2 and 1 of row q + 1 and, below the oldest line, corners 3 and 4
// of row q + 2, strips j - 1 and j where they exist.
void merge_box_flags(Body& b, const NodeLines& w) {
  b.isBox.fill(0);
  if (cfg.isBodyCore != 1) return;
  const int ns = b.nSpan;
  for (int q = 1; q <= w.h; ++q)
    for (int j = 1; j <= w.nn; ++j) {
      if (!w.inBox[static_cast<std::size_t>(q - 1) * w.nn + (j - 1)]) continue;
      for (int s = j - 1; s <= j; ++s) {
        if (s < 1 || s > ns) continue;
        b.isBox(static_cast<std::int64_t>(q) * ns + s) = 1;
        if (q < w.h) b.isBox(static_cast<std::int64_t>(q + 1) * ns + s) = 1;
      }
    }
}

// Phase 2: every row in use moves one place back, oldest first, with the new
// node positions; the row count grows unless the wake limit holds it.
// The rows move in chunks of rows on the team, each chunk from its last row
// down; the row just below a chunk, which the chunk below moves first, is
// held beforehand.
void shift_rows(Body& b, NodeLines& w, int it) {
  const int ns = b.nSpan, h = w.h;
  assert(static_cast<std::int64_t>(h + 1) * ns <= b.wakePanels.size());
  const int team = h >= 2 ? loop_threads(static_cast<double>(h) * ns * 200.0) : 1;
  const int chunks = std::min(team, h);
  const auto first_row = [&](int c) { return 1 + static_cast<int>(static_cast<std::int64_t>(c) * h / chunks); };
  w.held.resize(static_cast<std::size_t>(chunks) * ns);
  for (int c = 1; c < chunks; ++c)
    for (int j = 1; j <= ns; ++j)
      w.held[static_cast<std::size_t>(c) * ns + (j - 1)] =
          b.wakePanels(static_cast<std::int64_t>(first_row(c) - 1) * ns + j);
#pragma omp parallel for schedule(static, 1) num_threads(chunks) if (chunks > 1)
  for (int c = 0; c < chunks; ++c) {
    const int lo = first_row(c), hi = first_row(c + 1) - 1;
    for (int R = hi; R >= lo; --R)
      for (int j = 1; j <= ns; ++j) {
        Panel& p = b.wakePanels(static_cast<std::int64_t>(R) * ns + j);
        p = (R == lo && c > 0) ? w.held[static_cast<std::size_t>(c) * ns + (j - 1)]
                               : b.wakePanels(static_cast<std::int64_t>(R - 1) * ns + j);
        p.corner(1) = w.at(R, j);
        p.corner(2) = w.at(R, j + 1);
        if (R >= 2) {
          p.corner(4) = w.at(R - 1, j);
          p.corner(3) = w.at(R - 1, j + 1);
        }
      }
  }
  if (state.shiftWakeMu == 1)
    for (int R = 2; R <= w.h + 1; ++R)
      for (int j = 1; j <= ns; ++j)
        b.wakePanels(static_cast<std::int64_t>(R - 1) * ns + j).mu = b.wakePanels(j).mu;
  if (cfg.wakeLimit != 1 || it < cfg.maxWakeRows) {
    b.nWakeRows += 1;
    b.nWakePanels += ns;
  }
}

// Phase 3: the new row 1 between the trailing edge and the trailing-edge
// nodes carried by the wake's stream over wakeFac dt, with the doublets of
// row 2; row 2 is then joined to it. The surface velocity at the trailing
// edge is not used: on the narrow strips of a refined tip it carries the
// cross-flow around the tip edge, which skews and folds the new row, and that
// fold feeds back through the next solution into the next row until the Kutta
// iteration diverges. Nor is the ramp's vInf: at the first steps of a
// sinusoidal ramp it is a few thousandths of vRef, and the row would be a
// hundredth of the trailing-edge panels' length. The doublet of so short a
// row barely reaches the collocation points (its column of the Kutta block
// shrinks with its length), so the Kutta condition makes it many times the
// trailing-edge jump; one step later it lies in row 2, at the edge, at full
// influence, and the new row must undo it with the opposite sign: the
// doublets alternate and grow by about the ratio of panel to row length per
// step until the run stops. The older rows move freely with the local flow.
void shed_row(Body& b) {
  const int ns = b.nSpan;
  const Vec3 step = (state.wakeFac * cfg.dt) * wake_stream();
  std::vector<Vec3> node(ns + 2);
  for (int j = 1; j <= ns; ++j) node[j] = b.panels(b.teFirst(j)).corner(1) + step;
  node[ns + 1] = b.panels(b.teFirst(ns)).corner(2) + step;
  // A wake of one row of capacity has no previous row: row 1 keeps its doublets.
  const bool hasRow2 = b.wakePanels.size() >= 2 * static_cast<std::int64_t>(ns);
  for (int j = 1; j <= ns; ++j) {
    Panel& p = b.wakePanels(j);
    const Panel& te = b.panels(b.teFirst(j));
    p.corner(4) = te.corner(1);
    p.corner(3) = te.corner(2);
    p.corner(1) = node[j];
    p.corner(2) = node[j + 1];
    if (hasRow2) p.mu = b.wakePanels(ns + j).mu;
  }
  for (int R = 2; R <= b.nWakeRows; ++R)
    for (int j = 1; j <= ns; ++j) {
      Panel& p = b.wakePanels(static_cast<std::int64_t>(R - 1) * ns + j);
      const Panel& up = b.wakePanels(static_cast<std::int64_t>(R - 2) * ns + j);
      p.corner(3) = up.corner(2);
      p.corner(4) = up.corner(1);
    }
}

// Phase 4: in a steady run every older row carries the doublets of row 2.
void steady_doublets(Body& b) {
  const int ns = b.nSpan;
  for (int R = 3; R <= b.nWakeRows; ++R)
    for (int j = 1; j <= ns; ++j)
      b.wakePanels(static_cast<std::int64_t>(R - 1) * ns + j).mu = b.wakePanels(ns + j).mu;
}

// What a step's convection builds, kept from step to step so that a long
// run reuses its storage instead of asking the system for it anew: every
// field is rebuilt from the records at every step.
struct ConvectionWork {
  std::vector<NodeLines> lines;
  InducedVelocityField field;
  InducedVelocityTree tree;
};

void convect_wakes(int it, bool steadyMode) {
  static ConvectionWork work;
  const int nb = cfg.nBodies;
  std::vector<NodeLines>& lines = work.lines;
  if (lines.size() < static_cast<std::size_t>(nb + 1)) lines.resize(static_cast<std::size_t>(nb + 1));
  InducedVelocityField& field = work.field;
  build_induced_velocity_field(field, false);
  // A long wake's sum goes through the cluster tree, built once for every body's nodes.
  InducedVelocityTree& tree = work.tree;
  const bool clusters = use_cluster_sums(field);
  if (clusters)
    build_induced_velocity_tree(tree, field);
  else
    build_wake_copies(field);
  for (int k = 1; k <= nb; ++k)
    if (sys.bodies(k).isLifting == 1) move_nodes(k, field, clusters ? &tree : nullptr, lines[k]);
  for (int k = 1; k <= nb; ++k) {
    Body& b = sys.bodies(k);
    if (b.isLifting != 1) continue;
    merge_box_flags(b, lines[k]);
    shift_rows(b, lines[k], it);
  }
  for (int k = 1; k <= nb; ++k)
    if (sys.bodies(k).isLifting == 1) shed_row(sys.bodies(k));
  if (steadyMode && cfg.isSteady)
    for (int k = 1; k <= nb; ++k)
      if (sys.bodies(k).isLifting == 1) steady_doublets(sys.bodies(k));
}

}  // namespace

void CONVWAKE4(int it) { convect_wakes(it, true); }

double convection_bytes_per_wake_panel() {
  // The tree's order and centre of a panel, and at most a node for every
  // four panels (leaves of 8 to 16).
  const double tree = sizeof(int) + 3.0 * sizeof(double) + sizeof(ClusterNode) / 4.0;
  const double node = sizeof(Vec3) + 1.0 + 6.0 * sizeof(double) + sizeof(int);
  return static_cast<double>(sizeof(WakeSource) + sizeof(FarPanel) + sizeof(RingGeometry)) + tree + node;
}

void CONVWAKE3(int it) { convect_wakes(it, false); }

}  // namespace tarvik

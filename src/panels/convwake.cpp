// Wake convection and shedding: the wake nodes of every lifting body follow
// the velocity induced by all panels and wakes plus the free stream, the wake
// rows move one place back, and a new row leaves the trailing edge with the
// trailing-edge flow, carrying the doublets of the previous newest row.
#include "panels/convwake.hpp"

#include <cassert>
#include <cmath>
#include <vector>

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

// Phase 1 for body k: moves every node of lines 1..h on the geometry of the
// previous step. The loop body only reads shared records.
void move_nodes(int k, NodeLines& w) {
  const Body& b = sys.bodies(k);
  w.h = lines_to_move(b);
  w.nn = b.nSpan + 1;
  w.pos.assign(static_cast<std::size_t>(w.h) * w.nn, Vec3());
  w.inBox.assign(static_cast<std::size_t>(w.h) * w.nn, 0);
  const Vec3 U = cfg.rampType != 0 ? cfg.vRef : cfg.vInf;
  const double dt = cfg.dt;
  const bool holdZ = cfg.isFS != 0;
  const double zFS = cfg.zFS;
  const bool boxes = cfg.isBodyCore == 1;
  const int nBodies = cfg.nBodies;
  const int h = w.h, nn = w.nn;
  // Every node sees every body, free-surface and wake panel.
  const int team = loop_threads(static_cast<double>(h) * nn * (state.N + state.nWakeTot));

#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int q = 1; q <= h; ++q) {
    const double F = row_factor(q - 1);
    for (int j = 1; j <= nn; ++j) {
      const Vec3& X = wake_node(b, q, j);
      Vec3 v;
      COMPINDVEL3(X[0], X[1], X[2], 1, 1, v);
      v += U;
      Vec3 Xn = X + (F * dt) * v;
      if (holdZ && Xn[2] >= zFS) Xn[2] = X[2];
      w.at(q, j) = Xn;
      if (boxes) {
        unsigned char hit = 0;
        for (int i = 1; i <= nBodies; ++i)
          if (i != k && inside_box(Xn, sys.bodies(i).box)) hit = 1;
        w.inBox[static_cast<std::size_t>(q - 1) * nn + (j - 1)] = hit;
      }
    }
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
void shift_rows(Body& b, const NodeLines& w, int it) {
  const int ns = b.nSpan;
  assert(static_cast<std::int64_t>(w.h + 1) * ns <= b.wakePanels.size());
  for (int R = w.h; R >= 1; --R)
    for (int j = 1; j <= ns; ++j) {
      Panel& p = b.wakePanels(static_cast<std::int64_t>(R) * ns + j);
      p = b.wakePanels(static_cast<std::int64_t>(R - 1) * ns + j);
      p.corner(1) = w.at(R, j);
      p.corner(2) = w.at(R, j + 1);
      if (R >= 2) {
        p.corner(4) = w.at(R - 1, j);
        p.corner(3) = w.at(R - 1, j + 1);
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

// Quadratic through (s[i], v[i]), i = 0..2, at s.
Vec3 lagrange3(const double* s, const Vec3* v, double x) {
  const double l0 = (x - s[1]) * (x - s[2]) / ((s[0] - s[1]) * (s[0] - s[2]));
  const double l1 = (x - s[0]) * (x - s[2]) / ((s[1] - s[0]) * (s[1] - s[2]));
  const double l2 = (x - s[0]) * (x - s[1]) / ((s[2] - s[0]) * (s[2] - s[1]));
  return l0 * v[0] + l1 * v[1] + l2 * v[2];
}

// Quadratic over the strips first..first+2 of the midpoint values w at arc length x.
Vec3 strip_quadratic(const Body& b, const std::vector<Vec3>& w, int first, double x) {
  const double s[3] = {b.sTEMid(first), b.sTEMid(first + 1), b.sTEMid(first + 2)};
  const Vec3 v[3] = {w[first], w[first + 1], w[first + 2]};
  return lagrange3(s, v, x);
}

// Velocity at the nSpan + 1 trailing-edge nodes: the mean of the two surface
// velocities of each strip, less vInf, interpolated in arc length from the
// strip midpoints by three-point Lagrange polynomials (blended between the
// two stencils around an interior node), with vInf added back. Two strips
// give the straight line through both midpoints, one strip its own value.
std::vector<Vec3> trailing_edge_velocities(const Body& b) {
  const int ns = b.nSpan;
  std::vector<Vec3> w(ns + 1), vn(ns + 2);  // 1-based
  for (int j = 1; j <= ns; ++j)
    w[j] = 0.5 * (b.panels(b.teFirst(j)).vTotal + b.panels(b.teLast(j)).vTotal) - cfg.vInf;
  for (int k = 1; k <= ns + 1; ++k) {
    const double s = b.sTE(k);
    if (ns == 1) {
      vn[k] = w[1];
    } else if (ns == 2) {
      const double m1 = b.sTEMid(1), m2 = b.sTEMid(2);
      vn[k] = ((m2 - s) * w[1] + (s - m1) * w[2]) / (m2 - m1);
    } else if (k <= 2) {
      vn[k] = strip_quadratic(b, w, 1, s);
    } else if (k >= ns) {
      vn[k] = strip_quadratic(b, w, ns - 2, s);
    } else {
      const double m1 = b.sTEMid(k - 1), m2 = b.sTEMid(k);
      const Vec3 I1 = strip_quadratic(b, w, k - 2, s);
      const Vec3 I2 = strip_quadratic(b, w, k - 1, s);
      vn[k] = (I1 * (m2 - s) + I2 * (s - m1)) / (m2 - m1);
    }
    vn[k] += cfg.vInf;
  }
  return vn;
}

// Phase 3: the new row 1 between the trailing edge and the trailing-edge
// nodes moved by their velocity over wakeFac dt, with the doublets of row 2;
// row 2 is then joined to it.
void shed_row(Body& b) {
  const int ns = b.nSpan;
  const std::vector<Vec3> vn = trailing_edge_velocities(b);
  const double step = state.wakeFac * cfg.dt;
  std::vector<Vec3> node(ns + 2);
  for (int j = 1; j <= ns; ++j) node[j] = b.panels(b.teFirst(j)).corner(1) + step * vn[j];
  node[ns + 1] = b.panels(b.teFirst(ns)).corner(2) + step * vn[ns + 1];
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

void convect_wakes(int it, bool steadyMode) {
  const int nb = cfg.nBodies;
  std::vector<NodeLines> lines(nb + 1);
  for (int k = 1; k <= nb; ++k)
    if (sys.bodies(k).isLifting == 1) move_nodes(k, lines[k]);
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

void CONVWAKE3(int it) { convect_wakes(it, false); }

}  // namespace tarvik

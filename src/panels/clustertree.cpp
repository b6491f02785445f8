// Hierarchical sums over a set of source and doublet panels: a kd-tree by
// panel centres with the multipole moments of each node, the velocity and
// the doublet potential at groups of target points from the node expansions
// beyond the opening distance and from the panels themselves within it.
//
// A panel in the far field acts as a point source q = sigma A / (4 pi) and a
// point doublet m = mu A n / (4 pi) at its centre, of potential
//   phi = -q / |d| + m . d / |d|^3 = -(q + m . grad) G,  G = 1 / |d|.
// About a node centre C, with r = centre - C and R = P - C, the sum of its
// panels is phi = -(Q G + D_k G_k + T_kl G_kl + O_klm G_klm)(R) + O(r^4 q, r^3 m),
// G_k... the derivatives of 1 / |R|, and
//   Q = sum q,  D = sum (m - q r),  T = sum (q r r / 2 - sym(m r)),
//   O = sum (-q r r r / 6 + sym(m r r) / 2),
// trace-free (G is harmonic: the traces add nothing). The velocity is grad phi.
#include "panels/clustertree.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "panels/influq.hpp"
#include "panels/wakecolumn.hpp"
#include "run/blasthreads.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

constexpr int kLeafPanels = 16;  // most panels of a leaf
// Levels of a tree built on one thread; the subtrees below them are built in parallel.
constexpr int kSerialLevels = 5;
// Most target points of a group: the near field of a wake panel reaches
// seven of its radii, over many rows and strips of wake nodes, and a group
// that large keeps the SIMD lanes of its rings full.
constexpr int kGroupPoints = 128;
static_assert(kGroupPoints % kInducedLanes == 0 && kGroupPoints <= kInducedBlock);
// Coordinate of the pads of a group: beyond any panel's far-field reach, yet
// with every power of it that the kernels form a normal number.
constexpr double kFarPad = 1e30;
constexpr int kStack = 128;  // traversal stack, far beyond the depth of any tree
// Terms a target costs, about, for the team size of a query.
constexpr double kTermsPerTarget = 2000.0;

// Packed index of the symmetric octupole component (k, l, m), k <= l <= m.
constexpr int kOctIndex[3][3][3] = {
    {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}}, {{1, 3, 4}, {3, 6, 7}, {4, 7, 8}}, {{2, 4, 5}, {4, 7, 8}, {5, 8, 9}}};
constexpr int kOctK[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 2};
constexpr int kOctL[10] = {0, 0, 0, 1, 1, 2, 1, 1, 2, 2};
constexpr int kOctM[10] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2};
// Packed index of the symmetric second-rank component (k, l): xx yy zz xy xz yz.
constexpr int kQuadIndex[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};

// Adds to M the moments about C of a point source q and a point doublet m
// at r from C and, when J is not null, the second moments J of the area
// (xx yy zz xy xz yz) of a panel of that area, as the potential's far field
// of a panel has them. A doublet alone (q = 0, a wake panel) leaves out the
// source's terms, which would add zeros.
void add_point_moments(double q, const double* m, const double* r, double area, const double* J, double* M) {
  const bool source = q != 0.0;
  M[0] += q;
  for (int k = 0; k < 3; ++k) M[1 + k] += source ? m[k] - q * r[k] : m[k];
  for (int k = 0; k < 3; ++k)
    for (int l = k; l < 3; ++l) {
      const double dm = 0.5 * (m[k] * r[l] + m[l] * r[k]);
      M[4 + kQuadIndex[k][l]] += source ? 0.5 * q * r[k] * r[l] - dm : -dm;
    }
  for (int i = 0; i < 10; ++i) {
    const int k = kOctK[i], l = kOctL[i], n = kOctM[i];
    const double om = (m[k] * r[l] * r[n] + m[l] * r[k] * r[n] + m[n] * r[k] * r[l]) / 6.0;
    double o = source ? -q * r[k] * r[l] * r[n] / 6.0 + om : om;
    if (J && area > 0.0)
      o += (m[k] * J[kQuadIndex[l][n]] + m[l] * J[kQuadIndex[k][n]] + m[n] * J[kQuadIndex[k][l]]) /
           (6.0 * area);
    M[10 + i] += o;
  }
}

// Adds the moments of panel f about C to M.
void add_moments(const FarPanel& f, const double* C, double* M) {
  const double r[3] = {f.c[0] - C[0], f.c[1] - C[1], f.c[2] - C[2]};
  add_point_moments(f.sA, f.mAn, r, 0.0, nullptr, M);  // no area moments: the area is not read
}

// The moments as Taylor coefficients: component a of the packed moments is
// kMultiplicity[a] = n! / (a_x! a_y! a_z!) times its tensor component, where
// (a_x, a_y, a_z) = kExponent[a] and n their sum, and the coefficients of a
// node are M_a = sum q (-r)^a / a! + sum_k m_k (-r)^(a - e_k) / (a - e_k)!.
constexpr int kExponent[kClusterMoments][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                               {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                                               {3, 0, 0}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 1, 1},
                                               {1, 0, 2}, {0, 3, 0}, {0, 2, 1}, {0, 1, 2}, {0, 0, 3}};
constexpr double kMultiplicity[kClusterMoments] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                                   1, 3, 3, 3, 6, 3, 1, 3, 3, 1};

// The terms of a shift of the moments: the pairs (a, b) with b <= a in every
// exponent, a by a and b ascending, and the exponents of a - b.
struct ShiftTerm {
  int a, b, e[3];
};
constexpr bool shifts_onto(int a, int b) {
  return kExponent[b][0] <= kExponent[a][0] && kExponent[b][1] <= kExponent[a][1] &&
         kExponent[b][2] <= kExponent[a][2];
}
constexpr int shift_term_count() {
  int n = 0;
  for (int a = 0; a < kClusterMoments; ++a)
    for (int b = 0; b < kClusterMoments; ++b) n += shifts_onto(a, b) ? 1 : 0;
  return n;
}
constexpr std::array<ShiftTerm, shift_term_count()> kShiftTerms = [] {
  std::array<ShiftTerm, shift_term_count()> terms{};
  int n = 0;
  for (int a = 0; a < kClusterMoments; ++a)
    for (int b = 0; b < kClusterMoments; ++b)
      if (shifts_onto(a, b))
        terms[n++] = {a,
                      b,
                      {kExponent[a][0] - kExponent[b][0], kExponent[a][1] - kExponent[b][1],
                       kExponent[a][2] - kExponent[b][2]}};
  return terms;
}();

// Adds the Taylor coefficients of child, about its centre, to M, about C:
// with s = child centre - C, M_a += sum over b <= a of M'_b (-s)^(a - b) / (a - b)!.
void add_shifted_moments(const ClusterNode& child, const double* C, double* M) {
  double p[3][4];  // (-s_k)^e / e!
  for (int k = 0; k < 3; ++k) {
    const double t = C[k] - child.c[k];
    p[k][0] = 1.0;
    p[k][1] = t;
    p[k][2] = t * t / 2.0;
    p[k][3] = t * t * t / 6.0;
  }
  for (const ShiftTerm& t : kShiftTerms)
    M[t.a] += child.moment[t.b] * p[0][t.e[0]] * p[1][t.e[1]] * p[2][t.e[2]];
}

// Takes the traces out of T and O.
void trace_free(double* M) {
  double* T = M + 4;
  const double trT = (T[0] + T[1] + T[2]) / 3.0;
  for (int k = 0; k < 3; ++k) T[k] -= trT;
  double* O = M + 10;
  double t[3];
  for (int n = 0; n < 3; ++n) t[n] = O[kOctIndex[0][0][n]] + O[kOctIndex[1][1][n]] + O[kOctIndex[2][2][n]];
  for (int i = 0; i < 10; ++i) {
    const int k = kOctK[i], l = kOctL[i], n = kOctM[i];
    O[i] -= ((k == l ? t[n] : 0.0) + (k == n ? t[l] : 0.0) + (l == n ? t[k] : 0.0)) / 5.0;
  }
}

// Box centre of the points p(idx[0..n)) and the largest distance from it.
template <class Point>
void bounding(const int* idx, int n, Point&& p, double* c, double& radius, int& axis) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p(idx[i], k));
      hi[k] = std::max(hi[k], p(idx[i], k));
    }
  axis = 0;
  for (int k = 0; k < 3; ++k) {
    c[k] = 0.5 * (lo[k] + hi[k]);
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  }
  double r2 = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += (p(idx[i], k) - c[k]) * (p(idx[i], k) - c[k]);
    r2 = std::max(r2, s);
  }
  radius = std::sqrt(r2);
}

// Splits idx[0..n) at its middle along axis (ties by index: the same split
// for the same points).
template <class Point>
void split_at_median(int* idx, int n, int axis, Point&& p) {
  std::nth_element(idx, idx + n / 2, idx + n, [&](int a, int b) {
    const double pa = p(a, axis), pb = p(b, axis);
    return pa < pb || (pa == pb && a < b);
  });
}

// Nodes of the subtree of count panels: the tree's layout is fixed by the
// counts alone, each node followed by its first child's subtree, then its
// second's.
int subtree_nodes(int count) {
  return count <= kLeafPanels ? 1 : 1 + subtree_nodes(count / 2) + subtree_nodes(count - count / 2);
}

using Subtree = ClusterSubtree;

// Node id of the panels order[first..first + count) and, below it, its
// children, from the panel centres p. Below depth `cut` (when jobs is not
// null) the children are left to jobs, as subtrees to build in parallel.
void build_node(ClusterTree& t, const double (*p)[3], int id, int first, int count, int depth, int cut,
                std::vector<Subtree>* jobs) {
  const auto centre = [p](int i, int k) { return p[i][k]; };
  ClusterNode node{};
  int axis = 0;
  bounding(t.order.data() + first, count, centre, node.c, node.radius, axis);
  node.first = first;
  node.count = count;
  node.child[0] = node.child[1] = -1;
  if (count > kLeafPanels) {
    split_at_median(t.order.data() + first, count, axis, centre);
    const int n0 = count / 2;
    node.child[0] = id + 1;
    node.child[1] = id + 1 + subtree_nodes(n0);
    const Subtree kids[2] = {{node.child[0], first, n0}, {node.child[1], first + n0, count - n0}};
    for (const Subtree& k : kids) {
      if (jobs && depth + 1 >= cut)
        jobs->push_back(k);
      else
        build_node(t, p, k.id, k.first, k.count, depth + 1, cut, jobs);
    }
  }
  t.nodes[static_cast<std::size_t>(id)] = node;
}

// Moments (as Taylor coefficients) of the nodes [first, last) of the tree,
// children after their parents in that range: leaves from their panels, the
// others from their children's moments shifted to their centres, last to
// first, so that every child is done before its parent.
void node_moments(ClusterTree& t, int first, int last) {
  for (int k = last - 1; k >= first; --k) {
    ClusterNode& nd = t.nodes[static_cast<std::size_t>(k)];
    nd.reach = 0.0;
    std::fill(nd.moment, nd.moment + kClusterMoments, 0.0);
    if (nd.child[0] < 0) {
      for (int i = nd.first; i < nd.first + nd.count; ++i) {
        const FarPanel& f = t.panels[static_cast<std::size_t>(i)];
        nd.reach = std::max(nd.reach, f.reach);
        add_moments(f, nd.c, nd.moment);
      }
      for (int a = 0; a < kClusterMoments; ++a) nd.moment[a] *= kMultiplicity[a];
      continue;
    }
    for (const int c : nd.child) {
      const ClusterNode& ch = t.nodes[static_cast<std::size_t>(c)];
      nd.reach = std::max(nd.reach, ch.reach);
      add_shifted_moments(ch, nd.c, nd.moment);
    }
  }
}

// Velocity of the expansion of node at the n points (x, y, z), added to (vx, vy, vz).
[[gnu::always_inline]] inline void add_node_velocity(const ClusterNode& node, int n, const double* x,
                                                     const double* y, const double* z, double* __restrict vx,
                                                     double* __restrict vy, double* __restrict vz) {
  const double* M = node.moment;
  const double Q = M[0], Dx = M[1], Dy = M[2], Dz = M[3];
  const double Txx = M[4], Tyy = M[5], Tzz = M[6], Txy = M[7], Txz = M[8], Tyz = M[9];
  const double Oxxx = M[10], Oxxy = M[11], Oxxz = M[12], Oxyy = M[13], Oxyz = M[14], Oxzz = M[15],
               Oyyy = M[16], Oyyz = M[17], Oyzz = M[18], Ozzz = M[19];
  const double cx = node.c[0], cy = node.c[1], cz = node.c[2];
  for_lanes(n, [&](int i) __attribute__((always_inline)) {
    const double ux = x[i] - cx, uy = y[i] - cy, uz = z[i] - cz;
    const double r2 = ux * ux + uy * uy + uz * uz;
    const double ir2 = 1.0 / r2, ir3 = ir2 / std::sqrt(r2), ir4 = ir2 * ir2;
    const double Du = Dx * ux + Dy * uy + Dz * uz;
    const double Tux = Txx * ux + Txy * uy + Txz * uz, Tuy = Txy * ux + Tyy * uy + Tyz * uz,
                 Tuz = Txz * ux + Tyz * uy + Tzz * uz;
    const double uTu = ux * Tux + uy * Tuy + uz * Tuz;
    const double xx = ux * ux, yy = uy * uy, zz = uz * uz, xy = ux * uy, xz = ux * uz, yz = uy * uz;
    const double Ox = Oxxx * xx + Oxyy * yy + Oxzz * zz + 2.0 * (Oxxy * xy + Oxxz * xz + Oxyz * yz);
    const double Oy = Oxxy * xx + Oyyy * yy + Oyzz * zz + 2.0 * (Oxyy * xy + Oxyz * xz + Oyyz * yz);
    const double Oz = Oxxz * xx + Oyyz * yy + Ozzz * zz + 2.0 * (Oxyz * xy + Oxzz * xz + Oyzz * yz);
    const double uOuu = ux * Ox + uy * Oy + uz * Oz;
    const double s = -Q + 3.0 * Du * ir2 - 15.0 * uTu * ir4 + 105.0 * uOuu * ir4 * ir2;
    const double a = 6.0 * ir2, b = 45.0 * ir4;
    vx[i] -= ir3 * (ux * s - Dx + a * Tux - b * Ox);
    vy[i] -= ir3 * (uy * s - Dy + a * Tuy - b * Oy);
    vz[i] -= ir3 * (uz * s - Dz + a * Tuz - b * Oz);
  });
}

// Potential of the expansion of node at the n points, added to phi.
[[gnu::always_inline]] inline void add_node_potential(const ClusterNode& node, int n, const double* x,
                                                      const double* y, const double* z,
                                                      double* __restrict phi) {
  const double* M = node.moment;
  const double cx = node.c[0], cy = node.c[1], cz = node.c[2];
#pragma omp simd
  for (int i = 0; i < n; ++i) {
    const double ux = x[i] - cx, uy = y[i] - cy, uz = z[i] - cz;
    const double r2 = ux * ux + uy * uy + uz * uz;
    const double ir2 = 1.0 / r2, ir = std::sqrt(ir2);
    const double Du = M[1] * ux + M[2] * uy + M[3] * uz;
    const double uTu = M[4] * ux * ux + M[5] * uy * uy + M[6] * uz * uz +
                       2.0 * (M[7] * ux * uy + M[8] * ux * uz + M[9] * uy * uz);
    const double Ox = M[10] * ux * ux + M[13] * uy * uy + M[15] * uz * uz +
                      2.0 * (M[11] * ux * uy + M[12] * ux * uz + M[14] * uy * uz);
    const double Oy = M[11] * ux * ux + M[16] * uy * uy + M[18] * uz * uz +
                      2.0 * (M[13] * ux * uy + M[14] * ux * uz + M[17] * uy * uz);
    const double Oz = M[12] * ux * ux + M[17] * uy * uy + M[19] * uz * uz +
                      2.0 * (M[14] * ux * uy + M[15] * ux * uz + M[18] * uy * uz);
    const double uOuu = ux * Ox + uy * Oy + uz * Oz;
    phi[i] -= ir * (M[0] - Du * ir2 + ir2 * ir2 * (3.0 * uTu - 15.0 * uOuu * ir2));
  }
}

// Doublet potential of the tree's columns [first, first + m) at the n
// points, as the wake influence columns give it, added to phi.
[[gnu::always_inline]] inline void add_panel_potentials(const DoubletPotentialTree& tree, int first, int m,
                                                        int n, const double* x, const double* y,
                                                        const double* z, double* phi) {
  for (int k = first; k < first + m; ++k)
    wake_column<true, FarField::kOneDivision>(tree.columns[k], n, x, y, z, tree.mu[k], phi);
}

// Walks tree for the points of group g: takes a node whole (node(nd)) where
// every panel of it is in the far field of every point and it is small
// against the distance, else opens it, down to its leaves (leaf(nd)); the
// nodes in a fixed order. Inlined, so that the kernels of its callers'
// target clones are compiled for their targets.
template <class Tree, class NodeFn, class LeafFn>
[[gnu::always_inline]] inline void walk(const Tree& tree, const ClusterTargets::Group& g, NodeFn&& node,
                                        LeafFn&& leaf) {
  if (tree.nodes.empty()) return;
  int stack[kStack];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const ClusterNode& nd = tree.nodes[static_cast<std::size_t>(stack[--top])];
    const double dx = g.c[0] - nd.c[0], dy = g.c[1] - nd.c[1], dz = g.c[2] - nd.c[2];
    const double dmin = std::sqrt(dx * dx + dy * dy + dz * dz) - g.radius;
    if (dmin - nd.radius > nd.reach && nd.radius <= tree.ratio * dmin) {
      node(nd);
    } else if (nd.child[0] < 0) {
      leaf(nd);
    } else {
      stack[top++] = nd.child[1];
      stack[top++] = nd.child[0];
    }
  }
}

// Groups of the points order[first..first + count), by kd-splits of at most
// kGroupPoints, appended to groups depth first; at depth `cut` (when ranges
// is not null) the range is left to ranges instead, to be grouped on its own.
template <class Point>
void split_targets(ClusterTargets& t, Point&& point, int first, int count, int depth, int cut,
                   std::vector<ClusterSubtree>* ranges, std::vector<ClusterTargets::Group>& groups) {
  if (ranges && depth >= cut) {
    ranges->push_back({static_cast<int>(ranges->size()), first, count});
    return;
  }
  ClusterTargets::Group g{};
  int axis = 0;
  bounding(t.order.data() + first, count, point, g.c, g.radius, axis);
  if (count <= kGroupPoints) {
    g.first = first;
    g.count = count;
    groups.push_back(g);
    return;
  }
  split_at_median(t.order.data() + first, count, axis, point);
  split_targets(t, point, first, count / 2, depth + 1, cut, ranges, groups);
  split_targets(t, point, first + count / 2, count - count / 2, depth + 1, cut, ranges, groups);
}

// Groups the n points for the queries, by kd-splits of at most kGroupPoints:
// the top levels on one thread, the ranges below them in parallel, their
// groups then joined in order, as one thread would make them.
void group_targets(ClusterTargets& t, int n, const double* x, const double* y, const double* z) {
  t.order.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) t.order[static_cast<std::size_t>(i)] = i;
  t.groups.clear();
  if (n == 0) return;
  const auto point = [&](int i, int k) { return k == 0 ? x[i] : k == 1 ? y[i] : z[i]; };
  t.ranges.clear();
  split_targets(t, point, 0, n, 0, kSerialLevels, &t.ranges, t.groups);
  const std::int64_t nRanges = static_cast<std::int64_t>(t.ranges.size());
  if (t.rangeGroups.size() < t.ranges.size()) t.rangeGroups.resize(t.ranges.size());
  const int team = loop_threads(static_cast<double>(n) * 100.0);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t r = 0; r < nRanges; ++r) {
    const ClusterSubtree& range = t.ranges[static_cast<std::size_t>(r)];
    std::vector<ClusterTargets::Group>& out = t.rangeGroups[static_cast<std::size_t>(r)];
    out.clear();
    split_targets(t, point, range.first, range.count, kSerialLevels, kSerialLevels, nullptr, out);
  }
  for (std::int64_t r = 0; r < nRanges; ++r) {
    const auto& out = t.rangeGroups[static_cast<std::size_t>(r)];
    t.groups.insert(t.groups.end(), out.begin(), out.end());
  }
}

// The points of group g gathered into (gx, gy, gz).
void gather(const ClusterTargets& t, const ClusterTargets::Group& g, const double* x, const double* y,
            const double* z, double* gx, double* gy, double* gz) {
  for (int k = 0; k < g.count; ++k) {
    const int i = t.order[static_cast<std::size_t>(g.first + k)];
    gx[k] = x[i];
    gy[k] = y[i];
    gz[k] = z[i];
  }
}

// Velocity of tree at the points of one group, added to (vx, vy, vz): the
// group's n points (x, y, z), its own followed by the pads that fill its
// last vector of kInducedLanes.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_tree_velocity(
    const ClusterTree& tree, const ClusterTargets::Group& g, int n, const double* x, const double* y,
    const double* z, double* vx, double* vy, double* vz) {
  // The kernels inlined down to here, for this clone's target.
  walk(
      tree, g,
      [&](const ClusterNode& nd)
          __attribute__((always_inline)) { add_node_velocity(nd, n, x, y, z, vx, vy, vz); },
      [&](const ClusterNode& nd) __attribute__((always_inline)) {
        add_induced_velocities(tree.panels.data() + nd.first, static_cast<std::size_t>(nd.count), tree.wake,
                               tree.coreModel, n, x, y, z, vx, vy, vz,
                               tree.rings.empty() ? nullptr : tree.rings.data() + nd.first);
      });
}

// Potential of tree at the points of one group, added to phi.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_tree_potential(
    const DoubletPotentialTree& tree, const ClusterTargets::Group& g, const double* x, const double* y,
    const double* z, double* phi) {
  // The kernels inlined down to here, for this clone's target.
  walk(
      tree, g,
      [&](const ClusterNode& nd)
          __attribute__((always_inline)) { add_node_potential(nd, g.count, x, y, z, phi); },
      [&](const ClusterNode& nd) __attribute__((always_inline)) {
        add_panel_potentials(tree, nd.first, nd.count, g.count, x, y, z, phi);
      });
}

// Work of a column's share of the potential tree's build, in kernel pairs.
constexpr double kMomentPairs = 50.0;

// Depth of the subtrees that the potential tree's build takes as tasks: up
// to 16, whatever the team, so that the nodes are the same on any.
constexpr int kSubtreeDepth = 4;

// Nodes of the column ranges [first, first + count) at depth, halved down
// to leaves of at most kLeafPanels, appended in preorder (children after
// parents); the subtrees of the build's tasks and the nodes above them
// listed, children before parents.
int lay_out_ranges(DoubletPotentialTree& t, int first, int count, int depth) {
  const int id = static_cast<int>(t.nodes.size());
  ClusterNode node{};
  node.first = first;
  node.count = count;
  node.child[0] = node.child[1] = -1;
  t.nodes.push_back(node);
  if (count > kLeafPanels) {
    const int a = lay_out_ranges(t, first, count / 2, depth + 1);
    const int b = lay_out_ranges(t, first + count / 2, count - count / 2, depth + 1);
    t.nodes[static_cast<std::size_t>(id)].child[0] = a;
    t.nodes[static_cast<std::size_t>(id)].child[1] = b;
  }
  if (depth == kSubtreeDepth || (depth < kSubtreeDepth && count <= kLeafPanels)) {
    t.subtrees.push_back(id);
    t.subtrees.push_back(static_cast<int>(t.nodes.size()));
  } else if (depth < kSubtreeDepth) {
    t.top.push_back(id);
  }
  return id;
}

// The moments of nd from Taylor coefficients to trace-free tensors.
void finish_moments(ClusterNode& nd) {
  for (int a = 0; a < kClusterMoments; ++a) nd.moment[a] /= kMultiplicity[a];
  trace_free(nd.moment);
}

// Adds to M the moments about C of the point doublet mu A n / (4 pi) of a
// wake column with the second moments of its area, from the column alone.
void add_doublet_moments(const FarColumn& col, double mu, const double* C, double* M) {
  constexpr double kFourPi = 4.0 * 3.14159265358979323846;
  const double mA = mu * col.area / kFourPi;
  const double m[3] = {mA * col.n[0], mA * col.n[1], mA * col.n[2]};
  const double r[3] = {col.c[0] - C[0], col.c[1] - C[1], col.c[2] - C[2]};
  add_point_moments(0.0, m, r, col.area, col.J, M);
}

// Centre, radius, reach, box (lo[3] hi[3]) and moments (as Taylor
// coefficients) of leaf nd from its columns.
void leaf_of_columns(const FarColumn* cols, const double* mu, ClusterNode& nd, double* box) {
  double* lo = box;
  double* hi = box + 3;
  for (int k = 0; k < 3; ++k) {
    lo[k] = HUGE_VAL;
    hi[k] = -HUGE_VAL;
  }
  for (int i = nd.first; i < nd.first + nd.count; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], cols[i].c[k]);
      hi[k] = std::max(hi[k], cols[i].c[k]);
    }
  for (int k = 0; k < 3; ++k) nd.c[k] = 0.5 * (lo[k] + hi[k]);
  double r2 = 0.0;
  nd.reach = 0.0;
  std::fill(nd.moment, nd.moment + kClusterMoments, 0.0);
  for (int i = nd.first; i < nd.first + nd.count; ++i) {
    const double dx = cols[i].c[0] - nd.c[0], dy = cols[i].c[1] - nd.c[1], dz = cols[i].c[2] - nd.c[2];
    r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    nd.reach = std::max(nd.reach, cols[i].reach);
    add_doublet_moments(cols[i], mu[i], nd.c, nd.moment);
  }
  nd.radius = std::sqrt(r2);
  for (int a = 0; a < kClusterMoments; ++a) nd.moment[a] *= kMultiplicity[a];
}

// The same for the parent nd from its children: the box of theirs, the
// radius bounded by theirs (no panel centre lies farther), their moments
// shifted to its centre.
void node_of_children(const ClusterNode* nodes, const double* boxes, ClusterNode& nd, double* box) {
  const ClusterNode& a = nodes[nd.child[0]];
  const ClusterNode& b = nodes[nd.child[1]];
  const double* ba = boxes + 6 * nd.child[0];
  const double* bb = boxes + 6 * nd.child[1];
  for (int k = 0; k < 3; ++k) {
    box[k] = std::min(ba[k], bb[k]);
    box[3 + k] = std::max(ba[3 + k], bb[3 + k]);
    nd.c[k] = 0.5 * (box[k] + box[3 + k]);
  }
  nd.radius = 0.0;
  nd.reach = std::max(a.reach, b.reach);
  std::fill(nd.moment, nd.moment + kClusterMoments, 0.0);
  for (const ClusterNode* ch : {&a, &b}) {
    const double dx = ch->c[0] - nd.c[0], dy = ch->c[1] - nd.c[1], dz = ch->c[2] - nd.c[2];
    nd.radius = std::max(nd.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + ch->radius);
    add_shifted_moments(*ch, nd.c, nd.moment);
  }
}

// build_cluster_tree from n sources, centre(i) the centre of source i and
// copy(i) its far-field copy.
template <class Centre, class Copy>
void build_tree(ClusterTree& tree, std::size_t n, Centre&& centre, Copy&& copy, bool wake, int coreModel) {
  tree.wake = wake;
  tree.coreModel = coreModel;
  tree.order.resize(n);
  if (n == 0) {
    tree.nodes.clear();
    tree.panels.clear();
    tree.rings.clear();
    return;
  }
  const std::int64_t count = static_cast<std::int64_t>(n);
  const int team = loop_threads(static_cast<double>(n) * 100.0);
  tree.centres.resize(3 * n);
  double(*p)[3] = reinterpret_cast<double(*)[3]>(tree.centres.data());
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (std::int64_t i = 0; i < count; ++i) {
    tree.order[static_cast<std::size_t>(i)] = static_cast<int>(i);
    for (int k = 0; k < 3; ++k) p[i][k] = centre(i, k);
  }
  // The top levels on one thread, the subtrees below them in parallel: the
  // layout and every split depend on the panels alone.
  tree.nodes.resize(static_cast<std::size_t>(subtree_nodes(static_cast<int>(n))));
  std::vector<Subtree>& jobs = tree.subtrees;
  jobs.clear();
  build_node(tree, p, 0, 0, static_cast<int>(n), 0, kSerialLevels, &jobs);
  const std::int64_t nJobs = static_cast<std::int64_t>(jobs.size());
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t j = 0; j < nJobs; ++j) {
    const Subtree& s = jobs[static_cast<std::size_t>(j)];
    build_node(tree, p, s.id, s.first, s.count, kSerialLevels, kSerialLevels, nullptr);
  }
  tree.panels.resize(n);
  tree.rings.resize(wake ? n : 0);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (std::int64_t i = 0; i < count; ++i) {
    const int from = tree.order[static_cast<std::size_t>(i)];
    tree.panels[static_cast<std::size_t>(i)] = copy(from);
    if (wake)
      tree.rings[static_cast<std::size_t>(i)] = RingGeometry(*tree.panels[static_cast<std::size_t>(i)].panel);
  }
  // Moments: each subtree on its own, then the levels above them; the same
  // sums in the same order on any team.
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t j = 0; j < nJobs; ++j) {
    const Subtree& s = jobs[static_cast<std::size_t>(j)];
    node_moments(tree, s.id, s.id + subtree_nodes(s.count));
  }
  // The top nodes: those before the first subtree and between subtrees.
  const int nNodes = static_cast<int>(tree.nodes.size());
  std::vector<int>& top = tree.topNodes;
  top.clear();
  for (int k = 0, j = 0; k < nNodes;) {
    if (j < nJobs && jobs[static_cast<std::size_t>(j)].id == k) {
      k += subtree_nodes(jobs[static_cast<std::size_t>(j)].count);
      ++j;
    } else {
      top.push_back(k++);
    }
  }
  for (auto it = top.rbegin(); it != top.rend(); ++it) node_moments(tree, *it, *it + 1);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int k = 0; k < nNodes; ++k) {
    finish_moments(tree.nodes[static_cast<std::size_t>(k)]);
  }
}

}  // namespace

void build_cluster_tree(ClusterTree& tree, const FarPanel* src, std::size_t n) {
  build_tree(
      tree, n, [src](std::int64_t i, int k) { return src[i].c[k]; }, [src](int i) { return src[i]; }, false, 0);
}

void build_cluster_tree(ClusterTree& tree, const WakeSource* src, std::size_t n, int coreModel) {
  build_tree(
      tree, n, [src](std::int64_t i, int k) { return src[i].panel->centre[k]; },
      [src](int i) { return FarPanel(*src[i].panel, 0.0, src[i].panel->mu, src[i].coreRadius); }, true,
      coreModel);
}

bool use_cluster_sums(const InducedVelocityField& field) {
  // Antisymmetric image bodies keep the direct sums (their mirror plane is
  // held by the exact cancellation alone; see the wake convection).
  if (cfg.isDB == 1 && cfg.isAntiSym == 1) return false;
  return field.surfaces.size() + field.wakeSources.size() >= kVelocityClusterMinSources;
}

void build_induced_velocity_tree(InducedVelocityTree& tree, const InducedVelocityField& field) {
  build_cluster_tree(tree.surfaces, field.surfaces.data(), field.surfaces.size());
  build_cluster_tree(tree.wakes, field.wakeSources.data(), field.wakeSources.size(), field.wakeCoreModel);
}

void cluster_induced_velocities(InducedVelocityTree& tree, int n, const double* x, const double* y,
                                const double* z, double* vx, double* vy, double* vz) {
  group_targets(tree.targets, n, x, y, z);
  const ClusterTargets& t = tree.targets;
  const std::int64_t nGroups = static_cast<std::int64_t>(t.groups.size());
  const double sources = static_cast<double>(tree.surfaces.panels.size() + tree.wakes.panels.size());
  const int team = loop_threads(static_cast<double>(n) * std::min(sources, kTermsPerTarget));
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t gi = 0; gi < nGroups; ++gi) {
    const ClusterTargets::Group& g = t.groups[static_cast<std::size_t>(gi)];
    double gx[kGroupPoints], gy[kGroupPoints], gz[kGroupPoints];
    double ux[kGroupPoints] = {}, uy[kGroupPoints] = {}, uz[kGroupPoints] = {};
    gather(t, g, x, y, z, gx, gy, gz);
    // Pads far from every panel fill the last vector of the group: they take
    // the far field alone, and their sums are not kept.
    const int nPadded = whole_lanes(g.count);
    for (int k = g.count; k < nPadded; ++k) gx[k] = gy[k] = gz[k] = kFarPad;
    add_tree_velocity(tree.surfaces, g, nPadded, gx, gy, gz, ux, uy, uz);
    add_tree_velocity(tree.wakes, g, nPadded, gx, gy, gz, ux, uy, uz);
    for (int k = 0; k < g.count; ++k) {
      const int i = t.order[static_cast<std::size_t>(g.first + k)];
      vx[i] = ux[k];
      vy[i] = uy[k];
      vz[i] = uz[k];
    }
  }
}

void build_doublet_potential_tree(DoubletPotentialTree& tree, std::span<const FarColumn> cols,
                                  const double* mu) {
  tree.columns = cols.data();
  tree.mu = mu;
  const std::size_t n = cols.size();
  if (n != tree.shapeOf) {
    tree.nodes.clear();
    tree.subtrees.clear();
    tree.top.clear();
    if (n > 0) lay_out_ranges(tree, 0, static_cast<int>(n), 0);
    tree.shapeOf = n;
  }
  tree.box.resize(6 * tree.nodes.size());
  ClusterNode* nodes = tree.nodes.data();
  double* box = tree.box.data();
  const int* sub = tree.subtrees.data();
  // Each subtree on its own, children before parents, the leaves from their
  // columns in order; then the nodes above them: the same nodes on any team.
  const std::int64_t nSub = static_cast<std::int64_t>(tree.subtrees.size() / 2);
  const int team = loop_threads(static_cast<double>(n) * kMomentPairs);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t s = 0; s < nSub; ++s) {
    const int root = sub[2 * s], end = sub[2 * s + 1];
    for (int k = end - 1; k >= root; --k) {
      if (nodes[k].child[0] < 0)
        leaf_of_columns(cols.data(), mu, nodes[k], box + 6 * k);
      else
        node_of_children(nodes, box, nodes[k], box + 6 * k);
    }
    for (int k = root + 1; k < end; ++k) finish_moments(nodes[k]);
  }
  for (const int k : tree.top) node_of_children(nodes, box, nodes[k], box + 6 * k);
  for (const int k : tree.top) finish_moments(nodes[k]);
  for (std::int64_t s = 0; s < nSub; ++s) finish_moments(nodes[sub[2 * s]]);
}

void cluster_doublet_potentials(const DoubletPotentialTree& tree, ClusterTargets& targets, int n,
                                const double* x, const double* y, const double* z, double* phi) {
  group_targets(targets, n, x, y, z);
  const std::int64_t nGroups = static_cast<std::int64_t>(targets.groups.size());
  const double sources = static_cast<double>(tree.shapeOf);
  const int team = loop_threads(static_cast<double>(n) * std::min(sources, kTermsPerTarget));
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
  for (std::int64_t gi = 0; gi < nGroups; ++gi) {
    const ClusterTargets::Group& g = targets.groups[static_cast<std::size_t>(gi)];
    double gx[kGroupPoints], gy[kGroupPoints], gz[kGroupPoints], gp[kGroupPoints] = {};
    gather(targets, g, x, y, z, gx, gy, gz);
    add_tree_potential(tree, g, gx, gy, gz, gp);
    for (int k = 0; k < g.count; ++k) phi[targets.order[static_cast<std::size_t>(g.first + k)]] = gp[k];
  }
}

}  // namespace tarvik

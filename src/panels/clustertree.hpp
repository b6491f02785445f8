// Hierarchical sums of the induced velocity and of the wake's doublet
// potential: a kd-tree over the panel centres of a source set, each node
// carrying the multipole moments (to the octupole) of the point sources and
// point doublets of its panels about its centre. A group of nearby targets
// takes a node whole by its expansion when every panel of the node is in
// the far field of every target of the group and the node is small against
// its distance; else it opens the node, down to the panels themselves,
// which act as in the direct sums (near-field kernels and the far-field
// point source and point doublet).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "panels/compindvel.hpp"
#include "panels/targettiles.hpp"
#include "run/records.hpp"

namespace tarvik {

// Opening criterion: a node of radius r (farthest panel centre from its
// centre) is taken whole from targets at least r / kClusterRatio from its
// centre. Fixed so that the error of the expansions stays well below that
// of the point-doublet far field of the panels (docs/solvers.md).
constexpr double kClusterRatio = 0.25;

// The same for the wake's doublet potential at the collocation points, which
// sets the body's doublets directly. On the 1,000-step example wing it adds
// about 1e-5 to the potential there, a hundredth of the error of the point
// doublets beyond seven radii (1e-3); 0.1 left 2e-5 in its drag and
// pitching moment, 0.15 1e-4.
constexpr double kPotentialClusterRatio = 0.05;

// Source sets from which the velocity at the wake nodes goes through the
// tree (smaller ones are summed directly): its targets are as many as the
// wake panels, and with its build on the team it pays from a few hundred
// (measured on the 1,000-step example wing on two threads).
constexpr std::size_t kVelocityClusterMinSources = 800;

// Wake doublet sets from which the potential goes through the tree: below,
// the direct sum costs less than the tree's build and walk (measured on
// wings of 200 and 800 panels on two threads).
constexpr std::size_t kPotentialMinSources = 10000;

// Moments of a node: Q, D[3], T[6] (xx yy zz xy xz yz, trace-free), O[10]
// (xxx xxy xxz xyy xyz xzz yyy yyz yzz zzz, trace-free).
constexpr int kClusterMoments = 20;

struct ClusterNode {
  double c[3];    // centre of the box of the panel centres, the expansion centre
  double radius;  // distance of the farthest panel centre from c
  double reach;   // largest far-field reach of the node's panels
  double moment[kClusterMoments];
  int first, count;  // panels [first, first + count) of the tree's order
  int child[2];      // children, -1 for a leaf
};

// A subtree of a tree's build: its root's place and its panels.
struct ClusterSubtree {
  int id, first, count;
};

// One source set in tree order. The panels are copies of the FarPanels it
// was built from; their records must stay as they were until the last query.
struct ClusterTree {
  std::vector<FarPanel> panels;      // the source panels, reordered leaf by leaf
  std::vector<RingGeometry> rings;   // wake trees: the panels' rings, in the same order
  std::vector<ClusterNode> nodes;    // node 0 is the root (none for an empty set)
  bool wake = false;                 // wake panels: rings near, point doublets far
  double ratio = kClusterRatio;      // opening criterion of its queries
  int coreModel = 0;                 // core model of the wake rings
  std::vector<int> order;            // build scratch
  std::vector<double> centres;       // build scratch: the panel centres, three by panel
  std::vector<ClusterSubtree> subtrees;  // build scratch: the subtrees built in parallel
  std::vector<int> topNodes;             // build scratch: the nodes above them
};

// Builds tree from the n surface panels src.
void build_cluster_tree(ClusterTree& tree, const FarPanel* src, std::size_t n);

// Builds tree from n wake sources whose rings have the core model
// coreModel: their far-field copies and rings made in the tree's order.
void build_cluster_tree(ClusterTree& tree, const WakeSource* src, std::size_t n, int coreModel);

// Target points grouped for the tree sums, by a kd-split of the points alone,
// so that every point sums its terms in an order independent of the threads.
struct ClusterTargets {
  struct Group {
    double c[3];    // box centre of the group's points
    double radius;  // farthest point from c
    int first, count;
  };
  std::vector<int> order;  // point indices, group by group
  std::vector<Group> groups;
  std::vector<ClusterSubtree> ranges;            // scratch: the ranges grouped in parallel
  std::vector<std::vector<Group>> rangeGroups;  // scratch: their groups
};

// The velocity COMPINDVEL3 gives, from the trees of the surface panels and
// of the wake panels of an InducedVelocityField, summed together.
struct InducedVelocityTree {
  ClusterTree surfaces, wakes;
  ClusterTargets targets;  // scratch of the queries
};

// Whether the field is large enough for the tree sums to pay.
bool use_cluster_sums(const InducedVelocityField& field);

// Builds both trees from field (field's panel records must outlive the queries).
void build_induced_velocity_tree(InducedVelocityTree& tree, const InducedVelocityField& field);

// Induced velocity at the n points (x[i], y[i], z[i]) into (vx[i], vy[i],
// vz[i]), in parallel over groups of points (static schedule); every point's
// sum is the same for any number of threads. Allocates only when the points
// outnumber those of the call before.
void cluster_induced_velocities(InducedVelocityTree& tree, int n, const double* x, const double* y,
                                const double* z, double* vx, double* vy, double* vz);

// Doublet potential of wake panels: the nodes cover ranges of consecutive
// columns, halved down to the leaves, so that the columns stay in the
// caller's order (a wake's panels come row by row, strip by strip: a range
// is a compact piece of the sheet) and the shape of the tree depends on
// their count alone. Kept across calls, its storage is reused.
struct DoubletPotentialTree {
  const FarColumn* columns = nullptr;     // the caller's columns, records unchanged until the last query
  const double* mu = nullptr;             // their doublets
  std::vector<ClusterNode> nodes;         // node 0 is the root (none for an empty set)
  double ratio = kPotentialClusterRatio;  // opening criterion of its queries
  std::vector<double> box;                // build scratch: the nodes' boxes, lo[3] hi[3] each
  std::vector<int> subtrees;              // the build's tasks: first node, end node of each subtree
  std::vector<int> top;                   // the nodes above them, children before parents
  std::size_t shapeOf = 0;                // column count the nodes were laid out for
};

// Builds tree over cols with doublets mu (both must outlive the queries), in
// parallel: the same nodes on any team.
void build_doublet_potential_tree(DoubletPotentialTree& tree, std::span<const FarColumn> cols,
                                  const double* mu);

// Sum over the tree's columns of mu times the doublet potential of INFLUCOEFF
// (wake_column: near-field edge formulas, far-field expansion with the area
// moments) at the n points (x[i], y[i], z[i]) into phi[i], nodes taken whole
// by their expansions at tree.ratio of their distance, within the far field
// of all their panels; in parallel, the same for any number of threads.
// targets is scratch.
void cluster_doublet_potentials(const DoubletPotentialTree& tree, ClusterTargets& targets, int n,
                                const double* x, const double* y, const double* z, double* phi);

}  // namespace tarvik

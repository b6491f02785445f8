// Cluster sums against the direct sums: the induced velocity of a wing and
// its long, wavy wake at the wake nodes and at points about them, with and
// without vortex cores and image wakes; the doublet potential of the wake;
// and the same bits on one and on four threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "panels/clustertree.hpp"
#include "panels/compindvel.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/convwake.hpp"
#include "panels/influq.hpp"
#include "panels/mirrorwake.hpp"
#include "panels/velring.hpp"
#include "solve/liftfixtures.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

struct Points {
  std::vector<double> x, y, z;
  void add(const Vec3& p) {
    x.push_back(p[0]);
    y.push_back(p[1]);
    z.push_back(p[2]);
  }
  int size() const { return static_cast<int>(x.size()); }
};

struct Velocities {
  std::vector<double> x, y, z;
  explicit Velocities(int n) : x(n), y(n), z(n) {}
  Vec3 at(int i) const { return {x[i], y[i], z[i]}; }
};

// sqrt(sum |a - b|^2 / sum |b|^2) over the points.
double relative_error(const Velocities& a, const Velocities& b) {
  double e = 0.0, s = 0.0;
  for (std::size_t i = 0; i < a.x.size(); ++i) {
    e += VECDOT(a.at(i) - b.at(i), a.at(i) - b.at(i));
    s += VECDOT(b.at(i), b.at(i));
  }
  return std::sqrt(e / s);
}

class ClusterTree : public test::StateTest {
 protected:
  static constexpr int kStrips = 16, kRows = 200;
  // Body 1: a flat wing of span 4 with sources and doublets, and a wake of
  // kRows rows behind it that waves and rolls up at its tips, its doublets
  // elliptic across the span and varying along it. With images, body 2 is
  // the image of the wake in z = 0 (the wing lies 0.3 above it).
  void wing_and_wake(bool images) {
    cfg.nBodies = 1;
    cfg.isDB = images ? 1 : 0;
    state.firstImage = state.lastImage = 2;
    sys.bodies.allocate(2);
    std::vector<double> ys;
    for (int j = 0; j <= kStrips; ++j) ys.push_back(-2.0 + 4.0 * j / kStrips);
    BodyMesh mesh = test::flat_wing_mesh({1, 0.7, 0.3, 0}, {0, 0.3, 0.7, 1}, ys);
    for (auto& n : mesh.nodes) n[2] += 0.3;
    Body& b = test::lifting_body(1, mesh);
    b.lengthRef = 1;
    for (int i = 1; i <= b.nPanels; ++i) {
      b.panels(i).mu = std::sin(0.7 * i);
      b.panels(i).sigma = 0.1 * std::cos(0.3 * i);
    }
    b.nWakeRows = kRows;
    b.nWakePanels = kRows * kStrips;
    b.wakePanels.allocate(b.nWakePanels + kStrips);  // room for the next row
    b.isBox.allocate(b.nWakePanels + kStrips);
    const auto node = [&](int q, int j) {
      const double y = ys[j], s = 0.25 * q, roll = std::min(1.0, 0.02 * q) * std::pow(y / 2.0, 9);
      return Vec3{1.0 + s, y * (1.0 - 0.1 * roll), 0.3 + 0.05 * std::sin(0.3 * s + y) + 0.2 * roll};
    };
    for (int q = 1; q <= kRows; ++q)
      for (int j = 1; j <= kStrips; ++j) {
        Panel& p = b.wakePanels((q - 1) * kStrips + j);
        p.corner(1) = node(q, j - 1);
        p.corner(2) = node(q, j);
        p.corner(3) = node(q - 1, j);
        p.corner(4) = node(q - 1, j - 1);
        const double y = 0.5 * (ys[j - 1] + ys[j]);
        p.mu = std::sqrt(1.0 - y * y / 4.0) * (1.0 + 0.3 * std::cos(0.05 * q));
      }
    COMPPANELPROP(b.nWakePanels, b.wakePanels);
    if (images) {
      sys.imageWakePanel.allocate(1, b.nWakePanels);
      Body& img = sys.bodies(2);
      img.isLifting = 1;
      img.lengthRef = 1;
      MIRRORWAKESYM(1);
      COMPPANELPROP(img.nWakePanels, img.wakePanels);
    }
  }
  // The wake nodes and points scattered about the wing and the wake.
  static Points targets() {
    Points t;
    const Body& b = sys.bodies(1);
    for (int p = 1; p <= b.nWakePanels; p += 5) t.add(b.wakePanels(p).corner(1));
    unsigned s = 12345u;
    const auto next = [&s] { return (s = s * 1103515245u + 12345u) / 4294967296.0; };
    for (int i = 0; i < 600; ++i)
      t.add({-1.0 + 60.0 * next() * next(), -3.0 + 6.0 * next(), -1.0 + 2.0 * next()});
    return t;
  }
  static Velocities direct(const InducedVelocityField& field, const Points& t) {
    Velocities v(t.size());
    induced_velocities(field, t.size(), t.x.data(), t.y.data(), t.z.data(), v.x.data(), v.y.data(),
                       v.z.data());
    return v;
  }
  static Velocities clustered(const InducedVelocityField& field, const Points& t) {
    InducedVelocityTree tree;
    build_induced_velocity_tree(tree, field);
    Velocities v(t.size());
    cluster_induced_velocities(tree, t.size(), t.x.data(), t.y.data(), t.z.data(), v.x.data(), v.y.data(),
                               v.z.data());
    return v;
  }
};

// The cluster sums stay within a small fraction of the error that the point
// doublets of the far field already make against the exact panel sum (every
// pair by its near-field formula), for bare and cored rings, with image wakes.
TEST_F(ClusterTree, VelocityErrorBelowThatOfThePointDoublets) {
  struct Row {
    const char* name;
    bool images;
    int model;
    double radius;
  };
  for (const Row& row :
       {Row{"bare rings", false, kCoreNone, 0.0}, Row{"Rankine cores", false, kCoreRankine, 0.05},
        Row{"Vatistas cores, images", true, kCoreVatistas, 0.05}}) {
    SCOPED_TRACE(row.name);
    reset_state();
    cfg.wakeCoreModel = row.model;
    cfg.wakeCoreRadius = row.radius;
    wing_and_wake(row.images);
    InducedVelocityField field;
    build_induced_velocity_field(field);
    const Points t = targets();
    const Velocities today = direct(field, t), tree = clustered(field, t);
    InducedVelocityField exact = field;
    for (FarPanel& f : exact.surfaces) f.reach = HUGE_VAL;
    for (FarPanel& f : exact.wakes) f.reach = HUGE_VAL;
    const double switchError = relative_error(today, direct(exact, t));
    const double treeError = relative_error(tree, today);
    EXPECT_LT(treeError, 0.2 * switchError);
  }
}

// Every point sums its terms in the same order on any number of threads.
TEST_F(ClusterTree, SameBitsOnOneAndFourThreads) {
  cfg.wakeCoreModel = kCoreRankine;
  cfg.wakeCoreRadius = 0.05;
  wing_and_wake(true);
  InducedVelocityField field;
  build_induced_velocity_field(field);
  const Points t = targets();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  cfg.nCores = 1;
  const Velocities one = clustered(field, t);
  omp_set_num_threads(4);
  cfg.nCores = 4;
  const Velocities four = clustered(field, t);
  omp_set_num_threads(saved);
  for (int i = 0; i < t.size(); ++i) ASSERT_EQ(one.at(i), four.at(i)) << i;
}

// The wake's doublet potential at the wing's collocation points and about the
// wake against the sum of INFLUCOEFF over the wake panels.
TEST_F(ClusterTree, DoubletPotentialAgainstTheDirectSum) {
  wing_and_wake(false);
  const Body& b = sys.bodies(1);
  std::vector<const Panel*> panels;
  std::vector<double> mu;
  for (int p = 1; p <= b.nWakePanels; ++p) {
    panels.push_back(&b.wakePanels(p));
    mu.push_back(b.wakePanels(p).mu);
  }
  Points t = targets();
  for (int i = 1; i <= b.nPanels; ++i) t.add(b.panels(i).centre);
  DoubletPotentialTree tree;
  std::vector<FarColumn> cols;
  for (const Panel* p : panels) cols.emplace_back(*p);
  build_doublet_potential_tree(tree, cols, mu.data());
  ClusterTargets scratch;
  std::vector<double> phi(t.size());
  cluster_doublet_potentials(tree, scratch, t.size(), t.x.data(), t.y.data(), t.z.data(), phi.data());
  double e = 0.0, s = 0.0;
  for (int i = 0; i < t.size(); ++i) {
    double want = 0.0;
    for (std::size_t p = 0; p < panels.size(); ++p)
      want += mu[p] * INFLUCOEFF(t.x[i], t.y[i], t.z[i], *panels[p], 0, 1).dblCoeff;
    e += (phi[i] - want) * (phi[i] - want);
    s += want * want;
  }
  EXPECT_LT(std::sqrt(e / s), 1e-4);
}

// A convection step of the long wake goes through the cluster sums: every
// node moves by dt (v + U), v within the tree's error of the direct sum, and
// the new wake is the same, bit for bit, on one and on four threads.
TEST_F(ClusterTree, ConvectionStepMovesTheNodesWithTheTreeVelocity) {
  const auto step = [&](int threads) {
    reset_state();
    omp_set_num_threads(threads);
    cfg.nCores = threads;
    cfg.dt = 0.1;
    cfg.vInf = cfg.vRef = {1, 0, 0.1};
    wing_and_wake(true);
    InducedVelocityField field;
    build_induced_velocity_field(field);
    EXPECT_TRUE(use_cluster_sums(field));
    const Body& b = sys.bodies(1);
    Points nodes;
    for (int q = 1; q <= kRows; ++q)
      for (int j = 1; j <= kStrips; ++j) nodes.add(b.wakePanels((q - 1) * kStrips + j).corner(1));
    const Velocities v = direct(field, nodes);
    CONVWAKE4(kRows + 1);
    std::vector<Vec3> moved;
    double e = 0.0, s = 0.0;
    for (int q = 1; q <= kRows; ++q)
      for (int j = 1; j <= kStrips; ++j) {
        const int i = (q - 1) * kStrips + j - 1;
        moved.push_back(b.wakePanels(q * kStrips + j).corner(1));
        const Vec3 want = Vec3(nodes.x[i], nodes.y[i], nodes.z[i]) + cfg.dt * (v.at(i) + cfg.vInf);
        e += VECDOT(moved.back() - want, moved.back() - want);
        s += VECDOT(cfg.dt * v.at(i), cfg.dt * v.at(i));
      }
    EXPECT_LT(std::sqrt(e / s), 1e-3);
    return moved;
  };
  const int saved = omp_get_max_threads();
  const std::vector<Vec3> one = step(1), four = step(4);
  omp_set_num_threads(saved);
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], four[i]) << i;
}

}  // namespace
}  // namespace tarvik

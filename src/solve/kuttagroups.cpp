// Strips joined into groups of one wake doublet where they are narrower than
// their trailing-edge panels are long.
#include "solve/kuttagroups.hpp"

#include <algorithm>
#include <cmath>

#include "run/state.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

// Width of a trailing-edge panel across its strip: the length of its edge on
// the trailing edge (corners a to b) times the sine of its angle with the
// strip direction t1.
double width_across(const Panel& p, int a, int b) {
  const Vec3 t1 = p.edgeMidPt(1) - p.edgeMidPt(3);
  const Vec3 e = p.corner(b) - p.corner(a);
  const double l1 = VECNORM(t1), l = VECNORM(e);
  if (!(l1 > 0.0) || !(l > 0.0)) return 0.0;
  const double d = VECDOT(t1, e) / (l1 * l);
  return l * std::sqrt(std::max(0.0, 1.0 - d * d));
}

// Width of strip j across itself, and the length of its trailing-edge
// panels along it (the mean of its two sides).
double strip_width(const Body& b, int j) {
  return 0.5 * (width_across(b.panels(b.teFirst(j)), 1, 2) + width_across(b.panels(b.teLast(j)), 4, 3));
}

double edge_panel_length(const Body& b, int j) {
  const Panel& F = b.panels(b.teFirst(j));
  const Panel& L = b.panels(b.teLast(j));
  return 0.5 * (VECNORM(F.edgeMidPt(1) - F.edgeMidPt(3)) + VECNORM(L.edgeMidPt(1) - L.edgeMidPt(3)));
}

}  // namespace

std::vector<int> kutta_strip_groups(const Body& b) {
  const int n = b.nSpan;
  std::vector<double> h(n + 1), dx(n + 1);
  for (int j = 1; j <= n; ++j) {
    h[j] = strip_width(b, j);
    dx[j] = edge_panel_length(b, j);
  }
  std::vector<int> grp(n + 1, 0);
  // From each end inwards: a group grows until it is as wide as the longest
  // trailing-edge panel among its strips.
  const auto walk = [&](int from, int to, int dir) {
    int j = from;
    while ((to - j) * dir >= 0) {
      const int g = j;
      double w = 0.0, len = 0.0;
      do {
        grp[j] = g;
        w += h[j];
        len = std::max(len, dx[j]);
        j += dir;
      } while ((to - j) * dir >= 0 && w < len);
    }
  };
  walk(1, (n + 1) / 2, +1);
  walk(n, (n + 1) / 2 + 1, -1);
  return grp;
}

void KuttaGroups::build() {
  first_.clear();
  weight_.clear();
  scale_.clear();
  trivial_ = true;
  const double U = VECNORM(cfg.vInf);
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    const int n = b.nSpan, off = static_cast<int>(first_.size());
    const std::vector<int> grp = kutta_strip_groups(b);
    std::vector<double> h(n + 1), total(n + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
      h[j] = strip_width(b, j);
      total[grp[j]] += h[j];
    }
    for (int j = 1; j <= n; ++j) {
      const int g = grp[j];
      first_.push_back(off + g - 1);
      weight_.push_back(g == j && total[j] == h[j] ? 1.0 : (total[g] > 0.0 ? h[j] / total[g] : 1.0));
      if (g == j) {
        scale_.push_back(0.0);
        continue;
      }
      trivial_ = false;
      const double dx = edge_panel_length(b, g);
      scale_.push_back(dx > 0.0 ? 2.0 * U / dx : 1.0);
    }
  }
}

void KuttaGroups::average(const double* in, double* out) const {
  if (trivial_) {
    if (out != in) std::copy(in, in + first_.size(), out);
    return;
  }
  const int nw = static_cast<int>(first_.size());
  std::vector<double> s(nw, 0.0);
  for (int q = 0; q < nw; ++q) s[first_[q]] += weight_[q] * in[q];
  for (int q = 0; q < nw; ++q) out[q] = first_[q] == q ? s[q] : 0.0;
}

void KuttaGroups::residual(const double* R, const double* gamma, double* out) const {
  average(R, out);
  if (trivial_) return;
  const int nw = static_cast<int>(first_.size());
  for (int q = 0; q < nw; ++q)
    if (first_[q] != q) out[q] = scale_[q] * (gamma[q] - gamma[first_[q]]);
}

void KuttaGroups::average_system(DArray& M, double* r) const {
  if (trivial_) return;
  const int nw = static_cast<int>(first_.size());
  std::vector<double> col(nw);
  for (int l = 1; l <= nw; ++l) {
    for (int q = 0; q < nw; ++q) col[q] = M(q + 1, l);
    average(col.data(), col.data());
    for (int q = 0; q < nw; ++q) M(q + 1, l) = col[q];
  }
  average(r, r);
  // Tie rows: s (gamma_j - gamma_1) = 0.
  for (int q = 0; q < nw; ++q)
    if (first_[q] != q) {
      M(q + 1, q + 1) += scale_[q];
      M(q + 1, first_[q] + 1) -= scale_[q];
    }
}

}  // namespace tarvik

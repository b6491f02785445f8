// Strips joined into groups of one wake doublet where they are narrower than
// their trailing-edge panels are long.
#include "solve/kuttagroups.hpp"

#include <algorithm>
#include <cmath>

#include "run/state.hpp"
#include "run/vecmath.hpp"
#include "solve/kuttastencil.hpp"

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

}  // namespace

void KuttaGroups::build() {
  first_.clear();
  weight_.clear();
  scale_.clear();
  tieRow_.clear();
  ties_.clear();
  trivial_ = true;
  const double U = VECNORM(cfg.vInf);
  int col0 = 0, tieCount = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) {
      col0 += b.nPanels;
      continue;
    }
    const int n = b.nSpan, off = static_cast<int>(first_.size());
    std::vector<double> h(n + 1), dx(n + 1);
    for (int j = 1; j <= n; ++j) {
      const Panel& F = b.panels(b.teFirst(j));
      const Panel& L = b.panels(b.teLast(j));
      h[j] = 0.5 * (width_across(F, 1, 2) + width_across(L, 4, 3));
      dx[j] = 0.5 * (VECNORM(F.edgeMidPt(1) - F.edgeMidPt(3)) + VECNORM(L.edgeMidPt(1) - L.edgeMidPt(3)));
    }
    std::vector<int> grp(n + 1);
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
    std::vector<double> total(n + 1, 0.0);
    for (int j = 1; j <= n; ++j) total[grp[j]] += h[j];
    // The jump of the body doublet across the trailing edge of strip j,
    // extrapolated to the edge on each side, with coefficient s.
    const auto add_jump = [&](int j, double s) {
      const KuttaSide sf = kutta_first_side(b.panels, b.teFirst(j));
      const KuttaSide sl = kutta_last_side(b.panels, b.teLast(j));
      for (int k = 0; k <= 2; ++k) {
        ties_.add(col0 + b.teFirst(j) + k - 1, s * sf.e[k]);
        ties_.add(col0 + b.teLast(j) - k - 1, -s * sl.e[k]);
      }
    };
    for (int j = 1; j <= n; ++j) {
      const int g = grp[j];
      first_.push_back(off + g - 1);
      weight_.push_back(g == j && total[j] == h[j] ? 1.0 : (total[g] > 0.0 ? h[j] / total[g] : 1.0));
      if (g == j) {
        scale_.push_back(0.0);
        tieRow_.push_back(-1);
        continue;
      }
      trivial_ = false;
      const double s = dx[g] > 0.0 ? 2.0 * U / dx[g] : 1.0;
      scale_.push_back(s);
      tieRow_.push_back(tieCount++);
      add_jump(j, -s);
      add_jump(g, s);
      ties_.end_row();
    }
    col0 += b.nPanels;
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

void KuttaGroups::residual(const double* R, const double* x, const double* gamma, double* out) const {
  average(R, out);
  if (trivial_) return;
  const int nw = static_cast<int>(first_.size());
  std::vector<double> cx(static_cast<std::size_t>(ties_.rows()));
  ties_.multiply(x, cx.data());
  for (int q = 0; q < nw; ++q)
    if (tieRow_[q] >= 0) out[q] = cx[tieRow_[q]] + scale_[q] * (gamma[q] - gamma[first_[q]]);
}

void KuttaGroups::average_system(DArray& M, double* r, const double* Z, int ldz, const double* y) const {
  if (trivial_) return;
  const int nw = static_cast<int>(first_.size());
  std::vector<double> col(nw);
  for (int l = 1; l <= nw; ++l) {
    for (int q = 0; q < nw; ++q) col[q] = M(q + 1, l);
    average(col.data(), col.data());
    for (int q = 0; q < nw; ++q) M(q + 1, l) = col[q];
  }
  average(r, r);
  // Tie rows: C (y - Z gamma) + s (gamma_j - gamma_1) = 0.
  std::vector<int> strip(static_cast<std::size_t>(ties_.rows()));
  for (int q = 0; q < nw; ++q)
    if (tieRow_[q] >= 0) {
      strip[tieRow_[q]] = q;
      M(q + 1, q + 1) += scale_[q];
      M(q + 1, first_[q] + 1) -= scale_[q];
    }
  ties_.for_each([&](int t, int c, double v) {
    const int q = strip[t];
    r[q] -= v * y[c];
    for (int l = 0; l < nw; ++l) M(q + 1, l + 1) -= v * Z[c + static_cast<std::int64_t>(l) * ldz];
  });
}

}  // namespace tarvik

// Non-linear remainder of the trailing-edge pressure jump of a lifting body:
// the doublet of each side is extrapolated to the edge strip by strip, its
// spanwise derivative taken from a parabola through neighbouring strips, and
// the full gradients rebuilt through the dual basis of the trailing-edge panels;
// the root strip of a half wing on its plane of symmetry sees its mirror image.
// Near a free side edge the remainder fades out (kutta_edge_weights), and its
// derivatives serve the Newton iterations of the resolutions.
#include "solve/kuttajump.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "panels/mirrorbody.hpp"
#include "run/state.hpp"
#include "solve/kuttagroups.hpp"
#include "solve/kuttarows.hpp"
#include "solve/kuttastencil.hpp"

namespace tarvik {

namespace {

// Spanwise derivative at strip j as sum k[i] f(strip[i]) over `count` strips.
struct SpanStencil {
  int count = 0;
  int strip[3] = {0, 0, 0};
  double k[3] = {0, 0, 0};
};

// Derivative of the parabola through three neighbouring strips, the distance
// between the trailing-edge points of strips p and p+1 being the mean of their
// trailing-edge lengths ell. An end strip standing on the plane of symmetry
// (mirrorFirst for strip 1, mirrorLast for strip n) has its mirror image
// beside it, a strip of its own length and values (strip 0 or n + 1 below,
// read as strip 1 or n), so that the root of a half wing takes the stencil
// of the whole wing. One strip has no spanwise term; two strips take the
// straight line through both, so nothing outside 1..n is read.
SpanStencil span_stencil(int j, int n, const std::vector<double>& ell, bool mirrorFirst, bool mirrorLast) {
  SpanStencil s;
  const int lo = mirrorFirst ? 0 : 1, hi = mirrorLast ? n + 1 : n;
  const auto strip = [&](int q) { return q < 1 ? 1 : (q > n ? n : q); };
  const auto len = [&](int q) { return ell[strip(q)]; };
  if (hi - lo < 1) return s;
  if (hi - lo == 1) {
    const double h = 0.5 * (len(lo) + len(hi));
    s.count = 2;
    s.strip[0] = strip(lo);
    s.strip[1] = strip(hi);
    s.k[0] = -1.0 / h;
    s.k[1] = 1.0 / h;
    return s;
  }
  const int m = (j == lo) ? lo + 1 : (j == hi ? hi - 1 : j);  // middle strip of the three
  const double x0 = -0.5 * (len(m) + len(m - 1));
  const double x2 = 0.5 * (len(m) + len(m + 1));
  const double x = (j == m - 1) ? x0 : (j == m + 1 ? x2 : 0.0);
  s.count = 3;
  s.strip[0] = strip(m - 1);
  s.strip[1] = strip(m);
  s.strip[2] = strip(m + 1);
  s.k[0] = (2 * x - x2) / (x0 * (x0 - x2));
  s.k[1] = (2 * x - x0 - x2) / (x0 * x2);
  s.k[2] = (2 * x - x0) / ((x2 - x0) * x2);
  return s;
}

// Adds to the open row of jac the derivatives of one side's part of the jump:
// dD times the chordwise weights of the side's own three panels, and dS
// times the spanwise weights of every strip of its stencil times the value
// weights of that strip's three panels (along the strip from the edge: +1
// on the first side, -1 on the last).
struct SideRef {
  const std::vector<KuttaSide>& side;
  const std::vector<int>& edgePanel;  // F or L of every strip
  int along;
};

void add_side_derivatives(KuttaRows& jac, int col0, const SideRef& r, int j, double dD, const SpanStencil& st,
                          double dS) {
  for (int k = 0; k <= 2; ++k) jac.add(col0 + r.edgePanel[j] + r.along * k - 1, dD * r.side[j].g[k]);
  for (int i = 0; i < st.count; ++i) {
    const int s = st.strip[i];
    for (int k = 0; k <= 2; ++k)
      jac.add(col0 + r.edgePanel[s] + r.along * k - 1, dS * st.k[i] * r.side[s].e[k]);
  }
}

// Length of a trailing-edge panel along its strip, between its edge midpoints.
double chord_length(const Panel& p) { return VECNORM(p.edgeMidPt(1) - p.edgeMidPt(3)); }

// A side edge this short (m) closes the planform to a point.
constexpr double kPointedTip = 1e-6;

// Sine of the angle between the strip direction of a trailing-edge panel and
// its edge on the trailing edge (corners a to b); 1 for a degenerate panel.
double edge_sine(const Panel& p, int a, int b) {
  const Vec3 t1 = p.edgeMidPt(1) - p.edgeMidPt(3), e = p.corner(b) - p.corner(a);
  const double l1 = VECNORM(t1), l = VECNORM(e);
  if (!(l1 > 0.0) || !(l > 0.0)) return 1.0;
  const double d = VECDOT(t1, e) / (l1 * l);
  return std::sqrt(std::max(0.0, 1.0 - d * d));
}

template <double Panel::*Mu>
void kutta_jump(int iBody, int n, double* jump, KuttaRows* jac, int col0) {
  const Body& b = sys.bodies(iBody);
  const Array<Panel>& p = b.panels;
  // Index 0 unused: strips are numbered from 1.
  std::vector<KuttaSide> sf(n + 1), sl(n + 1);
  std::vector<double> muF(n + 1), muL(n + 1), dF(n + 1), dL(n + 1), ellF(n + 1), ellL(n + 1), theta(n);
  std::vector<int> edgeF(n + 1), edgeL(n + 1);
  kutta_edge_weights(iBody, n, theta.data());

  // First pass: every strip's values at the edge, before any spanwise stencil reads them.
  for (int j = 1; j <= n; ++j) {
    const int F = edgeF[j] = b.teFirst(j);
    const int L = edgeL[j] = b.teLast(j);
    sf[j] = kutta_first_side(p, F);
    sl[j] = kutta_last_side(p, L);
    muF[j] = muL[j] = dF[j] = dL[j] = 0.0;
    for (int k = 0; k <= 2; ++k) {
      muF[j] += sf[j].e[k] * (p(F + k).*Mu);
      dF[j] += sf[j].g[k] * (p(F + k).*Mu);
      muL[j] += sl[j].e[k] * (p(L - k).*Mu);
      dL[j] += sl[j].g[k] * (p(L - k).*Mu);
    }
    ellF[j] = VECNORM(p(F).edgeVec(1));
    ellL[j] = VECNORM(p(L).edgeVec(3));
  }

  // Second pass: spanwise derivatives, gradients and the jump. The root strip
  // of a half wing has its side edge (edge 4 of its first trailing-edge
  // panel at strip 1, edge 2 at strip n) in the plane of symmetry.
  const bool mirrorFirst = n >= 1 && on_symmetry_plane(p(b.teFirst(1)), 4);
  const bool mirrorLast = n >= 1 && on_symmetry_plane(p(b.teFirst(n)), 2);
  for (int j = 1; j <= n; ++j) {
    const Vec3 uF = kutta_known_velocity(p(b.teFirst(j)));
    const Vec3 uL = kutta_known_velocity(p(b.teLast(j)));
    double jmp = 0.0;

    const SpanStencil stF = span_stencil(j, n, ellF, mirrorFirst, mirrorLast);
    double sF = 0.0;
    for (int i = 0; i < stF.count; ++i) {
      sF += stF.k[i] * muF[stF.strip[i]];
      jmp -= 2.0 * VECDOT(uF, stF.k[i] * sf[j].w2) * muF[stF.strip[i]];
    }
    const Vec3 gradF = dF[j] * sf[j].w1 + sF * sf[j].w2;

    const SpanStencil stL = span_stencil(j, n, ellL, mirrorFirst, mirrorLast);
    double sL = 0.0;
    for (int i = 0; i < stL.count; ++i) {
      sL += stL.k[i] * muL[stL.strip[i]];
      jmp += 2.0 * VECDOT(uL, stL.k[i] * sl[j].w2) * muL[stL.strip[i]];
    }
    const Vec3 gradL = dL[j] * sl[j].w1 + sL * sl[j].w2;

    const double th = theta[j - 1];
    jump[j - 1] = jmp - VECDOT(gradF, gradF) + VECDOT(gradL, gradL);
    if (th != 1.0) jump[j - 1] *= th;

    // Its derivatives: d/dD = -+2 grad.w1, d/dS = -+2 (u + grad).w2 (first, last side).
    if (jac) {
      add_side_derivatives(*jac, col0, {sf, edgeF, +1}, j, -2.0 * th * VECDOT(gradF, sf[j].w1), stF,
                           -2.0 * th * VECDOT(uF + gradF, sf[j].w2));
      add_side_derivatives(*jac, col0, {sl, edgeL, -1}, j, 2.0 * th * VECDOT(gradL, sl[j].w1), stL,
                           2.0 * th * VECDOT(uL + gradL, sl[j].w2));
      jac->end_row();
    }
  }
}

}  // namespace

void kutta_edge_weights(int iBody, int n, double* theta) {
  const Body& b = sys.bodies(iBody);
  const Array<Panel>& p = b.panels;
  // 1. A trailing edge that runs within 60 degrees of its strip.
  constexpr double kSkewSine = 0.8660254037844386;  // sin 60 degrees
  for (int j = 1; j <= n; ++j) {
    const double sine = std::min(edge_sine(p(b.teFirst(j)), 1, 2), edge_sine(p(b.teLast(j)), 4, 3));
    theta[j - 1] = sine < kSkewSine ? (sine / kSkewSine) * (sine / kSkewSine) : 1.0;
  }
  if (n < 1) return;
  // 2. An end strip whose side edge at the end of the trailing edge has no
  // length, its trailing edge some: the planform closes to a point there
  // (an elliptic tip), and the strip's trailing-edge panel is a triangle
  // whose doublet gradient across the strip the neighbours cannot tell from
  // the flow round the point.
  const auto pointed = [&](const Panel& q, int k) {
    return VECNORM(q.edgeVec(1)) > kPointedTip && !(VECNORM(q.edgeVec(k)) > kPointedTip);
  };
  if (pointed(p(b.teFirst(1)), 4)) theta[0] = 0.0;
  if (pointed(p(b.teFirst(n)), 2)) theta[n - 1] = 0.0;
  // 3. A side edge is free when the end strip's trailing-edge panel has no
  // neighbour across it (as the neighbour search found it: the gradient
  // stencils put a panel further on in place of an edge of no length) and
  // it does not stand on a plane of symmetry.
  const bool freeFirst = p(b.teFirst(1)).meshNeighbour(4) <= 0 && !on_symmetry_plane(p(b.teFirst(1)), 4);
  const bool freeLast = p(b.teFirst(n)).meshNeighbour(2) <= 0 && !on_symmetry_plane(p(b.teFirst(n)), 2);
  if (freeFirst || freeLast) {
    std::vector<double> ell(n + 1);
    double total = 0.0;
    for (int j = 1; j <= n; ++j) total += ell[j] = VECNORM(p(b.teFirst(j)).edgeVec(1));
    double before = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double centre = before + 0.5 * ell[j];
      before += ell[j];
      double s = total;
      if (freeFirst) s = std::min(s, centre);
      if (freeLast) s = std::min(s, total - centre);
      const double dx = 0.5 * (chord_length(p(b.teFirst(j))) + chord_length(p(b.teLast(j))));
      if (dx > 0.0 && s < dx) theta[j - 1] *= (s / dx) * (s / dx);
    }
  }
  // 4. Strips in a group that sheds one wake doublet (kutta_strip_groups)
  // are narrower than their trailing-edge panels: the quadratic terms,
  // which read the doublet gradients half a panel from the edge, are not
  // resolved across them, and a group's mean of full and faded terms can
  // take a false root (a tip group shedding several times the circulation
  // of the strip beside it). The group keeps the linear condition.
  const std::vector<int> group = kutta_strip_groups(b);
  std::vector<int> size(n + 1, 0);
  for (int j = 1; j <= n; ++j) ++size[group[j]];
  for (int j = 1; j <= n; ++j)
    if (size[group[j]] > 1) theta[j - 1] = 0.0;
  // 5. Strips where the quadratic condition found no root earlier in the run
  // (state.kuttaLinear, by Kutta unknown: the strips of the lifting bodies
  // in order).
  if (state.kuttaLinear.empty()) return;
  std::size_t q0 = 0;
  for (int ib = 1; ib < iBody; ++ib)
    if (sys.bodies(ib).isLifting == 1) q0 += static_cast<std::size_t>(sys.bodies(ib).nSpan);
  for (int j = 1; j <= n && q0 + j - 1 < state.kuttaLinear.size(); ++j)
    if (state.kuttaLinear[q0 + j - 1]) theta[j - 1] = 0.0;
}

void COMPKUTTAJUMP(int iBody, int n, double* jump) { kutta_jump<&Panel::mu>(iBody, n, jump, nullptr, 0); }

void COMPKUTTAJUMPDB(int iBody, int n, double* jump) { kutta_jump<&Panel::muDB>(iBody, n, jump, nullptr, 0); }

void kutta_jump_linearised(int iBody, int n, double* jump, KuttaRows& jac, int col0, bool doubleBody) {
  if (doubleBody)
    kutta_jump<&Panel::muDB>(iBody, n, jump, &jac, col0);
  else
    kutta_jump<&Panel::mu>(iBody, n, jump, &jac, col0);
}

}  // namespace tarvik

// Non-linear remainder of the trailing-edge pressure jump of a lifting body:
// the doublet of each side is extrapolated to the edge strip by strip, its
// spanwise derivative taken from a parabola through neighbouring strips, and
// the full gradients rebuilt through the dual basis of the trailing-edge panels;
// the root strip of a half wing on its plane of symmetry sees its mirror image.
#include "solve/kuttajump.hpp"

#include <vector>

#include "panels/mirrorbody.hpp"
#include "run/state.hpp"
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

template <double Panel::*Mu>
void kutta_jump(int iBody, int n, double* jump) {
  const Body& b = sys.bodies(iBody);
  const Array<Panel>& p = b.panels;
  // Index 0 unused: strips are numbered from 1.
  std::vector<KuttaSide> sf(n + 1), sl(n + 1);
  std::vector<double> muF(n + 1), muL(n + 1), dF(n + 1), dL(n + 1), ellF(n + 1), ellL(n + 1);

  // First pass: every strip's values at the edge, before any spanwise stencil reads them.
  for (int j = 1; j <= n; ++j) {
    const int F = b.teFirst(j);
    const int L = b.teLast(j);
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

    jump[j - 1] = jmp - VECDOT(gradF, gradF) + VECDOT(gradL, gradL);
  }
}

}  // namespace

void COMPKUTTAJUMP(int iBody, int n, double* jump) { kutta_jump<&Panel::mu>(iBody, n, jump); }

void COMPKUTTAJUMPDB(int iBody, int n, double* jump) { kutta_jump<&Panel::muDB>(iBody, n, jump); }

}  // namespace tarvik

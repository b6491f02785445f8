// Non-linear remainder of the trailing-edge pressure jump of a lifting body:
// the doublet of each side is extrapolated to the edge strip by strip, its
// spanwise derivative taken from a parabola through neighbouring strips, and
// the full gradients rebuilt through the dual basis of the trailing-edge panels.
#include "solve/kuttajump.hpp"

#include <vector>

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
// trailing-edge lengths ell. One strip has no spanwise term; two strips take
// the straight line through both, so nothing outside 1..n is read.
SpanStencil span_stencil(int j, int n, const std::vector<double>& ell) {
  SpanStencil s;
  if (n < 2) return s;
  if (n == 2) {
    const double h = 0.5 * (ell[1] + ell[2]);
    s.count = 2;
    s.strip[0] = 1;
    s.strip[1] = 2;
    s.k[0] = -1.0 / h;
    s.k[1] = 1.0 / h;
    return s;
  }
  const int m = (j == 1) ? 2 : (j == n ? n - 1 : j);  // middle strip of the three
  const double x0 = -0.5 * (ell[m] + ell[m - 1]);
  const double x2 = 0.5 * (ell[m] + ell[m + 1]);
  const double x = (j == 1) ? x0 : (j == n ? x2 : 0.0);
  s.count = 3;
  s.strip[0] = m - 1;
  s.strip[1] = m;
  s.strip[2] = m + 1;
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

  // Second pass: spanwise derivatives, gradients and the jump.
  for (int j = 1; j <= n; ++j) {
    const Vec3 uF = kutta_known_velocity(p(b.teFirst(j)));
    const Vec3 uL = kutta_known_velocity(p(b.teLast(j)));
    double jmp = 0.0;

    const SpanStencil stF = span_stencil(j, n, ellF);
    double sF = 0.0;
    for (int i = 0; i < stF.count; ++i) {
      sF += stF.k[i] * muF[stF.strip[i]];
      jmp -= 2.0 * VECDOT(uF, stF.k[i] * sf[j].w2) * muF[stF.strip[i]];
    }
    const Vec3 gradF = dF[j] * sf[j].w1 + sF * sf[j].w2;

    const SpanStencil stL = span_stencil(j, n, ellL);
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

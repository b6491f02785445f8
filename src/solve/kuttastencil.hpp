// Chordwise stencils of the pressure Kutta condition at a trailing edge: the
// parabola through the doublet strengths of the three panel centres nearest
// the edge on one side of a strip, evaluated at the edge (value and derivative
// along the strip), and the dual basis of the trailing-edge panel that turns
// the derivatives along the strip and along the edge into a surface gradient.
#pragma once

#include "run/records.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

// Extrapolation of one side of a strip to its trailing edge. e[k] and g[k]
// weigh the doublet of the k-th panel from the edge (k = 0 is the
// trailing-edge panel): mu_TE = sum e[k] mu_k, dmu/dt1 = sum g[k] mu_k.
// w1 and w2 are the dual vectors of (t1, t2): w1.t1 = 1, w1.t2 = 0,
// w2.t1 = 0, w2.t2 = 1, so grad mu = (dmu/dt1) w1 + (dmu/dt2) w2.
struct KuttaSide {
  double e[3] = {0, 0, 0};
  double g[3] = {0, 0, 0};
  Vec3 w1;
  Vec3 w2;
};

namespace kutta_detail {

inline Vec3 unit(const Vec3& v) { return v / VECNORM(v); }

// Dual basis of the unit vectors t1 and t2.
inline void dual_basis(const Vec3& t1, const Vec3& t2, KuttaSide& s) {
  const double d = VECDOT(t1, t2);
  const double q = 1.0 - d * d;
  s.w1 = (t1 - d * t2) / q;
  s.w2 = (t2 - d * t1) / q;
}

// Value weights of the parabola through the centres at distances c, c+b,
// c+b+a from the edge, evaluated at the edge; and its derivative towards the
// edge (minus the derivative with respect to the distance).
inline void parabola_weights(double a, double b, double c, KuttaSide& s) {
  s.e[0] = (c + b) * (c + b + a) / (b * (a + b));
  s.e[1] = -c * (c + b + a) / (a * b);
  s.e[2] = c * (c + b) / (a * (a + b));
  s.g[0] = (a + 2 * b + 2 * c) / (b * (a + b));
  s.g[1] = -(a + b + 2 * c) / (a * b);
  s.g[2] = (b + 2 * c) / (a * (a + b));
}

}  // namespace kutta_detail

// First side of a strip: panels F, F+1, F+2 (edge 1 of F on the trailing
// edge). t1 = edgeMid(1) - edgeMid(3) of F points towards the edge, t2 =
// corner 2 - corner 1 of F runs along it. The derivative is along t1.
inline KuttaSide kutta_first_side(const Array<Panel>& p, int F) {
  using namespace kutta_detail;
  KuttaSide s;
  const Panel& f0 = p(F);
  const Panel& f1 = p(F + 1);
  const Panel& f2 = p(F + 2);
  dual_basis(unit(f0.edgeMidPt(1) - f0.edgeMidPt(3)), unit(f0.corner(2) - f0.corner(1)), s);
  const double c = VECNORM(f0.edgeMidRelVec(1));
  const double b = VECNORM(f0.edgeMidRelVec(3)) + VECNORM(f1.edgeMidRelVec(1));
  const double a = VECNORM(f1.edgeMidRelVec(3)) + VECNORM(f2.edgeMidRelVec(1));
  parabola_weights(a, b, c, s);
  return s;
}

// Last side of a strip: panels L, L-1, L-2 (edge 3 of L on the trailing
// edge). t1 = edgeMid(1) - edgeMid(3) of L points away from the edge, t2 =
// corner 3 - corner 4 of L runs along it in the sense of the first side; the
// derivative weights are those along this t1, hence of opposite sign.
inline KuttaSide kutta_last_side(const Array<Panel>& p, int L) {
  using namespace kutta_detail;
  KuttaSide s;
  const Panel& l0 = p(L);
  const Panel& l1 = p(L - 1);
  const Panel& l2 = p(L - 2);
  dual_basis(unit(l0.edgeMidPt(1) - l0.edgeMidPt(3)), unit(l0.corner(3) - l0.corner(4)), s);
  const double c = VECNORM(l0.edgeMidRelVec(3));
  const double b = VECNORM(l0.edgeMidRelVec(1)) + VECNORM(l1.edgeMidRelVec(3));
  const double a = VECNORM(l1.edgeMidRelVec(1)) + VECNORM(l2.edgeMidRelVec(3));
  parabola_weights(a, b, c, s);
  for (double& gk : s.g) gk = -gk;
  return s;
}

// Velocity at a panel centre without its doublet-gradient part.
inline Vec3 kutta_known_velocity(const Panel& p) { return p.sigma * p.normal + p.vOnset; }

}  // namespace tarvik

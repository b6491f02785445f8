// Upwind advection operators, base-flow divergence and elevation, and the
// band operators shared by the free-surface conditions linearised
// about the double-body flow.
#include "freesurface/dbstencil.hpp"

#include <cmath>
#include <string>

#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"

namespace tarvik::dbfs {

namespace {

constexpr Axis kAxes[2] = {Axis::X, Axis::Y};

double vinf(Axis a) { return a == Axis::X ? cfg.vInf.x() : cfg.vInf.y(); }

// The first-order term of panel p along an axis, the side chosen by U.
Upwind1 first_order_term(const Grid& g, int p, Axis a, double U) {
  // Neighbours are found by index distance. With ny = 5, panel 8 is in column 1 and row 2, so its
  // lower neighbour is panel 3 along x and panel 7 along y.
  const int s = g.step(a), m = g.pos(p, a), M = g.count(a);
  Upwind1 t;
  t.p = p;
  t.axis = a;
  // A zero velocity falls on the negative side, here and in the higher-order operators, so the
  // side is defined even for a panel at rest.
  t.positive = U > 0.0;
  if (t.positive) {
    // Panels count from 1, so 0 can mark a missing neighbour. On that edge the spacing is borrowed
    // from the opposite neighbour to keep the division by h defined.
    t.q = m >= 1 ? p - s : 0;
    t.h = m >= 1 ? g.c(p, a) - g.c(p - s, a) : g.c(p + s, a) - g.c(p, a);
  } else {
    t.q = m <= M - 2 ? p + s : 0;
    t.h = m <= M - 2 ? g.c(p + s, a) - g.c(p, a) : g.c(p, a) - g.c(p - s, a);
  }
  return t;
}

// Adds weights wk a/h on the panels 0, 1, 2 ... cells upwind of p (towards
// lower indices when positive); a negative side mirrors the signs.
void add_weights(BandMatrix& M, int p, int s, bool positive, double a, double h, const double* w, int n) {
  // Flipping the sign together with the direction keeps the diagonal positive when a has the sign
  // of its side. With weights 1, -1, a = -2 and h = 0.5 on the negative side, the diagonal gains 4
  // and the next higher panel -4.
  const double sign = positive ? 1.0 : -1.0;
  const int dir = positive ? -1 : 1;
  for (int k = 0; k < n; ++k) M(p, p + dir * k * s) += sign * w[k] * a / h;
}

}  // namespace

Grid grid(const char* routine) {
  Grid g;
  g.body = &sys.bodies(cfg.nBodies + 1);
  g.nx = g.body->nx;
  g.ny = g.body->ny;
  g.nfs = g.body->nPanels;
  // With a single column or row the borrowed edge spacing would reach outside the grid, and
  // divergence would divide by a zero coordinate difference.
  if (g.nx < 2 || g.ny < 2)
    stop_run(std::string(routine) + ": the free-surface grid has " + std::to_string(g.nx) + " x " +
             std::to_string(g.ny) + " panels (expected at least 2 x 2)");
  return g;
}

double advecting(const Grid& g, int p, Axis a) { return vinf(a) + g.v(p, a); }

void add_first_order(BandMatrix& M, const Grid& g, const Coef1& coef) {
  for (int p = 1; p <= g.nfs; ++p)
    for (Axis a : kAxes) {
      const double U = advecting(g, p, a);
      const Upwind1 t = first_order_term(g, p, a, U);
      // A custom coefficient replaces the weight only; the side and the neighbour still follow the
      // advecting velocity.
      const double c = coef ? coef(t) : U;
      const double sign = t.positive ? 1.0 : -1.0;
      M(p, p) += sign * c / t.h;
      // Leaving out the missing neighbour on the inflow edge amounts to taking the field as zero
      // beyond the grid.
      if (t.q != 0) M(p, t.q) -= sign * c / t.h;
    }
}

// The subtraction runs from lower to higher index on either side, so dividing by h gives a slope
// along the axis whichever side was chosen.
double w_difference(const Grid& g, const Upwind1& t) {
  const double wq = t.q != 0 ? g.w(t.q) : 0.0;
  return t.positive ? g.w(t.p) - wq : wq - g.w(t.p);
}

void add_second_order(BandMatrix& M, const Grid& g) {
  static const double w2[3] = {1.5, -2.0, 0.5};
  static const double w1[2] = {1.0, -1.0};
  for (int p = 1; p <= g.nfs; ++p)
    for (Axis a : kAxes) {
      const double U = advecting(g, p, a);
      const int s = g.step(a), m = g.pos(p, a), M_ = g.count(a);
      const bool positive = U > 0.0;
      // Cells available upwind of p within the grid.
      const int upwind = positive ? m : M_ - 1 - m;
      const int q = positive ? p - s : p + s;
      if (upwind >= 2) {
        add_weights(M, p, s, positive, U, std::fabs(g.c(p, a) - g.c(q, a)), w2, 3);
      } else if (upwind == 1) {
        add_weights(M, p, s, positive, U, std::fabs(g.c(p, a) - g.c(q, a)), w1, 2);
      } else {
        // No upwind panel exists here, so first_order_term is called only for its borrowed
        // spacing.
        const Upwind1 t = first_order_term(g, p, a, U);
        M(p, p) += (positive ? 1.0 : -1.0) * U / t.h;
      }
    }
}

void add_third_order(BandMatrix& M, const Grid& g, double hx, double hy) {
  static const double w3[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};
  static const double w2[3] = {1.5, -2.0, 0.5};
  static const double w1[2] = {1.0, -1.0};
  // Indexed by the number of upwind panels, 0 to 3, with n giving how many weights are used. Entry
  // 0 reuses w1 but stops after the diagonal.
  static const double* w[4] = {w1, w1, w2, w3};
  static const int n[4] = {1, 2, 3, 4};
  for (int p = 1; p <= g.nfs; ++p)
    for (Axis a : kAxes) {
      const double U = advecting(g, p, a);
      const int m = g.pos(p, a), M_ = g.count(a);
      const bool positive = U > 0.0;
      int upwind = positive ? m : M_ - 1 - m;
      // The widest stencil reaches three panels upwind, so a larger count is capped to stay inside
      // the tables.
      if (upwind > 3) upwind = 3;
      add_weights(M, p, g.step(a), positive, U, a == Axis::X ? hx : hy, w[upwind], n[upwind]);
    }
}

BandMatrix zero_operator(const Grid& g) { return fs::grid_operator(*g.body); }

BandMatrix implicit_operator(const Grid& g, int order) {
  BandMatrix M = zero_operator(g);
  // Must precede the advection terms: it assigns the diagonal, and would erase their contributions
  // if it came after them.
  set_time_diagonal(M, g, cfg.dt);
  // An order other than 2 falls back to first order.
  if (order == 2)
    add_second_order(M, g);
  else
    add_first_order(M, g);
  return M;
}

void uniform_spacing(const Grid& g, double& hx, double& hy) {
  const fs::Spacing h = fs::uniform_spacing(*g.body);
  hx = h.dx;
  hy = h.dy;
}

void set_time_diagonal(BandMatrix& M, const Grid& g, double dt) {
  for (int p = 1; p <= g.nfs; ++p) M(p, p) = 1.0 / dt;
}

std::vector<double> divergence(const Grid& g) {
  std::vector<double> d(g.nfs, 0.0);
  for (int p = 1; p <= g.nfs; ++p)
    for (Axis a : kAxes) {
      const int s = g.step(a), m = g.pos(p, a), M = g.count(a);
      // At an edge the missing neighbour is replaced by p itself, which makes the difference
      // one-sided over a single spacing. Inside, with ny = 4, panel 6 uses panels 2 and 10 along
      // x, and 5 and 7 along y.
      const int lo = m > 0 ? p - s : p, hi = m < M - 1 ? p + s : p;
      d[p - 1] += (g.v(hi, a) - g.v(lo, a)) / (g.c(hi, a) - g.c(lo, a));
    }
  return d;
}

std::vector<double> base_elevation(const Grid& g, bool withPotentialRate) {
  std::vector<double> e(g.nfs);
  for (int p = 1; p <= g.nfs; ++p) {
    const Panel& q = g.panel(p);
    const double v = VECNORM(q.vPertDB);
    double s = VECDOT(cfg.vInf, q.vPertDB) + 0.5 * v * v;
    if (withPotentialRate) s += (q.muDB - q.muDBOld1) / cfg.dt;
    // The factor is 1/9.81. For vInf = (2, 0, 0) and a base flow of (-1, 0, 0), s = -2 + 0.5 =
    // -1.5 without the rate, and the elevation is about 0.153.
    e[p - 1] = -s * 0.1019367991845056;
  }
  return e;
}

double w_slope_third(const Grid& g, int p, Axis a, bool positive, double h) {
  static const double w3[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};
  const int s = g.step(a), m = g.pos(p, a), M = g.count(a);
  const int upwind = positive ? m : M - 1 - m;
  const int dir = positive ? -1 : 1;
  double sum = 0.0;
  // Near the edge the third-order weights are cut short, not replaced by lower-order ones as in
  // add_third_order. With one upwind panel the sum is 11/6 w(p) - 3 w of that neighbour.
  for (int k = 0; k <= 3 && k <= upwind; ++k) sum += w3[k] * g.w(p + dir * k * s);
  return (positive ? sum : -sum) / h;
}

double w_advection_third(const Grid& g, int p, double hx, double hy) {
  const double eta = g.panel(p).etaFS;
  // The minus sign also moves the stencil: an elevation of 0.1 with U = 2 gives qx = -0.2, so the
  // slope is taken towards higher indices, opposite to the side used for advection by U.
  const double qx = -eta * advecting(g, p, Axis::X);
  const double qy = -eta * advecting(g, p, Axis::Y);
  return qx * w_slope_third(g, p, Axis::X, qx > 0.0, hx) + qy * w_slope_third(g, p, Axis::Y, qy > 0.0, hy);
}

double kinetic(const Panel& q) {
  const double v = VECNORM(q.vPertDB);
  return 0.5 * v * v;
}

double w_rate(const Panel& q) { return (q.vPertDB.z() - q.vPertDBOld1.z()) / cfg.dt; }

std::vector<double> gather(const Grid& g, double Panel::*field) { return fs::gather(*g.body, field); }

// Expects at least nfs values in v, entry 0 going to panel 1. The grid is const but refers to the
// body by pointer, so the panels themselves are changed.
void scatter(const Grid& g, double Panel::*field, const std::vector<double>& v) {
  for (int p = 1; p <= g.nfs; ++p) g.panel(p).*field = v[p - 1];
}

std::vector<double> apply(const BandMatrix& M, const std::vector<double>& x) {
  std::vector<double> y;
  fs::apply(M, x, y);
  return y;
}

// The right-hand side is taken by value and overwritten with the solution, so the caller's vector
// keeps its contents unless it is moved in.
std::vector<double> solve(const BandLU& F, std::vector<double> x) {
  F.solve(x);
  return x;
}

void invert_operators(const Grid& g, const BandMatrix& D, const BandMatrix& K, BandLU& dynInv, BandLU& kinInv) {
  INVERTBAND(g.nfs, D, dynInv);
  INVERTBAND(g.nfs, K, kinInv);
}

double norm2(const std::vector<double>& v) { return fs::norm2(v); }

}  // namespace tarvik::dbfs

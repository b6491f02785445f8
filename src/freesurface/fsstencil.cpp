// Shared pieces of the discrete free-surface conditions: spacings, upwind
// stencils, backward time differences and the damping layers.
#include "freesurface/fsstencil.hpp"

#include <algorithm>
#include <cmath>

#include "run/state.hpp"

namespace tarvik::fs {

namespace {

// Position of panel p on one grid line: its index along the axis, the number
// of cells of the line and the panel-number step between neighbours on it.
struct LineIndex {
  // Zero-based: the cells of a line run from 0 to len - 1, unlike the Line struct of
  // nlstencil.cpp, which counts from 1.
  int l;
  int len;
  int step;
};

// Panel numbers run along y first, so neighbours along x lie ny numbers apart. With ny = 4 the
// cell i = 2, j = 1 is panel 10; its x neighbours are 6 and 14, its y neighbours 9 and 11.
LineIndex line_index(const Body& g, Axis axis, int i, int j) {
  if (axis == Axis::X) return {i, g.nx, g.ny};
  return {j, g.ny, 1};
}

double coordinate(const Panel& p, Axis axis) { return axis == Axis::X ? p.centre.x() : p.centre.y(); }

}  // namespace

Body& grid() { return sys.bodies(cfg.nBodies + 1); }

// Reads only panels 1, 2 and ny + 1, so the result holds for the whole grid only when the spacing
// is uniform. The differences keep their sign; iteration_relaxation takes magnitudes itself.
Spacing uniform_spacing(const Body& g) {
  Spacing h;
  h.dx = g.panels(g.ny + 1).centre.x() - g.panels(1).centre.x();
  h.dy = g.panels(2).centre.y() - g.panels(1).centre.y();
  return h;
}

// Each set sums to zero, so a constant has no derivative, and gives 1 for a unit slope: at order
// 3, 3 - 3 + 1 = 1. Any order other than 1 or 2 gets the third-order set.
std::vector<double> upwind_weights(int order) {
  switch (order) {
    case 1:
      return {1.0, -1.0};
    case 2:
      return {1.5, -2.0, 0.5};
    default:
      return {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};
  }
}

Stencil nk_stencil(int order) {
  // Because first is -1, w[0] belongs to the downstream neighbour and the diagonal weight is w[1]
  // = 10/12.
  if (order == 3) return {-1, {3.0 / 12.0, 10.0 / 12.0, -18.0 / 12.0, 6.0 / 12.0, -1.0 / 12.0}};
  return {0, upwind_weights(order)};
}

NkClosures nk_upstream_closures(int order) {
  if (order == 3) return {Closure::Clamp, Closure::Extrapolate};
  // At order 1 the only point beyond the edge has weight -1; clamping it would cancel the diagonal
  // 1 of the edge cell, while dropping it keeps that term.
  return {Closure::Drop, order == 1 ? Closure::Drop : Closure::Clamp};
}

void reset_grid_operator(BandMatrix& M, const Body& g) {
  const int reach = 3 * g.ny;
  M.allocate(g.nPanels, reach, reach);
  M.set_grid(g.nx, g.ny);
}

BandMatrix grid_operator(const Body& g) {
  BandMatrix M;
  reset_grid_operator(M, g);
  return M;
}

// Only adds to M, so the time and other terms may go in before or after, but M must already have a
// band three columns wide.
void add_nk_convection(BandMatrix& M, const Body& g, const Spacing& h, double Ux, double Uy, int order,
                       NkCondition c) {
  const Stencil st = nk_stencil(order);
  const NkClosures e = nk_upstream_closures(order);
  const Closure upstream = c == NkCondition::Kinematic ? e.kinematic : e.dynamic;
  add_upwind_stencil(M, g, Axis::X, Ux, h.dx, st, upstream, Closure::Clamp);
  add_upwind_stencil(M, g, Axis::Y, Uy, h.dy, st, upstream, Closure::Clamp);
}

void add_upwind_uniform(BandMatrix& M, const Body& g, Axis axis, double vel, double h,
                        const std::vector<double>& w, Closure closure) {
  // The downstream closure has no effect here: with first = 0 the stencil holds no downstream
  // point.
  add_upwind_stencil(M, g, axis, vel, h, Stencil{0, w}, closure, closure);
}

void add_upwind_stencil(BandMatrix& M, const Body& g, Axis axis, double vel, double h, const Stencil& s,
                        Closure upstream, Closure downstream) {
  const double a = vel / h;
  const int dir = vel >= 0.0 ? 1 : -1;  // index step from a cell to its upstream neighbour is -dir
  for (int i = 0; i < g.nx; ++i) {
    for (int j = 0; j < g.ny; ++j) {
      const int p = i * g.ny + j + 1;
      const LineIndex li = line_index(g, axis, i, j);
      // Turns the target index t on the line into a matrix column. It accumulates, since several
      // points beyond an edge can fold onto the same cell.
      auto add = [&](int t, double v) { M(p, p + (t - li.l) * li.step) += v; };
      for (std::size_t k = 0; k < s.w.size(); ++k) {
        const int m = s.first + static_cast<int>(k);
        // For positive h, dir * a is |vel| / h, so the diagonal contribution keeps its sign when
        // the stream reverses: vel = -2 and h = 0.5 give a = -4, dir = -1 and wa = 4 w[k].
        const double wa = dir * s.w[k] * a;
        const int t = li.l - dir * m;
        if (t >= 0 && t <= li.len - 1) {
          add(t, wa);
          continue;
        }
        // Beyond an edge: the upstream one when the point lies upstream.
        const Closure c = m > 0 ? upstream : downstream;
        // The edge that was crossed follows from t, but the closure from the sign of m: for vel <
        // 0 the upstream edge is the last cell. The point m = 0 is the cell itself and never gets
        // here.
        const int edge = t < 0 ? 0 : li.len - 1;
        if (c == Closure::Drop) continue;
        // Extrapolation needs two cells, so a line of one cell is clamped instead.
        if (c == Closure::Clamp || li.len < 2) {
          add(edge, wa);
          continue;
        }
        // For t = -2, d is 2 and the value beyond is 3 f(0) - 2 f(1), so cell 0 gets 3 wa and cell
        // 1 gets -2 wa. The two shares still sum to wa.
        const int d = t < 0 ? -t : t - (li.len - 1);
        add(edge, (1 + d) * wa);
        add(t < 0 ? 1 : li.len - 2, -d * wa);
      }
    }
  }
}

void add_upwind_local(BandMatrix& M, const Body& g, Axis axis, double vel, int order) {
  for (int i = 0; i < g.nx; ++i) {
    for (int j = 0; j < g.ny; ++j) {
      const int p = i * g.ny + j + 1;
      const LineIndex li = line_index(g, axis, i, j);
      // Panel d cells further along the line (d may be negative).
      auto at = [&](int d) { return p + d * li.step; };
      // Neither at nor x checks the range, so each branch below may ask only for neighbours that
      // its test on li.l has shown to exist.
      auto x = [&](int d) { return coordinate(g.panels(at(d)), axis); };
      if (vel > 0.0) {
        if (li.l == 0) {
          // No upstream neighbour exists here, so the spacing to the inner one stands in; the line
          // needs at least two cells.
          M(p, p) += vel / (x(1) - x(0));
        } else if (li.l == 1 || order == 1) {
          const double a = vel / (x(0) - x(-1));
          M(p, p) += a;
          M(p, at(-1)) -= a;
        } else {
          // One spacing, that to the nearest upstream neighbour, scales all three weights,
          // including the one two cells away.
          const double a = vel / (x(0) - x(-1));
          M(p, p) += 1.5 * a;
          M(p, at(-1)) -= 2.0 * a;
          M(p, at(-2)) += 0.5 * a;
        }
      } else {
        // A zero velocity also comes this way and adds zeros. For vel < 0, subtracting makes the
        // diagonal positive: vel = -2 on a spacing of 0.5 gives a = -4, hence +4 on the diagonal
        // and -4 on the neighbour at order 1.
        if (li.l == li.len - 1) {
          M(p, p) -= vel / (x(0) - x(-1));
        } else if (li.l == li.len - 2 || order == 1) {
          const double a = vel / (x(1) - x(0));
          M(p, p) -= a;
          M(p, at(1)) += a;
        } else {
          const double a = vel / (x(1) - x(0));
          M(p, p) -= 1.5 * a;
          M(p, at(1)) += 2.0 * a;
          M(p, at(2)) -= 0.5 * a;
        }
      }
    }
  }
}

void add_advection(BandMatrix& M, const Body& g, Scheme s, Closure closure) {
  const double U = cfg.vInf.x(), V = cfg.vInf.y();
  if (s == Scheme::UniformThird) {
    const Spacing h = uniform_spacing(g);
    const std::vector<double> w = upwind_weights(3);
    add_upwind_uniform(M, g, Axis::X, U, h.dx, w, closure);
    add_upwind_uniform(M, g, Axis::Y, V, h.dy, w, closure);
  } else {
    const int order = s == Scheme::LocalSecond ? 2 : 1;
    add_upwind_local(M, g, Axis::X, U, order);
    add_upwind_local(M, g, Axis::Y, V, order);
  }
}

double time_coef(int timeOrder, double dt) {
  if (timeOrder == 1) return 1.0 / dt;
  if (timeOrder == 2) return 1.5 / dt;
  return 11.0 / (6.0 * dt);
}

// The time derivative is time_coef * v minus this value, so both must be called with the same
// order and dt. For a constant field the two cancel: at order 3, 3 - 3/2 + 1/3 = 11/6. Order 1
// reads only v1, order 2 only v1 and v2.
double time_history(int timeOrder, double dt, double v1, double v2, double v3) {
  if (timeOrder == 1) return v1 / dt;
  if (timeOrder == 2) return 2.0 * v1 / dt - 0.5 * v2 / dt;
  return 3.0 * v1 / dt - 1.5 * v2 / dt + (1.0 / 3.0) * v3 / dt;
}

double iteration_relaxation(const Body& g, double dt) {
  const Spacing h = uniform_spacing(g);
  const double G = 9.81 * dt * dt * 3.141592653589793 / std::min(std::fabs(h.dx), std::fabs(h.dy));
  // With dt = 0.1 and a smallest spacing of 0.1, G is about 3.08 and the factor about 0.39. Just
  // above G = 1 the factor drops at once from 1 to about 2/3.
  return G > 1.0 ? 2.0 / (2.0 + G) : 1.0;
}

Iterate save_iterate(const Body& g) { return {gather(g, &Panel::etaFS), gather(g, &Panel::mu)}; }

// The iterate must be saved before the update overwrites etaFS and mu, because the blend needs
// both ends: with omega = 0.4, a value that went from 1 to 2 is set back to 1.4.
void relax_iterate(Body& g, int iter, const Iterate& before, double dtEff) {
  const double omega = iter > 1 ? iteration_relaxation(g, dtEff) : 1.0;
  // The exact comparison works because an unrelaxed factor is the literal 1.0, and a relaxed one
  // is below 2/3.
  if (omega == 1.0) return;
  for (int p = 1; p <= g.nPanels; ++p) {
    Panel& q = g.panels(p);
    q.etaFS = before.eta[p - 1] + omega * (q.etaFS - before.eta[p - 1]);
    q.mu = before.mu[p - 1] + omega * (q.mu - before.mu[p - 1]);
  }
}

std::vector<double> damping(const Body& g, const Spacing& h) {
  std::vector<double> nu(static_cast<std::size_t>(g.nPanels), 0.0);
  if (cfg.isDamping != 1) return nu;
  const int* nd = cfg.nDamp;
  const double* b = cfg.fsBounds;
  // Reference lines of the four sides and their distances to the outer edges.
  // The two y layers mirror each other, each starting at its inner grid
  // line, so that a case symmetric about the centre line stays symmetric.
  const double s[4] = {b[0] + (nd[0] + 1) * h.dx, b[0] + (g.nx - nd[1]) * h.dx, b[2] + nd[2] * h.dy,
                       b[2] + (g.ny - nd[3]) * h.dy};
  double L[4];
  // A layer of no cells can make L zero, as nd[2] = 0 does for L[2], but no row then passes the
  // test below, so layer is never evaluated for it.
  for (int k = 0; k < 4; ++k) L[k] = std::fabs(s[k] - b[k]);
  auto layer = [&](int k, double xi) {
    // The profile is zero at s and integrates to the strength S over the depth L, whatever L is.
    // With S = 2 and L = 1.5 it reaches 3 S / L = 4 at the outer edge.
    const double d = xi - s[k];
    return 3.0 * cfg.dampStrength[k] * d * d / (L[k] * L[k] * L[k]);
  };
  for (int i = 0; i < g.nx; ++i) {
    for (int j = 0; j < g.ny; ++j) {
      const int p = i * g.ny + j + 1;
      const Vec3& c = g.panels(p).centre;
      const int col = i + 1, row = j + 1;
      double v = 0.0;
      if (col <= nd[0])
        v = layer(0, c.x());
      else if (col > g.nx - nd[1])
        v = layer(1, c.x());
      // A separate test, not an else, so that a y layer overwrites the x value in the corners.
      // Where two opposite layers overlap, the lower side wins because it is tested first.
      if (row <= nd[2])
        v = layer(2, c.y());
      else if (row > g.ny - nd[3])
        v = layer(3, c.y());
      nu[static_cast<std::size_t>(p - 1)] = v;
    }
  }
  return nu;
}

// Returns a copy, so later changes to the panels do not reach it; save_iterate relies on this.
std::vector<double> gather(const Body& g, double Panel::*field) {
  std::vector<double> v(static_cast<std::size_t>(g.nPanels));
  for (int p = 1; p <= g.nPanels; ++p) v[static_cast<std::size_t>(p - 1)] = g.panels(p).*field;
  return v;
}

void apply(const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y) { band_apply(A, x, y); }

double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return std::sqrt(s);
}

}  // namespace tarvik::fs

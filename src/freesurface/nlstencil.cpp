// Row-wise upwind stencils and grid-function differences of the non-linear
// free-surface conditions on the structured free-surface grid.
#include "freesurface/nlstencil.hpp"

#include <algorithm>

#include "run/vecmath.hpp"

namespace tarvik::fs {

namespace {

// Position of a panel on its grid line along the axis: index l (1..len) and
// the panel-number step between neighbours on the line.
struct Line {
  // One-based, so the edge tests below compare with 1 and len.
  int l;
  int len;
  int step;
};

Line line_of(const Body& g, int p, Axis axis) {
  const GridPos q = grid_pos(g, p);
  if (axis == Axis::X) return {q.i, g.nx, g.ny};
  return {q.j, g.ny, 1};
}

double coord(const Body& g, int p, Axis axis) {
  const Vec3& c = g.panels(p).centre;
  return axis == Axis::X ? c.x() : c.y();
}

double value(const std::vector<double>& f, int p) { return f[static_cast<std::size_t>(p - 1)]; }

// Panel d places further along the line, clamped to the line.
int clamped(const Line& ln, int p, int d) {
  // On a line of 6 panels, l = 2 and d = -3 give t = -1, which becomes 1, and the result is p -
  // step.
  int t = ln.l + d;
  if (t < 1) t = 1;
  if (t > ln.len) t = ln.len;
  return p + (t - ln.l) * ln.step;
}

// The same values as upwind_weights(3), kept as a constant so that the row-wise functions build no
// vector for each panel.
constexpr double kThird[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};

}  // namespace

// Subtracting 1 before dividing keeps the last panel of a column in its own column: with ny = 4,
// panel 4 is (1, 4), panel 5 is (2, 1) and panel 10 is (3, 2).
GridPos grid_pos(const Body& g, int p) { return {(p - 1) / g.ny + 1, (p - 1) % g.ny + 1}; }

// The side comes from backward alone; the sign of c is not checked, so the caller must match them.
// Clamped neighbours accumulate: going backward, the first panel of a line gets 11/6 - 3 + 3/2 -
// 1/3 = 0, and the second gets 11/6 on itself and -11/6 on the first.
void add_third_row(BandMatrix& M, const Body& g, int p, Axis axis, double c, double h, bool backward) {
  const Line ln = line_of(g, p, axis);
  const double a = backward ? c / h : -c / h;
  for (int m = 0; m < 4; ++m) M(p, clamped(ln, p, backward ? -m : m)) += kThird[m] * a;
}

void third_upwind_operator(BandMatrix& M, const Body& g, const Spacing& h, double Ux, double Uy, double dt) {
  M.fill(0.0);
  for (int p = 1; p <= g.nPanels; ++p) {
    // This assigns, so it has to come before the two calls below, which add their own share to the
    // diagonal.
    M(p, p) = 1.0 / dt;
    add_third_row(M, g, p, Axis::X, Ux, h.dx, Ux >= 0.0);
    add_third_row(M, g, p, Axis::Y, Uy, h.dy, Uy >= 0.0);
  }
}

// Uses the weights and clamping of add_third_row, so for the same side it equals that row with c =
// 1 applied to f, edges included.
double third_diff(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, bool backward) {
  const Line ln = line_of(g, p, axis);
  double s = 0.0;
  for (int m = 0; m < 4; ++m) s += kThird[m] * value(f, clamped(ln, p, backward ? -m : m));
  return backward ? s / h : -s / h;
}

// The side depends on s and the size on c, so the two may be different quantities; s = 0 takes the
// forward side, and c still counts there. The line needs at least two panels, as the edge rows
// divide by the spacing to the inner neighbour.
void add_local_row(BandMatrix& M, const Body& g, int p, Axis axis, double c, double s, int order) {
  const Line ln = line_of(g, p, axis);
  const LocalSpacing h = local_spacing(g, p, axis);
  // Near an edge lo or hi may not be a neighbour on this line; the branches use them only where
  // the test on ln.l allows it.
  const int lo = p - ln.step, hi = p + ln.step;
  if (s > 0.0) {
    if (ln.l == 1) {
      M(p, p) += c / h.p;
    } else if (ln.l == 2 || order == 1) {
      M(p, p) += c / h.m;
      M(p, lo) -= c / h.m;
    } else {
      // Halving here lets the weights be 3, -4, 1, which equal 3/2, -2, 1/2 over h: c = 1 and h.m
      // = 0.5 give a = 1.
      const double a = c / (2.0 * h.m);
      M(p, p) += 3.0 * a;
      M(p, lo) -= 4.0 * a;
      M(p, lo - ln.step) += a;
    }
  } else {
    if (ln.l == ln.len) {
      M(p, p) -= c / h.m;
    } else if (ln.l == ln.len - 1 || order == 1) {
      M(p, p) -= c / h.p;
      M(p, hi) += c / h.p;
    } else {
      const double a = c / (2.0 * h.p);
      M(p, p) -= 3.0 * a;
      M(p, hi) += 4.0 * a;
      M(p, hi + ln.step) -= a;
    }
  }
}

// At an edge only the difference to the inner neighbour is left: for values 1, 4, 9 the first
// panel gives 4 + 1 - 2 = 3.
double second_diff(const Body& g, const std::vector<double>& f, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  return value(f, clamped(ln, p, 1)) + value(f, clamped(ln, p, -1)) - 2.0 * value(f, p);
}

double laplacian(const Body& g, const std::vector<double>& f, int p, const Spacing& h) {
  return second_diff(g, f, p, Axis::X) / (h.dx * h.dx) + second_diff(g, f, p, Axis::Y) / (h.dy * h.dy);
}

void smooth5(const Body& g, std::vector<double>& f) {
  constexpr double w[5] = {-1.0 / 16.0, 4.0 / 16.0, 10.0 / 16.0, 4.0 / 16.0, -1.0 / 16.0};
  // Each pass reads f and writes s, because filtering in place would feed smoothed values into the
  // panels that follow. The swap then makes the x result the input of the y pass.
  std::vector<double> s(f.size());
  for (const Axis axis : {Axis::X, Axis::Y}) {
    for (int p = 1; p <= g.nPanels; ++p) {
      const Line ln = line_of(g, p, axis);
      double v = 0.0;
      for (int m = -2; m <= 2; ++m) {
        int t = ln.l + m;
        if (t < 1) t = 2 - t;
        if (t > ln.len) t = 2 * ln.len - t;
        // Needed for lines too short to mirror: with len = 2, l = 2 and m = 2, t goes from 4 to 0
        // and is clamped to 1. Without it the index would leave the line.
        t = std::clamp(t, 1, ln.len);
        v += w[m + 2] * value(f, p + (t - ln.l) * ln.step);
      }
      s[static_cast<std::size_t>(p - 1)] = v;
    }
    f.swap(s);
  }
}

double centred_onesided(const Body& g, const std::vector<double>& f, int p, Axis axis, double h) {
  const Line ln = line_of(g, p, axis);
  // A single panel has no neighbour to difference with, so the slope is taken as zero.
  if (ln.len < 2) return 0.0;
  if (ln.l == 1) return (value(f, p + ln.step) - value(f, p)) / h;
  if (ln.l == ln.len) return (value(f, p) - value(f, p - ln.step)) / h;
  return (value(f, p + ln.step) - value(f, p - ln.step)) / (2.0 * h);
}

double centred_local(const Body& g, const std::vector<double>& f, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  if (ln.len < 2) return 0.0;
  const LocalSpacing h = local_spacing(g, p, axis);
  // The edges use the one spacing that exists, since local_spacing gives 0 on the missing side.
  if (ln.l == 1) return (value(f, p + ln.step) - value(f, p)) / h.p;
  if (ln.l == ln.len) return (value(f, p) - value(f, p - ln.step)) / h.m;
  return (value(f, p + ln.step) - value(f, p - ln.step)) / (h.m + h.p);
}

// A constant does not give zero at the edges: f = 3 with h = 0.5 gives 3 on the first panel and -3
// on the last.
double centred_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h) {
  const Line ln = line_of(g, p, axis);
  const double up = ln.l < ln.len ? value(f, p + ln.step) : 0.0;
  const double dn = ln.l > 1 ? value(f, p - ln.step) : 0.0;
  return (up - dn) / (2.0 * h);
}

double upwind2_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, double s) {
  const Line ln = line_of(g, p, axis);
  auto at = [&](int d) {
    // The test on t comes before the read, so f is never indexed off the line. Unlike
    // add_local_row, the panels near the upstream edge keep the second-order weights: the first
    // has 1.5 f / h.
    const int t = ln.l + d;
    return t >= 1 && t <= ln.len ? value(f, p + d * ln.step) : 0.0;
  };
  if (s > 0.0) return (1.5 * at(0) - 2.0 * at(-1) + 0.5 * at(-2)) / h;
  return (-1.5 * at(0) + 2.0 * at(1) - 0.5 * at(2)) / h;
}

// The differences follow the numbering, so they are positive only if coordinates grow with the
// index. A zero marks a missing neighbour, so callers must check the position before dividing.
LocalSpacing local_spacing(const Body& g, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  const double x = coord(g, p, axis);
  LocalSpacing h{0.0, 0.0};
  if (ln.l > 1) h.m = x - coord(g, p - ln.step, axis);
  if (ln.l < ln.len) h.p = coord(g, p + ln.step, axis) - x;
  return h;
}

double free_stream_advection(const Body& g, const std::vector<double>& w, int p, double Ux, double Uy) {
  const GridPos q = grid_pos(g, p);
  const LocalSpacing hx = local_spacing(g, p, Axis::X), hy = local_spacing(g, p, Axis::Y);
  // In the first column hx.m is 0, so the spacing to the next column is used: w = 2 and hx.p = 0.5
  // give 4.
  const double bx = q.i >= 2 ? (value(w, p) - value(w, p - g.ny)) / hx.m : value(w, p) / hx.p;
  double by;
  if (Uy >= 0.0)
    by = q.j >= 2 ? (value(w, p) - value(w, p - 1)) / hy.m : value(w, p) / hy.p;
  else
    by = q.j <= g.ny - 1 ? (value(w, p + 1) - value(w, p)) / hy.p : -value(w, p) / hy.m;
  return Ux * bx + Uy * by;
}

// The vectors are copies taken at the time of the call, so an update can overwrite the panels
// while still reading the old state.
SurfaceState gather_state(const Body& g) {
  const auto n = static_cast<std::size_t>(g.nPanels);
  SurfaceState f;
  for (auto* x : {&f.eta, &f.eta1, &f.mu, &f.mu1, &f.mu2, &f.sigma, &f.ux, &f.uy, &f.uz, &f.uz1, &f.uz2,
                  &f.usq, &f.vv, &f.vv1, &f.Vx, &f.Vy, &f.Vz})
    x->resize(n);
  // The loop writes by index, so each vector it fills must be in the resize list above; a new
  // member has to be added in both places.
  for (std::size_t k = 0; k < n; ++k) {
    const Panel& q = g.panels(static_cast<int>(k) + 1);
    f.eta[k] = q.etaFS;
    f.eta1[k] = q.etaOld1;
    f.mu[k] = q.mu;
    f.mu1[k] = q.muOld1;
    f.mu2[k] = q.muOld2;
    f.sigma[k] = q.sigma;
    f.ux[k] = q.vPert.x();
    f.uy[k] = q.vPert.y();
    f.uz[k] = q.vPert.z();
    f.uz1[k] = q.vPertOld1.z();
    f.uz2[k] = q.vPertOld2.z();
    const double vn = VECNORM(q.vPert);
    // Squaring the norm can differ from the dot product in vv by rounding, so swapping one for the
    // other can change the last digits of a result.
    f.usq[k] = vn * vn;
    f.vv[k] = VECDOT(q.vPert, q.vPert);
    f.vv1[k] = VECDOT(q.vPertOld1, q.vPertOld1);
    f.Vx[k] = q.vTotal.x();
    f.Vy[k] = q.vTotal.y();
    f.Vz[k] = q.vTotal.z();
  }
  return f;
}

}  // namespace tarvik::fs

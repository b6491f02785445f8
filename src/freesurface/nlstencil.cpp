// Row-wise upwind stencils and grid-function differences of the non-linear
// free-surface conditions on the structured free-surface grid.
#include "freesurface/nlstencil.hpp"

namespace tarvik::fs {

namespace {

// Position of a panel on its grid line along the axis: index l (1..len) and
// the panel-number step between neighbours on the line.
struct Line {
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
  int t = ln.l + d;
  if (t < 1) t = 1;
  if (t > ln.len) t = ln.len;
  return p + (t - ln.l) * ln.step;
}

constexpr double kThird[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};

}  // namespace

GridPos grid_pos(const Body& g, int p) { return {(p - 1) / g.ny + 1, (p - 1) % g.ny + 1}; }

void add_third_row(DArray& M, const Body& g, int p, Axis axis, double c, double h, bool backward) {
  const Line ln = line_of(g, p, axis);
  const double a = backward ? c / h : -c / h;
  for (int m = 0; m < 4; ++m) M(p, clamped(ln, p, backward ? -m : m)) += kThird[m] * a;
}

void third_upwind_operator(DArray& M, const Body& g, const Spacing& h, double Ux, double Uy, double dt) {
  M.fill(0.0);
  for (int p = 1; p <= g.nPanels; ++p) {
    M(p, p) = 1.0 / dt;
    add_third_row(M, g, p, Axis::X, Ux, h.dx, Ux >= 0.0);
    add_third_row(M, g, p, Axis::Y, Uy, h.dy, Uy >= 0.0);
  }
}

double third_diff(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, bool backward) {
  const Line ln = line_of(g, p, axis);
  double s = 0.0;
  for (int m = 0; m < 4; ++m) s += kThird[m] * value(f, clamped(ln, p, backward ? -m : m));
  return backward ? s / h : -s / h;
}

void add_local_row(DArray& M, const Body& g, int p, Axis axis, double c, double s, int order) {
  const Line ln = line_of(g, p, axis);
  const LocalSpacing h = local_spacing(g, p, axis);
  const int lo = p - ln.step, hi = p + ln.step;
  if (s > 0.0) {
    if (ln.l == 1) {
      M(p, p) += c / h.p;
    } else if (ln.l == 2 || order == 1) {
      M(p, p) += c / h.m;
      M(p, lo) -= c / h.m;
    } else {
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

double second_diff(const Body& g, const std::vector<double>& f, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  return value(f, clamped(ln, p, 1)) + value(f, clamped(ln, p, -1)) - 2.0 * value(f, p);
}

double laplacian(const Body& g, const std::vector<double>& f, int p, const Spacing& h) {
  return second_diff(g, f, p, Axis::X) / (h.dx * h.dx) + second_diff(g, f, p, Axis::Y) / (h.dy * h.dy);
}

double centred_onesided(const Body& g, const std::vector<double>& f, int p, Axis axis, double h) {
  const Line ln = line_of(g, p, axis);
  if (ln.len < 2) return 0.0;
  if (ln.l == 1) return (value(f, p + ln.step) - value(f, p)) / h;
  if (ln.l == ln.len) return (value(f, p) - value(f, p - ln.step)) / h;
  return (value(f, p + ln.step) - value(f, p - ln.step)) / (2.0 * h);
}

double centred_local(const Body& g, const std::vector<double>& f, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  if (ln.len < 2) return 0.0;
  const LocalSpacing h = local_spacing(g, p, axis);
  if (ln.l == 1) return (value(f, p + ln.step) - value(f, p)) / h.p;
  if (ln.l == ln.len) return (value(f, p) - value(f, p - ln.step)) / h.m;
  return (value(f, p + ln.step) - value(f, p - ln.step)) / (h.m + h.p);
}

double centred_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h) {
  const Line ln = line_of(g, p, axis);
  const double up = ln.l < ln.len ? value(f, p + ln.step) : 0.0;
  const double dn = ln.l > 1 ? value(f, p - ln.step) : 0.0;
  return (up - dn) / (2.0 * h);
}

double upwind2_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, double s) {
  const Line ln = line_of(g, p, axis);
  auto at = [&](int d) {
    const int t = ln.l + d;
    return t >= 1 && t <= ln.len ? value(f, p + d * ln.step) : 0.0;
  };
  if (s > 0.0) return (1.5 * at(0) - 2.0 * at(-1) + 0.5 * at(-2)) / h;
  return (-1.5 * at(0) + 2.0 * at(1) - 0.5 * at(2)) / h;
}

LocalSpacing local_spacing(const Body& g, int p, Axis axis) {
  const Line ln = line_of(g, p, axis);
  const double x = coord(g, p, axis);
  LocalSpacing h{0.0, 0.0};
  if (ln.l > 1) h.m = x - coord(g, p - ln.step, axis);
  if (ln.l < ln.len) h.p = coord(g, p + ln.step, axis) - x;
  return h;
}

}  // namespace tarvik::fs

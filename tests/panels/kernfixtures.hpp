// Fixtures of the kernel and influence tests: single panels from their
// corners, a closed cube of panels, bodies placed in the module state, and an
// independent reference for the panel potentials by Gauss quadrature of
// -1/(4 pi r) and n.(P - Q)/(4 pi r^3) over the panel.
#pragma once

#include <cmath>
#include <vector>

#include "panels/comppanelprop.hpp"
#include "run/state.hpp"
#include "tools/meshlib.hpp"

namespace tarvik::test {

constexpr double kPi = 3.14159265358979323846;

// One panel with its geometry computed from corners c1..c4.
inline Panel make_panel(const Vec3& c1, const Vec3& c2, const Vec3& c3, const Vec3& c4) {
  Array<Panel> a(1);
  a(1).corner(1) = c1;
  a(1).corner(2) = c2;
  a(1).corner(3) = c3;
  a(1).corner(4) = c4;
  COMPPANELPROP(1, a);
  return a(1);
}

// Unit square in z = 0 from (0,0) to (1,1), normal +z.
inline Panel unit_square() { return make_panel({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}); }

// Closed cube [lo, lo + side]^3 of 6 n^2 panels with outward normals.
inline std::vector<Panel> cube_panels(int n, double side = 1.0, const Vec3& lo = {0, 0, 0}) {
  std::vector<Panel> out;
  const double h = side / n;
  for (int axis = 0; axis < 3; ++axis)
    for (int sgn = -1; sgn <= 1; sgn += 2) {
      // Face normal sgn e_axis; tangents u, v with u x v = normal.
      Vec3 nrm, u, v;
      nrm[axis] = sgn;
      u[(axis + 1) % 3] = 1;
      v = VECCROSS(nrm, u);
      Vec3 base = lo;
      if (sgn > 0) base[axis] += side;
      // Start from the face corner where the (u, v) offsets stay inside the cube.
      for (int k = 0; k < 3; ++k)
        if (v[k] < 0) base[k] += side;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          auto at = [&](int a, int b) { return base + (a * h) * u + (b * h) * v; };
          out.push_back(make_panel(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    }
  return out;
}

// Copies panels into body b as a one-strip surface.
inline void set_panels(Body& b, const std::vector<Panel>& panels) {
  b.nPanels = static_cast<int>(panels.size());
  b.nSpan = 1;
  b.nChord = b.nPanels;
  b.panels.allocate(b.nPanels);
  for (int k = 1; k <= b.nPanels; ++k) b.panels(k) = panels[k - 1];
}

// A body from a mesh of tools/meshlib with its panel properties.
inline void set_mesh(Body& b, const BodyMesh& mesh) {
  fill_body(b, mesh);
  COMPPANELPROP(b.nPanels, b.panels);
}

// nRows rows of nSpan wake panels of side h behind x0 at height z0, row 1
// first, with doublets that vary over the sheet.
inline Array<Panel> wake_sheet(int nRows, int nSpan, double x0, double z0, double h = 0.5) {
  Array<Panel> w(nRows * nSpan);
  for (int r = 1; r <= nRows; ++r)
    for (int j = 1; j <= nSpan; ++j) {
      const double xa = x0 + (r - 1) * h, xb = x0 + r * h, ya = (j - 1) * h, yb = j * h;
      Panel& p = w((r - 1) * nSpan + j);
      p.corner(1) = {xa, ya, z0};
      p.corner(2) = {xa, yb, z0};
      p.corner(3) = {xb, yb, z0 + 0.1 * h};
      p.corner(4) = {xb, ya, z0 + 0.1 * h};
      p.mu = 0.3 + 0.1 * r - 0.05 * j;
      p.muDB = -0.2 + 0.07 * r + 0.03 * j;
    }
  COMPPANELPROP(nRows * nSpan, w);
  return w;
}

// Gauss-Legendre nodes and weights on [0, 1].
inline void gauss01(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double t = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1, p1 = t;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (t * p1 - p0) / (t * t - 1);
      const double dt = p1 / dp;
      t -= dt;
      if (std::fabs(dt) < 1e-16) break;
    }
    x[i] = 0.5 * (1 - t);
    w[i] = 1.0 / ((1 - t * t) * dp * dp);
  }
}

// Potentials at P of a unit source and a unit doublet (normal nrm) spread over
// the bilinear patch of corners c1..c4, by composite Gauss quadrature
// (cells x cells cells of order points). Accurate for P away from the patch.
struct QuadPotentials {
  double src = 0, dbl = 0;
};
inline QuadPotentials quad_potentials(const Panel& p, const Vec3& P, int cells = 16, int order = 8) {
  std::vector<double> x, w;
  gauss01(order, x, w);
  QuadPotentials r;
  const Vec3 &a = p.corner(1), &b = p.corner(2), &c = p.corner(3), &d = p.corner(4);
  for (int ci = 0; ci < cells; ++ci)
    for (int cj = 0; cj < cells; ++cj)
      for (int i = 0; i < order; ++i)
        for (int j = 0; j < order; ++j) {
          const double s = (ci + x[i]) / cells, t = (cj + x[j]) / cells;
          const Vec3 Q = (1 - s) * (1 - t) * a + s * (1 - t) * b + s * t * c + (1 - s) * t * d;
          const Vec3 Qs = (1 - t) * (b - a) + t * (c - d);
          const Vec3 Qt = (1 - s) * (d - a) + s * (c - b);
          const double dA = VECNORM(VECCROSS(Qs, Qt)) * w[i] * w[j] / (cells * cells);
          const Vec3 R = P - Q;
          const double r1 = VECNORM(R);
          r.src += -dA / (4 * kPi * r1);
          r.dbl += dA * VECDOT(p.normal, R) / (4 * kPi * r1 * r1 * r1);
        }
  return r;
}

// Integral of 1/r over the rectangle [0, a] x [0, b] seen from its corner (0, 0, 0).
inline double rect_inv_r(double a, double b) {
  if (a <= 0 || b <= 0) return 0.0;
  const double d = std::sqrt(a * a + b * b);
  return a * std::log((b + d) / a) + b * std::log((a + d) / b);
}

// Source potential at the in-plane point (x, y) of the unit square (0 <= x, y <= 1).
inline double unit_square_src_in_plane(double x, double y) {
  const double s = rect_inv_r(x, y) + rect_inv_r(1 - x, y) + rect_inv_r(x, 1 - y) + rect_inv_r(1 - x, 1 - y);
  return -s / (4 * kPi);
}

}  // namespace tarvik::test

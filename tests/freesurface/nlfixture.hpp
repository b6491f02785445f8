// Non-linear free-surface fixture: a free-surface grid ready for the surface
// velocities (neighbours and gradient weights), under the non-linear model.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "fsfixture.hpp"
#include "panels/compgradcoeff.hpp"
#include "panels/compsurfvel.hpp"
#include "panels/findneighbours.hpp"

namespace tarvik::test {

class NlTest : public FsTest {
 protected:
  // nx x ny grid over (xmin, xmax, ymin, ymax) at z = 0, isFS 4, the stream
  // (Ux, Uy, Uz) also the onset velocity of every panel.
  Body& make_nl_grid(int nx, int ny, double xmin, double xmax, double ymin, double ymax, Vec3 stream) {
    Body& g = make_grid(nx, ny, xmin, xmax, ymin, ymax);
    cfg.isFS = 4;
    cfg.vInf = stream;
    FINDNEIGHBOURS(g.nPanels, g.panels);
    COMPGRADCOEFF(cfg.nBodies + 1, g);
    for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vOnset = stream;
    return g;
  }

  // The state of the non-linear alternatives' tests on a uniform grid: a
  // potential quadratic in x and y, sources, elevation and histories. The
  // perturbation velocities are refreshed, and with stillTotal the onset
  // velocity cancels them, so that every operator built on the total
  // velocity reduces to I/dt; the vertical total velocity is then wt.
  void set_nl_state(Body& g, bool stillTotal, double wt = 0.0) {
    for (int p = 1; p <= g.nPanels; ++p) {
      Panel& q = g.panels(p);
      const double x = q.centre.x(), y = q.centre.y();
      q.mu = 0.3 + 0.2 * x - 0.1 * y + 0.05 * x * y + 0.08 * x * x - 0.04 * y * y;
      q.sigma = 0.1 * std::sin(x) + 0.05 * y;
      q.etaFS = 0.02 * std::cos(x) + 0.01 * y;
      q.etaOld1 = 0.015 * x;
      q.muOld1 = 0.1 * y;
      q.vPertOld1 = {0.0, 0.0, 0.03 * x};
    }
    COMPSURFVEL();
    if (stillTotal)
      for (int p = 1; p <= g.nPanels; ++p) g.panels(p).vOnset = Vec3(0.0, 0.0, wt) - g.panels(p).vPert;
  }

  // Grid differences by hand on the uniform grid (spacings dx, dy) of a field
  // f given per panel; outside the grid a value is zero unless stated.
  struct Hand {
    const Body& g;
    double dx, dy;
    int nx() const { return g.nx; }
    int ny() const { return g.ny; }
    // f at column i, row j (1-based), zero outside.
    double at(const std::vector<double>& f, int i, int j) const {
      if (i < 1 || i > g.nx || j < 1 || j > g.ny) return 0.0;
      return f[static_cast<std::size_t>((i - 1) * g.ny + j - 1)];
    }
    // Central difference, zero outside, 2h at the edges too.
    double central_zero(const std::vector<double>& f, int i, int j, bool alongX) const {
      return alongX ? (at(f, i + 1, j) - at(f, i - 1, j)) / (2 * dx) : (at(f, i, j + 1) - at(f, i, j - 1)) / (2 * dy);
    }
    // Central inside, one-sided on the edge columns or rows.
    double central_onesided(const std::vector<double>& f, int i, int j, bool alongX) const {
      const int m = alongX ? i : j, M = alongX ? g.nx : g.ny;
      const double h = alongX ? dx : dy;
      auto v = [&](int k) { return alongX ? at(f, i + k, j) : at(f, i, j + k); };
      if (m == 1) return (v(1) - v(0)) / h;
      if (m == M) return (v(0) - v(-1)) / h;
      return (v(1) - v(-1)) / (2 * h);
    }
    // Second-order upwind, zero outside, the side by s (backward for s > 0).
    double upwind2(const std::vector<double>& f, int i, int j, bool alongX, double s) const {
      const double h = alongX ? dx : dy;
      auto v = [&](int k) { return alongX ? at(f, i + k, j) : at(f, i, j + k); };
      return s > 0 ? (1.5 * v(0) - 2 * v(-1) + 0.5 * v(-2)) / h : (-1.5 * v(0) + 2 * v(1) - 0.5 * v(2)) / h;
    }
    // First-order upwind, zero outside, backward or forward.
    double upwind1(const std::vector<double>& f, int i, int j, bool alongX, bool backward) const {
      const double h = alongX ? dx : dy;
      auto v = [&](int k) { return alongX ? at(f, i + k, j) : at(f, i, j + k); };
      return backward ? (v(0) - v(-1)) / h : (v(1) - v(0)) / h;
    }
    // Third-order upwind on the uniform spacing with clamped indices:
    // backward (11/6, -3, 3/2, -1/3) towards lower indices, or forward with
    // all signs flipped; an index beyond the grid is the edge one.
    double upwind3_clamped(const std::vector<double>& f, int i, int j, bool alongX, bool backward) const {
      static const double c[4] = {11.0 / 6, -3.0, 1.5, -1.0 / 3};
      const double h = alongX ? dx : dy;
      const int M = alongX ? g.nx : g.ny, dir = backward ? -1 : 1;
      double d = 0.0;
      for (int k = 0; k < 4; ++k) {
        const int m = std::clamp((alongX ? i : j) + dir * k, 1, M);
        d += c[k] * (alongX ? at(f, m, j) : at(f, i, m));
      }
      return (backward ? d : -d) / h;
    }
    // Halved second differences, a missing neighbour counted as f itself.
    double half_laplacian(const std::vector<double>& f, int i, int j) const {
      auto v = [&](int a, int b) {
        const bool in = a >= 1 && a <= g.nx && b >= 1 && b <= g.ny;
        return in ? at(f, a, b) : at(f, i, j);
      };
      return (v(i + 1, j) + v(i - 1, j) - 2 * v(i, j)) / (2 * dx * dx) +
             (v(i, j + 1) + v(i, j - 1) - 2 * v(i, j)) / (2 * dy * dy);
    }
  };

  // A panel field in panel order.
  static std::vector<double> field(const Body& g, const std::function<double(const Panel&)>& f) {
    std::vector<double> v;
    for (int p = 1; p <= g.nPanels; ++p) v.push_back(f(g.panels(p)));
    return v;
  }

  // Panel p lies at least m panels from the edges x = xmin and y = ymin.
  bool inner(const Body& g, int p, int m) const {
    const int i = (p - 1) / g.ny + 1, j = (p - 1) % g.ny + 1;
    return i > m && j > m;
  }
};

}  // namespace tarvik::test

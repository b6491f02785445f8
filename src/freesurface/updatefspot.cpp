// Folded free-surface condition D D phi = g sigma + (2/dt) D phi1 - phi2/dt^2
// solved with the stored band LU factors of D D, and the elevation from the
// linearised dynamic condition g eta = -D phi + phi1/dt (D = fsDx, the time
// and advection operator of the grid).
#include "freesurface/updatefspot.hpp"

#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"

namespace tarvik {

void UPDATEFSPOT() {
  Body& g = fs::grid();
  const int n = g.nPanels;
  const double dt = cfg.dt;
  const bool history = !cfg.isSteady;
  std::vector<double> a(n), b, c, h;
  for (int k = 1; k <= n; ++k) a[k - 1] = 9.81 * g.panels(k).sigma;
  if (history) {
    h = fs::gather(g, &Panel::muOld1);
    fs::apply(sys.fsDx, h, b);
    for (int k = 1; k <= n; ++k) a[k - 1] = (2.0 * b[k - 1]) / dt + a[k - 1] - g.panels(k).muOld2 / (dt * dt);
  }
  c = a;
  sys.fs5Inv.solve(c);
  for (int k = 1; k <= n; ++k) {
    g.panels(k).mu = c[k - 1];
    c[k - 1] = -0.1019367991845056 * c[k - 1];
  }
  fs::apply(sys.fsDx, c, a);
  if (history)
    for (int k = 1; k <= n; ++k) a[k - 1] = (0.1019367991845056 * h[k - 1]) / dt + a[k - 1];
  for (int k = 1; k <= n; ++k) g.panels(k).etaFS = a[k - 1];
}

}  // namespace tarvik

// Courant number of each free-surface panel from its total velocity, its
// lengths along the grid axes and the time step.
#include "freesurface/compcfl.hpp"

#include <cmath>

#include "run/state.hpp"

namespace tarvik {

void COMPCFL() {
  Body& g = sys.bodies(cfg.nBodies + 1);
  for (int k = 1; k <= g.nPanels; ++k) {
    Panel& p = g.panels(k);
    const double dx = p.corner(4).x() - p.corner(1).x();
    const double dy = p.corner(2).y() - p.corner(1).y();
    const Vec3& V = p.vTotal;
    const double v = VECNORM(V);
    const double across = std::fabs(dx * V.x()) + std::fabs(dy * V.y());
    p.CFL = across > 0.0 ? cfg.dt * v * v / across : 0.0;
  }
}

}  // namespace tarvik

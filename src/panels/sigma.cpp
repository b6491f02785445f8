// Onset velocities and source strengths: each panel's source cancels the
// normal component of its onset velocity (a closed body lets no flow through)
// and carries the boundary layer's transpiration velocity.
#include "panels/sigma.hpp"

#include "panels/surfaces.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

void set_onset(Body& b) {
  for (int j = 1; j <= b.nPanels; ++j) b.panels(j).vOnset = cfg.vInf;
}

}  // namespace

void RESETONSETVEL() {
  const int n = all_surfaces_count();
  for (int s = 1; s <= n; ++s) set_onset(sys.bodies(s));
  if (cfg.isFS == 2 || cfg.isFS == 3)
    for (int k = 1; k <= cfg.nBodies; ++k) set_onset(sys.dbBodies(k));
}

void COMPSIGMA(int b) {
  Body& body = sys.bodies(b);
  const bool antiImage = b >= state.firstImage && cfg.isAntiSym == 1;
  for (int j = 1; j <= body.nPanels; ++j) {
    Panel& p = body.panels(j);
    const double vn = VECDOT(p.vOnset, p.normal);
    if (antiImage) {
      p.sigmaPot = vn;
      p.sigma = p.sigmaPot - p.sigmaBL;
    } else {
      p.sigmaPot = -vn;
      p.sigma = p.sigmaPot + p.sigmaBL;
    }
  }

  if (b < 1 || b > cfg.nBodies || (cfg.isFS != 2 && cfg.isFS != 3)) return;
  Body& copy = sys.dbBodies(b);
  for (int j = 1; j <= copy.nPanels; ++j) {
    Panel& p = copy.panels(j);
    const double vn = VECDOT(p.vOnset, p.normal);
    if (cfg.isFS == 2) {
      p.sigmaPot = -vn;
      p.sigma = p.sigmaPot - p.sigmaBL;
    } else {
      p.sigmaPot = vn;
      p.sigma = p.sigmaPot + p.sigmaBL;
    }
  }
}

}  // namespace tarvik

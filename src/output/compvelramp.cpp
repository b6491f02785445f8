// Velocity ramp: the free stream of the current step from the reference
// stream and the ramp law, and the refresh of the onset velocities, source
// strengths and surface velocities that depend on it.
#include "output/compvelramp.hpp"

#include <cmath>

#include "panels/compsurfvel.hpp"
#include "panels/sigma.hpp"
#include "run/state.hpp"

namespace tarvik {

void COMPVELRAMP() {
  constexpr double kPi = 3.141592653589793;
  const double t = state.simTime, T = cfg.rampTime;
  if (cfg.rampType == 1) {
    for (int i = 1; i <= 3; ++i) cfg.vInf(i) = t * cfg.vRef(i) / T;
  } else if (cfg.rampType == 2) {
    const double f = (std::sin(kPi * t / T - kPi / 2) + 1.0) * 0.5;
    for (int i = 1; i <= 3; ++i) cfg.vInf(i) = f * cfg.vRef(i);
  }
  refresh_onset_flow();
}

void refresh_onset_flow() {
  RESETONSETVEL();
  for (int k = 1; k <= cfg.nBodies; ++k) COMPSIGMA(k);
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) COMPSIGMA(k);
  COMPSURFVEL();
  if (cfg.isFS == 2 || cfg.isFS == 3) COMPSURFVELDB();
}

}  // namespace tarvik

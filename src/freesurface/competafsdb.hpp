// Free-surface elevation that the image-body model implies on its output grid.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// For every panel of the grid: vTotal := v + vInf and etaFS := -(v . vInf)/g
// (linearised Bernoulli on the plane of symmetry), with v the velocity that
// every panel and wake panel induces at the panel centre (COMPINDVEL3). One
// parallel loop over the grid panels, each writing only its own panel.
void COMPETAFSDB(Body& grid);

}  // namespace tarvik

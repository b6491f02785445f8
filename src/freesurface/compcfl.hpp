// Courant number of the free-surface panels, a diagnostic of the time step.
#pragma once

namespace tarvik {

// CFL := dt |V|^2 / (|dx Vx| + |dy Vy|) for every free-surface panel, with V
// its total velocity (all three components in the numerator) and dx, dy its
// lengths along x and y (corner 4 - corner 1, corner 2 - corner 1). A panel
// without in-plane velocity carries nothing across its edges: CFL 0.
void COMPCFL();

}  // namespace tarvik

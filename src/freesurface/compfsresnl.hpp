// Residuals of the non-linear kinematic and dynamic free-surface conditions,
// with the terms in the elevation added to the conditions at the undisturbed
// level, after a solve of the doublet system.
#pragma once

#include <vector>

#include "run/records.hpp"

namespace tarvik {

// Recomputes the surface velocities, then on every free-surface panel
//   r_eta = eta1/dt - sigma - (B2 eta),
//   r_phi = -9.81 eta - |v'|^2/2 + mu1/dt - (B1 mu) - eta (w - w1)/dt
//           + eta W Lh/2 - a dw/dx - b dw/dy,
// B1 the operator 1/dt + Ux d/dx + Uy d/dy of the update (third-order upwind,
// clamped edges) from the current stream, B2 the same advected by the local
// surface velocity (u + eta dw/dx, v + eta dw/dy) with Lh/2 more on its
// diagonal, Lh the horizontal second differences of mu, (a, b) = eta (u, v)
// and the differences of w first-order upwind. reseta and resphi are the
// Euclidean norms over the grid; "residuals_FS.dat" in the working folder is
// rewritten with the centre and both residuals of every panel. Not-a-number
// residuals are returned as they are.
void COMPFSRESNL(double& resEta, double& resPhi);

namespace fs {

// Rewrites "residuals_FS.dat" in the working folder: the header record, then
// the centre and the kinematic and dynamic residual of every panel of the
// grid g in panel order, free format.
void write_residual_file(const Body& g, const std::vector<double>& rEta, const std::vector<double>& rPhi);

}  // namespace fs

}  // namespace tarvik

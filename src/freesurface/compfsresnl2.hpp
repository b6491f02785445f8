// Alternative residual checks of the non-linear free-surface conditions:
// kinematic and dynamic residuals of the current state on dense upwind
// operators rebuilt at every call, first order in time. Not used by the
// solver.
#pragma once

namespace tarvik {

// Second-order upwind free-stream operator on the local spacings for both
// conditions, with the terms in the elevation times the derivatives of the
// source and velocities (the residuals carry the sign of known terms minus
// the condition).
void COMPFSRESNL2(double& resEta, double& resPhi);

// Third-order upwind on the uniform spacing with clamped edges, advected by
// the total surface velocity (the kinematic one corrected by eta grad w, with
// the horizontal second differences of the potential on its diagonal);
// rewrites "residuals_FS.dat".
void COMPFSRESNL3(double& resEta, double& resPhi);

// First-order upwind on the local spacings advected by the total surface
// velocity, the kinematic condition in conservative form (eta div V).
void COMPFSRESNL4(double& resEta, double& resPhi);

// First-order upwind on the local spacings: the elevation advected by the
// total surface velocity, the potential by the free stream on its side.
void COMPFSRESNL5(double& resEta, double& resPhi);

}  // namespace tarvik

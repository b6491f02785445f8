// Residuals of the discrete Neumann-Kelvin free-surface conditions after a
// solve of the doublet system.
#pragma once

namespace tarvik {

// reseta := |fsKinMat eta + sigma - H(eta) - (nu^2/g) phi| and resphi :=
// |fsDynMat phi + g eta - H(phi)| over all free-surface panels, with the
// operators as UPDATEFSNK last built them, H the history terms of its time
// difference and nu its damping coefficient. Writes "norme 2 for eta" and
// "norme 2 for doublets" with the norms.
void COMPFSRESNK(double& reseta, double& resphi);

// The same residuals on an operator D = 1/dt + U d/dx + V d/dy built at each
// call, one time step back only, no damping, one operator for both
// conditions: NK2 second-order upwind on local spacings, NK3 third-order
// upwind on the uniform spacing with the stencil clamped at the edges, NK4
// first-order upwind on local spacings. Silent. Not used by the solver.
void COMPFSRESNK2(double& reseta, double& resphi);
void COMPFSRESNK3(double& reseta, double& resphi);
void COMPFSRESNK4(double& reseta, double& resphi);

}  // namespace tarvik

// Residual checks of the free-surface conditions linearised about the
// symmetric double-body flow (isFS 2): how far the elevation, potential and
// sources left by a solve are from satisfying the discrete conditions.
#pragma once

namespace tarvik {

// Euclidean norms over the free-surface panels of the kinematic residual
//   K eta + d etaDB + sigma - etaOld1/dt
// and the dynamic residual
//   A mu + 9.81 eta - |vDB|^2/2 - muOld1/dt,
// with the second-order operators of UPDATEFSSYM rebuilt from the current
// base flow (K = A + diag(d)); etaDB here carries the rate of the panels'
// double-body potential. Nothing is stored.
void COMPFSRESSYM(double& resEta, double& resPhi);

// The same with the first-order operators of UPDATEFSSYM2, with (2) and
// without (3) the base-flow elevation term d etaDB.
void COMPFSRESSYM2(double& resEta, double& resPhi);
void COMPFSRESSYM3(double& resEta, double& resPhi);

}  // namespace tarvik

// Residual checks of the free-surface conditions linearised about the
// antisymmetric double-body flow (isFS 3): how far the elevation, potential
// and sources left by a solve are from satisfying the discrete conditions.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// Euclidean norms over the free-surface panels of the kinematic residual
//   A eta + sigma - etaOld1/dt
// and the dynamic residual
//   A mu + ((w - wOld)/dt + 9.81) eta - |v|^2/2 - muOld1/dt - qx Dx - qy Dy,
// with the third-order operator of UPDATEFSANTI rebuilt from the current base
// flow. Nothing is stored.
void COMPFSRESANTI(double& resEta, double& resPhi);

// First-order checks on the local spacings (A1 below), which do not invert
// anything. 2: A1 advecting eta with U + eta w-slope and the dynamic residual
//   A1 mu + ((w - wOld)/dt - c + 9.81) eta - |v|^2/2 - w sigma - muOld1/dt.
void COMPFSRESANTI2(double& resEta, double& resPhi, const DArray& c);

// 3: the surface velocities refreshed first; A1 on both;
//   A1 mu + 9.81 eta - |v|^2/2 - muOld1/dt + w sigma.
void COMPFSRESANTI3(double& resEta, double& resPhi);

// 4: the surface velocities refreshed first; the potential advected by the
// free stream alone;
//   A1 mu + ((w - wOld)/dt + c + 9.81) eta - |v|^2/2 - muOld1/dt.
void COMPFSRESANTI4(double& resEta, double& resPhi, const DArray& c);

// 5: the surface velocities refreshed first; the kinematic operator less
// diag(d) and the vertical base flow in the kinematic residual; the potential
// advected by the free stream alone (stencil side by the full velocity);
//   A mu + 9.81 eta - |v|^2/2 - muOld1/dt.
void COMPFSRESANTI5(double& resEta, double& resPhi, const DArray& d);

// 6: the surface velocities refreshed first; second-order operators on the
// local spacings;  A mu + 9.81 eta - |v|^2/2 - muOld1/dt + w sigma.
void COMPFSRESANTI6(double& resEta, double& resPhi);

}  // namespace tarvik

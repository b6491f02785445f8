// Side outputs of the flow field: the velocity on a plane grid of probe
// points as a Tecplot point file, and per-body lists of panel centres with
// their pressure and area and with their surface velocity.
#pragma once

#include "run/vecmath.hpp"

namespace tarvik {

// Samples the flow velocity (PLANEVELOCITIES) at the na x nb points
// P0 + i (P1 - P0)/na + j (P2 - P0)/nb, i = 1..na, j = 1..nb (j fastest), and
// writes them with a full header into "plane_velocities.dat" in the working
// folder: replaced when mode is 1, appended to otherwise.
void WRITEPLANEVEL(const Vec3& P0, const Vec3& P1, const Vec3& P2,
                   int na,     // grid steps along P0 -> P1
                   int nb,     // grid steps along P0 -> P2
                   int mode);  // 1: start the file anew

// Writes "press_body_" + number + ".dat" (panel number, centre, pres, area)
// and "vel_full_body_" + number + ".dat" (centre and vTotal) for every body
// 1..nBodies, created anew in the working folder.
void WRITEPRESSVEL();

}  // namespace tarvik

// Transpiration velocities and viscous shear stresses of one body read back
// from the two boundary-layer solver runs.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Reads vtran_<i>_p1.dat, vtran_<i>_p2.dat, tec_body_<i>_p1.dat and
// tec_body_<i>_p2.dat of the solver folder. Sets blFailP1 / blFailP2 to 1 for
// a half in which some strip's first transpiration value is 1e10 or more (0
// otherwise); fills failed and empty points from their neighbours; moves
// Panel.sigmaBL of every panel of body i towards the new transpiration
// velocity by the factor blRelax (the three panels at the stagnation point get
// 0 at once); replaces tauViscX/Y/Z; copies them into VBL, D2, D3, D4. Values
// at the aligned points are carried to the panel centres by linear
// interpolation in arc length (blArcLen, blArcAligned of WRITEBLVEL). The
// panels of a side whose half is exhausted (bl_side_exhausted) keep their
// values. A file that is missing or unreadable, a transpiration file with
// fewer blocks than the points of its half, a table with fewer than
// nChord-1 blocks, a row that cannot be read and a used value that is not a
// finite number stop the run with a message naming the file.
void READBLRESULTS(int i);

// True when the stagnation shifts have moved the first computed point of half
// `part` (1 or 2) of body b to the last point of its side or beyond, so that
// the half computes no transpiration velocity at all.
bool bl_side_exhausted(const Body& b, int part, int shift);

}  // namespace tarvik

// Transpiration velocities and viscous shear stresses of one body read back
// from the two boundary-layer solver runs.
#pragma once

namespace tarvik {

// Reads vtran_<i>_p1.dat, vtran_<i>_p2.dat, tec_body_<i>_p1.dat and
// tec_body_<i>_p2.dat of the solver folder. Sets blFailP1 / blFailP2 to 1 for
// a half in which some strip's first transpiration value is 1e10 or more (0
// otherwise); fills failed and empty points from their neighbours; moves
// Panel.sigmaBL of every panel of body i towards the new transpiration
// velocity by the factor blRelax (the three panels at the stagnation point get
// 0 at once); replaces tauViscX/Y/Z; copies them into VBL, D2, D3, D4. Values
// at the aligned points are carried to the panel centres by linear
// interpolation in arc length (blArcLen, blArcAligned of WRITEBLVEL). A
// missing file reads as one without data.
void READBLRESULTS(int i);

}  // namespace tarvik

// Pressure coefficient, dynamic pressure and force of the double-body flow
// (isFS 2 and 3) on the bodies and their double-body copies.
#pragma once

namespace tarvik {

// For bodies 1..nBodies and the copies dbBodies(1..nBodies): Panel.CpDB =
// 1 - |vTotalDB|^2 / |vRef|^2 with the time term of the double-body doublet
// from step 2 on (minus the second-order backward difference
// (3 muDB - 4 muDBOld1 + muDBOld2)/dt over |vRef|^2, on the copies as on the
// bodies), Panel.presDynDB = CpDB |vRef|^2 rho / 2, and row it of
// Body.FDB = minus the sum of presDynDB area normal. No hydrostatic term, no
// moment. Needs vTotalDB of this step and FDB with at least it rows.
void COMPPRESSDB(int it);

}  // namespace tarvik

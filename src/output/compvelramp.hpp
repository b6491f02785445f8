// Velocity ramp at the start of a run: the free stream rises from rest to
// vRef over rampTime, linearly or along a half sine wave.
#pragma once

namespace tarvik {

// Sets vInf from vRef at time t = simTime (the time of the previous step) of
// a ramp of duration T: rampType 1 t vRef / T; 2 (sin(pi t / T - pi / 2) + 1)
// / 2 vRef, which starts and ends with zero slope; any other type keeps vInf.
// Then refreshes what depends on the stream: the onset velocities, the source
// strengths of the bodies and image bodies, the surface velocities and, with
// isFS 2 or 3, those of the double-body solution. The pressure coefficients
// stay referred to vRef.
void COMPVELRAMP();

}  // namespace tarvik

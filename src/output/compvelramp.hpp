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

// The refresh of COMPVELRAMP alone, for the current vInf: onset velocities,
// source strengths of the bodies (and image bodies), surface velocities (and
// those of the double-body solution with isFS 2 or 3). The main program calls
// it once when the ramp ends and vInf becomes vRef, so that the bodies do not
// keep the onset flow of the last ramp step.
void refresh_onset_flow();

}  // namespace tarvik

// Decisions and stages of the time step that are worth testing on their own.
#pragma once

namespace tarvik {

// Dynamic positioning is due at step it when it >= dpStart and it - dpStart is
// a multiple of dpFreq (only at dpStart when dpFreq < 1). A step that would
// read the forces of step 0 (it = 1) is never due.
bool dynpos_due(int it);

// A correction is needed when a force differs from its target by more than
// dpTol times the magnitude of the target.
bool dynpos_needs_correction(double Fy, double Fz, double Ty, double Tz);

// The boundary-layer coupling runs at step it when it is on, it is a multiple
// of blFreq and it > blStart.
bool bl_coupling_due(int it);

// Result files are written at a probe step (a multiple of probeInterval other
// than nSteps) and at the last step.
bool is_probe_step(int it);

// True when the free stream vInf is zero, as at the first step of a velocity
// ramp: nothing has moved yet, every doublet of the step is zero, and the
// Kutta rows (trailing edges without velocity) can be singular, so the step
// is not solved.
bool stream_at_rest();

// Step 5 of the time step: the velocity ramp while simTime < rampTime, and
// at the first step after it vInf := vRef with the onset velocities, source
// strengths and surface velocities of every surface brought to vRef. (The
// free-surface operators of isFS 1 and 4 follow the stream in their updates;
// the flow-file reader refuses a ramp with the folded model, isFS 5.)
void velocity_ramp();

}  // namespace tarvik

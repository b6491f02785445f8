// Dynamic positioning: the leeway and rake increments that bring the side and
// vertical forces of a body to their targets, from flat-plate lift-slope
// estimates of the force derivatives (optionally corrected by a secant update
// from the two previous corrections), and the rotation of the body and its
// wake by these increments about the positioning reference point.
#pragma once

#include "run/records.hpp"
#include "run/state.hpp"

namespace tarvik {

// Flat-plate estimate of the force derivatives of body b in the current
// stream: K = pi rho |vInf|^2 cos(beta) (beta the drift angle of vInf in the
// x-y plane) times the projected-area sums of the panels, each panel counting
// half its area projected on the y-z plane (both faces of a thin foil add up
// to its planform area).
DpDerivatives dp_flat_plate_derivatives(const Body& b);

// Secant scale factors of the derivative rows: fa, fb scale yl, yr and fc, fd
// scale zl, zr. They are 1 unless the correction applies (dpAccel 1, nDue > 2,
// two earlier turning calls in memory, a force off its target by more than
// dpSecantTol times the target); a row whose factors are not finite or are
// zero keeps 1 (an incomplete or degenerate history).
struct DpSecant {
  double fa = 1, fb = 1, fc = 1, fd = 1;
  bool rowY = false;  // fa, fb come from the secant update
  bool rowZ = false;  // fc, fd come from the secant update
};
DpSecant dp_secant_factors(const DpDerivatives& D,      // estimate of this call
                           const DpDerivatives& Dprev,  // estimate of the previous call
                           const DynPosMemory& m,       // increments and forces of the two previous calls
                           double Fy, double Fz,        // current forces, N
                           double Ty, double Tz,        // targets, N
                           int nDue);                   // due positioning steps so far, this one included

// One positioning correction of body k: returns the rake increment dphiy
// (about y) and the leeway increment dphiz (about z), in radians, prints both
// in degrees and turns every corner of the body's panels and wake panels,
// rake first, about dpRefPoint. Panel properties are left to the caller. When
// the 2 x 2 system of derivatives is singular the increments are 0, the body
// is not turned, a message says so and the secant memory is left as it was.
void COMPDYNPOS(int k,                 // body index in sys.bodies
                double Fy, double Fz,  // forces of the previous step, N
                double Ty, double Tz,  // targets dpTarget(1), dpTarget(2), N
                double& dphiy,         // out: rake increment, rad
                double& dphiz,         // out: leeway increment, rad
                int nDue);             // due positioning steps so far, this one included

// Older form without memory: the derivative rows are scaled by the caller's
// factors gy (Fy row) and gz (Fz row) instead of the secant update.
void COMPDYNPOS2(int k, double Fy, double Fz, double Ty, double Tz, double& dphiy, double& dphiz, double gy,
                 double gz);

}  // namespace tarvik

// Time update of the non-linear free-surface model: one equation, second
// order in time, for the potential on the free surface, with the convective
// operator frozen on the free stream and the non-linear terms lagged by one
// iteration.
#pragma once

#include <vector>

#include "run/bandmat.hpp"

namespace tarvik {

// Writes the new potential mu of every free-surface panel from
//   (K - B/dt)(D - B/dt) mu = 9.81 sigma - nu^2 mu' + F(-Q + (T1 o T2)/9.81 - T1 o L),
// D = 1/dt + Ux d/dx + Uy d/dy (the upwind-biased five-point difference of
// the linearised model's upwind order 3, the potential continued linearly
// beyond the upstream grid edge: fsDx), K the same with the value beyond the
// upstream edge taken as the edge cell's and 2 nu on its diagonal (beyond
// the downstream edge both take the edge cell's value), nu the damping of
// the absorbing layers (fs::damping, zero without them: fsKinMat), so that
// at small wave slope this is the linearised model (isFS 1) with
// first-order time differences and its damping layers; B the shift one step
// back, mu' the potential of the current iterate: Q the convective
// derivative of the squared perturbation speed, T1 that of the potential,
// T2 the second one of the vertical perturbation velocity, L the horizontal
// second differences of the potential (o entry by entry), all from the
// current iterate and left out on the outline of the grid, and F the
// five-point low-pass filter of fs::smooth5. At iteration 1 of step
// fsStartStep (or while fsDx is absent) it builds fsDx and fsKinMat from the
// stream of that moment, fsDynMat = fsKinMat fsDx and fsDynInv its band LU factors,
// and again whenever vInf differs from the stream they were built from
// (sys.fsOperStream: a velocity ramp). From the second iteration of a step
// on, the potential is under-relaxed towards the new iterate when the step
// is long for the grid. etaFS is left as it is.
// The grid needs at least two panels along x and along y.
void UPDATEFSNL(int it,      // time step
                int iterNL,  // non-linear iteration within the step, 1 first
                int nfs);    // free-surface panels (the grid's own count is used)

// x := A x - v/dt: first-order backward time derivative plus the frozen
// convection of a quantity whose current value is x and previous value v.
void APPLYFSOPER(int n, const BandMatrix& A, std::vector<double>& x, const std::vector<double>& v);

// x := A (A x) - (2/dt) A q + v/dt^2, with x, q, v the values now, one and two
// steps back: the square of the operator of APPLYFSOPER over the history.
void APPLYFSOPERSQ(int n, const BandMatrix& A, std::vector<double>& x, const std::vector<double>& q,
                   const std::vector<double>& v);

}  // namespace tarvik

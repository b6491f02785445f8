// Doublet strengths of one time step with lifting bodies by restarted GMRES
// on the extended system of the principal and Kutta unknowns, with Newton
// iterations on the non-linear Kutta terms.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// Solves the extended system
//   [ A  W ] [ x     ]   [ b     ]
//   [ K  0 ] [ gamma ] = [ k + J ]
// for the N principal unknowns x (body doublets, then free-surface sources)
// and the Nw Kutta unknowns gamma (the newest wake row of every lifting
// body), where J, the non-linear part of the trailing-edge pressure jump, is
// linearised about the current doublets (the Kutta rows of narrow strips
// taken by groups, KuttaGroups). Every iteration is one GMRES solve started
// from the current unknowns, searched along from the second iteration on;
// the results go into the panels (and the image bodies), the Kutta and
// principal residuals are printed and a row is appended to
// "residuals_Tarvik.dat". The iterations stop when the Kutta residual
// relative to the first one is at most nlTol, or after nlMaxIter (with a
// warning; StepProgress); a residual that is not a number stops the run
// ("NaN found in residuals"). A residual the iterations can no longer lower
// holds the strips that miss most by the linear condition for the rest of
// the run and solves the step again from its start, or stops the run where
// those strips hold it already. No matrix is inverted. rhs is left as used
// last.
void SOLVENONLIN(int N,                       // principal unknowns
                 int Nb,                      // body panels
                 int Nw,                      // Kutta unknowns
                 const DArray& wakeRowInflu,  // (N, Nw) W
                 const DArray& globKuttaMat,  // (Nw, N) K
                 DArray& rhs,                 // (N) b
                 const DArray& globKuttaRHS,  // (Nw) k
                 const DArray& globMat,       // (N, N) A
                 int it);                     // step number

}  // namespace tarvik

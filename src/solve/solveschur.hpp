// Doublet strengths of one time step with lifting bodies, by the stored LU
// factors of the global matrix and the Schur complement of the Kutta block,
// with Newton iterations on the non-linear Kutta terms.
#pragma once

#include "run/array.hpp"
#include "solve/factorlu.hpp"

namespace tarvik {

// Solves A x + W gamma = b, K x = k + J(x) for the N principal unknowns x
// (body doublets, then free-surface sources) and the Nw Kutta unknowns gamma
// (the newest wake row of every lifting body). Each iteration linearises J
// (the trailing-edge jump of COMPKUTTAJUMP for Kutta type 0, |grad mu|^2 of
// the two trailing-edge cells for type 1) about the current doublets and
// solves (S - J' Z) gamma = K y - k - J - J' (y - x) with S = K Z, Z = A^-1 W,
// y = A^-1 b (SchurNewton; the rows of narrow strips by groups), then x = y
// - Z gamma, searched along from the current point (NewtonLineSearch), the
// solves by the factors and the products with K on its sparse rows, stores
// both in the panels (and mirrors them onto the image bodies), prints the
// Kutta and principal
// residuals and appends a row to "residuals_Tarvik.dat". With a free surface
// each iteration starts with the model's update and the free-surface doublet
// term on the restored right-hand side, and ends with the model's potential
// update (isFS 5) and residual check, whose kinematic norm (relative to the
// first iteration) joins the convergence ratio and whose two norms join the
// residual row. Iterations stop when the ratio is at most nlTol, or after
// nlMaxIter (with a warning, StepProgress); a ratio above 100 ("Divergence
// found in residuals !") or a residual that is not a number ("NaN found in
// residuals") stops the run; one the iterations can no longer lower holds
// the strips that miss most by the linear condition for the rest of the run
// and solves the step again from its start, or stops the run where those
// strips hold it already.
// A first residual of zero makes the ratio 0. rhs is left as used last.
void SOLVESCHUR(int N,                       // principal unknowns
                int Nb,                      // body panels
                int Nw,                      // Kutta unknowns
                LUFactors& globMatLU,        // (N, N) A = P L U
                const DArray& wakeRowInflu,  // (N, Nw) W
                const DArray& globKuttaMat,  // (Nw, N) K
                DArray& rhs,                 // (N) b
                const DArray& globKuttaRHS,  // (Nw) k
                int it);                     // step number

}  // namespace tarvik

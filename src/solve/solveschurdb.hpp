// Doublet strengths of the double-body base flow of a time step (isFS 2 and
// 3), by the stored LU factors of the double-body matrix and the Schur
// complement of the Kutta block, with Newton iterations on the non-linear
// Kutta terms.
#pragma once

#include "run/array.hpp"
#include "solve/factorlu.hpp"

namespace tarvik {

// Solves D x + W gamma = b, K1 x = k + J(x) for the Nb body doublets x and the
// Nw doublets gamma of the newest wake rows, K1 being the first Nb columns of
// the principal Kutta rows and J the trailing-edge jump of COMPKUTTAJUMPDB
// (Kutta type 0) or |grad muDB|^2 of the two trailing-edge cells (type 1),
// linearised about the current doublets (SchurNewton, with S = K1 D^-1 W),
// then x = D^-1 (b - W gamma), searched along, stores both in muDB of
// the bodies and wakes and copies them onto the double-body copies (negated
// for isFS 3), and appends the Kutta residual norm to
// "residuals_Tarvik_DB.dat". Iterations stop when that norm is at most 1e-5
// times the first one, or after nlMaxIter, which the routine sets to 10; a
// ratio that is not a number ends them as well.
void SOLVESCHURDB(int Nb,                        // body panels
                  int Nw,                        // Kutta unknowns
                  LUFactors& dbMatLU,            // (Nb, Nb) D = P L U
                  const DArray& dbWakeRowInflu,  // (Nb, Nw) W
                  const DArray& globKuttaMat,    // (Nw, N) K, first Nb columns used
                  const DArray& dbRHS,           // (Nb) b
                  const DArray& dbKuttaRHS);     // (Nw) k

}  // namespace tarvik

// GMRES driver of a dense linear system: restart length, iteration limit and
// tolerance from the run configuration, unpreconditioned GMRES(m) with
// modified Gram-Schmidt started from the caller's x, the requests served by
// BLAS on the stored matrix, and the convergence history of every solve in
// the file of unit 20 ("fort.20" in the working folder, made anew by the
// first solve of a run).
#pragma once

#include "run/array.hpp"

namespace tarvik {

// Solves A x = b. x holds the starting guess on entry and the solution (or,
// without convergence, the last iterate) on return. Writes the start and end
// messages, and one warning line when the iteration limit was reached
// without convergence.
void SOLVEGMRES(int n,            // order of the system
                const DArray& A,  // (n, n), only read
                const DArray& b,  // (n) right-hand side, only read
                DArray& x);       // (n) starting guess in, solution out

// Older form: A is copied into an np x np work matrix for the products, the
// left preconditioner is the diagonal of reciprocals 1/A(i, i), and warnings
// go to the screen. np must equal n. Not called by the program.
void SOLVEGMRES2(int n, const DArray& A, const DArray& b, DArray& x, int np);

}  // namespace tarvik

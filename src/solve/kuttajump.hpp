// The part of the trailing-edge pressure jump that the Kutta rows of type 0
// leave out: the terms in the spanwise doublet gradient and the squares of the
// doublet gradients, evaluated on the current doublets of a lifting body.
#pragma once

namespace tarvik {

// jump(1..n) for the n = nSpan strips of bodies(iBody), from the panels' mu:
// jump(j) = (2 uL.w2L SL + |grad L|^2) - (2 uF.w2F SF + |grad F|^2), grad being
// the surface gradient at the trailing edge on each side and S its spanwise
// derivative from a parabola through three neighbouring strips. Added to the
// constant term of row j it makes the row the full pressure equality. A body
// of two strips takes a straight line across them, one strip no spanwise term.
void COMPKUTTAJUMP(int iBody,      // index of the lifting body in bodies
                   int n,          // number of strips (nSpan)
                   double* jump);  // out: n values

// The same on the double-body doublets muDB.
void COMPKUTTAJUMPDB(int iBody, int n, double* jump);

}  // namespace tarvik

// The part of the trailing-edge pressure jump that the Kutta rows of type 0
// leave out: the terms in the spanwise doublet gradient and the squares of the
// doublet gradients, evaluated on the current doublets of a lifting body.
#pragma once

namespace tarvik {

// jump(1..n) for the n = nSpan strips of bodies(iBody), from the panels' mu:
// jump(j) = theta_j ((2 uL.w2L SL + |grad L|^2) - (2 uF.w2F SF + |grad F|^2)),
// grad being the surface gradient at the trailing edge on each side and S its
// spanwise derivative from a parabola through three neighbouring strips.
// Added to the constant term of row j it makes the row the full pressure
// equality, linearised about the known velocity where theta_j < 1 (the
// strips next to a free side edge, kutta_edge_weights). A body of two strips
// takes a straight line across them, one strip no spanwise term.
void COMPKUTTAJUMP(int iBody,      // index of the lifting body in bodies
                   int n,          // number of strips (nSpan)
                   double* jump);  // out: n values

// The same on the double-body doublets muDB.
void COMPKUTTAJUMPDB(int iBody, int n, double* jump);

class KuttaRows;

// theta(1..n): the weight of the non-linear terms of the Kutta condition of
// each strip of bodies(iBody), 1 but where the trailing-edge gradients are
// not resolved, and the quadratic terms then take no root or a spurious one:
// - within one trailing-edge panel length dx of a free side edge (an end
//   strip whose side edge has no neighbour and is not on a plane of
//   symmetry: the open tip of a wing) the doublet gradients carry the flow
//   round that edge, singular at it, which panels narrower than dx do not
//   resolve: a factor (s / dx)^2, s the distance of the strip's centre from
//   the edge along the trailing edge;
// - a trailing edge within 60 degrees of its strip (the tip strips of an
//   elliptic planform) leaves the gradient across the strip all but
//   undetermined by the derivatives along the two (the dual basis grows as
//   1 / sine): a factor (sine / sin 60)^2 there;
// - the end strip of a planform that closes to a point (its side edge at the
//   trailing edge has no length: an elliptic tip) takes 0, the linear
//   condition;
// - so do the strips of a group that sheds one wake doublet
//   (kutta_strip_groups: strips narrower than their trailing-edge panels),
//   across which the quadratic terms are not resolved;
// - and the strips where the quadratic condition found no root earlier in
//   the run (state.kuttaLinear).
void kutta_edge_weights(int iBody, int n, double* theta);

// The jump of COMPKUTTAJUMP (of COMPKUTTAJUMPDB with doubleBody) and its
// derivatives with respect to the doublets of the body's panels: one row per
// strip appended to jac, in the columns col0 + panel - 1 (col0 the body's
// first principal unknown, 0-based), for the Newton iterations.
void kutta_jump_linearised(int iBody, int n, double* jump, KuttaRows& jac, int col0, bool doubleBody);

}  // namespace tarvik

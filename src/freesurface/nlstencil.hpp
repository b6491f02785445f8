// Row-wise difference stencils of the non-linear free-surface conditions on
// the structured free-surface grid (panel (i-1) ny + j for column i along x,
// row j along y): upwind operator rows whose advecting velocity varies from
// panel to panel, and the differences of grid functions that the non-linear
// terms take.
#pragma once

#include <vector>

#include "freesurface/fsstencil.hpp"
#include "run/array.hpp"
#include "run/records.hpp"

namespace tarvik::fs {

// Column i (1..nx) and row j (1..ny) of free-surface panel p.
struct GridPos {
  int i;
  int j;
};
GridPos grid_pos(const Body& g, int p);

// Adds to row p of M the third-order upwind derivative c d/dx (or d/dy) on the
// uniform spacing h: backward, c (11/6, -3, 3/2, -1/3)/h on the panel and its
// three neighbours towards lower indices; forward, the same weights with the
// opposite sign towards higher indices. A neighbour beyond the grid edge is
// the edge panel itself, so every row of weights sums to zero.
void add_third_row(BandMatrix& M, const Body& g, int p, Axis axis, double c, double h, bool backward);

// The frozen convective operator of the non-linear model: 1/dt on the diagonal
// plus Ux d/dx + Uy d/dy by add_third_row, the upwind side below for a
// component >= 0. M is overwritten.
void third_upwind_operator(BandMatrix& M, const Body& g, const Spacing& h, double Ux, double Uy, double dt);

// The same third-order difference applied to the grid function f (panel
// order, 0-based) at panel p.
double third_diff(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, bool backward);

// Adds to row p of M the first- (order 1) or second-order (order 2) upwind
// derivative with coefficient c on the local spacings of the panel centres,
// the side chosen by the test s (s > 0 towards lower indices), a value beyond
// the grid edge counting as zero: the upstream edge panel keeps c/h on its
// diagonal, h the spacing to its inner neighbour, and with order 2 the second
// panel from that edge takes the first-order difference.
void add_local_row(BandMatrix& M, const Body& g, int p, Axis axis, double c, double s, int order);

// f(p+1) + f(p-1) - 2 f(p) along the grid line, a neighbour beyond the edge
// replaced by the panel itself (not divided by a spacing).
double second_diff(const Body& g, const std::vector<double>& f, int p, Axis axis);

// Horizontal second differences (Sx f)/dx^2 + (Sy f)/dy^2.
double laplacian(const Body& g, const std::vector<double>& f, int p, const Spacing& h);

// Low-pass filter of a grid function (panel order, 0-based), in place: the
// five-point smoothing (-1, 4, 10, 4, -1)/16 along x, then along y. It keeps
// a constant and a linear function, removes the two-cell wave and leaves a
// ten-cell wave within 1 %. Beyond the edge the line is mirrored about the
// edge cell (f(0) = f(2), f(-1) = f(3)), so the two-cell wave is removed
// up to the edges.
void smooth5(const Body& g, std::vector<double>& f);

// Centred difference (f(p+1) - f(p-1))/(2h) inside, one-sided (f(p+1) -
// f(p))/h and (f(p) - f(p-1))/h on the first and last panel of the line.
double centred_onesided(const Body& g, const std::vector<double>& f, int p, Axis axis, double h);

// The same on the local spacings of the panel centres.
double centred_local(const Body& g, const std::vector<double>& f, int p, Axis axis);

// Centred (f(p+1) - f(p-1))/(2h), a value beyond the edge counting as zero.
double centred_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h);

// Second-order upwind difference on the uniform spacing, the side chosen by s
// (s > 0 towards lower indices), the terms of missing neighbours dropped.
double upwind2_zero(const Body& g, const std::vector<double>& f, int p, Axis axis, double h, double s);

// Local spacings of panel p along the axis to its lower and upper neighbours
// (0 where the neighbour does not exist).
struct LocalSpacing {
  double m;
  double p;
};
LocalSpacing local_spacing(const Body& g, int p, Axis axis);

// Ux dw/dx + Uy dw/dy on the local spacings for the free-stream advection of
// the vertical perturbation velocity: the x difference backward whatever the
// sign of Ux (w(p)/h on the first column), the y difference on the side of Uy
// (w(p)/h on the first row for Uy >= 0, -w(p)/h on the last for Uy < 0).
double free_stream_advection(const Body& g, const std::vector<double>& w, int p, double Ux, double Uy);

// The free-surface state read by the non-linear updates and residual checks,
// in panel order: elevation now and one step back, potential now, one and
// two steps back, source, perturbation velocity (ux, uy, uz), uz one and two
// steps back, the squared perturbation speed as the square of its norm (usq)
// and as the dot product of the velocity with itself, now and one step back
// (vv, vv1), and the total velocity (Vx, Vy, Vz).
struct SurfaceState {
  std::vector<double> eta, eta1, mu, mu1, mu2, sigma, ux, uy, uz, uz1, uz2, usq, vv, vv1, Vx, Vy, Vz;
};
SurfaceState gather_state(const Body& g);

}  // namespace tarvik::fs

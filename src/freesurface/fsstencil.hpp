// Shared pieces of the discrete free-surface conditions on the structured
// free-surface grid (panel i*ny + j + 1 for column i along x, row j along y):
// the grid spacings, the upwind difference stencils along the grid lines, the
// backward time differences and the damping coefficient of the absorbing
// layers at the edges of the grid.
#pragma once

#include <vector>

#include "run/array.hpp"
#include "run/records.hpp"

namespace tarvik::fs {

// The free-surface element bodies(nBodies + 1).
Body& grid();

// Uniform spacings of the grid from the panel centres: dx = x(centre ny+1) -
// x(centre 1), dy = y(centre 2) - y(centre 1). The case reader admits only
// grids of at least two panels along each axis.
struct Spacing {
  double dx = 0;
  double dy = 0;
};
Spacing uniform_spacing(const Body& g);

// Under-relaxation factor of the fixed-point iteration between the
// free-surface update and the doublet system, for first-order backward
// time differences. The system answers a surface potential of wavenumber k
// with sigma = -k mu; a mode whose crests lie along the stream is barely
// convected, so the update scales it by about dt^2 and it returns
// multiplied by -9.81 k dt^2, up to -G for the shortest such mode of the
// grid, G = 9.81 dt^2 pi / min(dx, dy) (about 2 for lambda/10 panels at
// U dt/dx = 1, whatever the stream, and so also while a ramp starts it).
// The plain iteration diverges once G > 1; the relaxed one, x := x + omega
// (x_new - x) with omega = 2/(2 + G), contracts every such mode by G/(2 + G)
// and has the same fixed point. 1 when G <= 1.
double iteration_relaxation(const Body& g, double dt);

// Elevation and potential of the iterate before an update.
struct Iterate {
  std::vector<double> eta, mu;
};
Iterate save_iterate(const Body& g);

// From the second iteration of a step on, moves etaFS and mu only the
// fraction iteration_relaxation(g, dtEff) of the way from the saved iterate
// to the values the update has just stored; dtEff is the inverse of the time
// coefficient on the operators' diagonal (dt for first-order differences).
void relax_iterate(Body& g, int iter, const Iterate& before, double dtEff);

// Backward-difference weights w0, w1, ... of the upwind first derivative of
// order 1..3 (values 0, 1, 2 ... cells upstream).
std::vector<double> upwind_weights(int order);

// What a stencil point beyond the edge of the grid stands for.
enum class Closure {
  Drop,   // the value beyond the edge is zero: the weight is dropped
  Clamp,  // the value beyond the edge is the edge cell's: the weight goes onto it
};

enum class Axis { X, Y };

// Adds to every row p of the nfs x nfs operator M the upwind derivative along
// one axis with the weights w on a uniform spacing h, times the advecting
// velocity vel: with a = vel/h, vel >= 0 adds w[m] a on the panel m cells
// towards lower indices, vel < 0 adds -w[m] a on the panel m cells towards
// higher indices.
void add_upwind_uniform(DArray& M, const Body& g, Axis axis, double vel, double h,
                        const std::vector<double>& w, Closure closure);

// Adds the upwind derivative of order 1 or 2 on the local spacings, taken
// from the centres of the panel and its upstream neighbour on the grid line
// (of the edge cell, its downstream neighbour). vel > 0 looks towards lower
// indices, otherwise towards higher ones. The upstream edge cell keeps only
// its first-order diagonal term (the value beyond counts as zero); with order
// 2 the second cell from the upstream edge takes the first-order difference.
void add_upwind_local(DArray& M, const Body& g, Axis axis, double vel, int order);

// Fixed advection schemes of the alternative updates and checks.
enum class Scheme {
  LocalSecond,   // second-order upwind on local spacings
  UniformThird,  // third-order upwind on the uniform spacing
  LocalFirst,    // first-order upwind on local spacings
};

// Adds vInf.x d/dx + vInf.y d/dy by the scheme; the closure serves the
// uniform scheme (the local ones drop the values beyond the edge).
void add_advection(DArray& M, const Body& g, Scheme s, Closure closure);

// Diagonal coefficient of the backward time difference of order 1..3.
double time_coef(int timeOrder, double dt);

// History part of the backward time difference of order 1..3 from the values
// one, two and three steps back, the part moved to the right-hand side.
double time_history(int timeOrder, double dt, double v1, double v2, double v3);

// Damping coefficient nu of every free-surface panel (index p - 1), zero
// outside the layers and everywhere when the layers are off: nu = 3 S (xi -
// s)^2 / L^3 with S the strength of the side, xi the panel centre across the
// layer, s the reference line of the side and L its distance to the outer
// edge. A panel in an x and a y layer takes the y side's value.
std::vector<double> damping(const Body& g, const Spacing& h);

// Free-surface panel values gathered into a vector in panel order.
std::vector<double> gather(const Body& g, double Panel::*field);

// y := A x for the n x n operator A (DGEMV, no transpose).
void apply(const DArray& A, const std::vector<double>& x, std::vector<double>& y);

// Euclidean norm of a vector.
double norm2(const std::vector<double>& v);

}  // namespace tarvik::fs

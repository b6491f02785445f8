// Shared pieces of the discrete free-surface conditions on the structured
// free-surface grid (panel i*ny + j + 1 for column i along x, row j along y):
// the grid spacings, the upwind difference stencils along the grid lines, the
// backward time differences and the damping coefficient of the absorbing
// layers at the edges of the grid.
#pragma once

#include <vector>

#include "run/array.hpp"
#include "run/bandmat.hpp"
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

// A difference stencil along a grid line: weight w[k] on the value first + k
// cells upstream; a negative count lies downstream.
struct Stencil {
  int first = 0;
  std::vector<double> w;
};

// Stencil of the Neumann-Kelvin update for "Upwind order" 1..3. Orders 1 and
// 2 are the one-sided backward differences of upwind_weights. The one-sided
// third-order difference amplifies every wave it advects (the real part of
// its symbol is -(k dx)^4 / 4 per dx for well-resolved waves), so that a
// steady wave train grows downstream like exp((k dx)^4 x / (2 dx)) and in time;
// order 3 is instead the upwind-biased five-point difference on the cells
// 1 downstream .. 3 upstream, (3, 10, -18, 6, -1) / 12, exact on quartics,
// whose symbol has a real part (k dx)^6 / 24 >= 0 for every wave (it never
// amplifies) and a phase error of 0.3 % in the wave length on lambda/12
// panels.
Stencil nk_stencil(int order);

// What a stencil point beyond the edge of the grid stands for.
enum class Closure {
  Drop,         // the value beyond the edge is zero: the weight is dropped
  Clamp,        // the value beyond the edge is the edge cell's: the weight goes onto it
  Extrapolate,  // the value d cells beyond is (1 + d) f(edge) - d f(next cell in)
};

enum class Axis { X, Y };

// What the kinematic and the dynamic operator of the Neumann-Kelvin update
// of "Upwind order" 1..3 take beyond the upstream edge of a grid line (beyond
// the downstream edge both take the edge cell's value). Orders 1 and 2 drop
// the kinematic points (the elevation there counts as zero) and, at order 2,
// fold the dynamic ones onto the edge cell (the potential there counts as the
// edge cell's). But the flow of a body has not died out at the upstream edge:
// its velocity and elevation are still those of its local field, and cutting
// them off there launches a free wave whose height follows the local field at
// the edge, not exp(-k0 h) (over a quasi-two-dimensional body two chords
// down, several times the body's own wave). Order 3 continues the local
// field across the edge instead: the elevation beyond is the edge cell's and
// the potential beyond is extrapolated linearly, so that its slope, the local
// velocity that sets the elevation, runs on.
struct NkClosures {
  Closure kinematic, dynamic;
};
NkClosures nk_upstream_closures(int order);

// The zero operator of the grid g with room for every stencil of the
// conditions and checks: they reach at most three cells along a grid line
// either way, so three columns (3 ny panels) on each side of the diagonal.
BandMatrix grid_operator(const Body& g);
// M := that zero operator in M's own storage, as the operators rebuilt at
// every step of a velocity ramp are.
void reset_grid_operator(BandMatrix& M, const Body& g);

// Adds to every row p of the nfs x nfs operator M the upwind derivative along
// one axis with the weights w on a uniform spacing h, times the advecting
// velocity vel: with a = vel/h, vel >= 0 adds w[m] a on the panel m cells
// towards lower indices, vel < 0 adds -w[m] a on the panel m cells towards
// higher indices.
void add_upwind_uniform(BandMatrix& M, const Body& g, Axis axis, double vel, double h,
                        const std::vector<double>& w, Closure closure);

// The same with a stencil that may reach downstream, and separate closures
// for the points beyond the upstream and beyond the downstream edge.
void add_upwind_stencil(BandMatrix& M, const Body& g, Axis axis, double vel, double h, const Stencil& s,
                        Closure upstream, Closure downstream);

// Which of the two Neumann-Kelvin conditions an operator discretises.
enum class NkCondition { Kinematic, Dynamic };

// Adds to M the convection by the stream (Ux, Uy) of the Neumann-Kelvin
// condition c with the stencil and upstream closures of "Upwind order" order
// (the value beyond the downstream edge is the edge cell's), x then y.
void add_nk_convection(BandMatrix& M, const Body& g, const Spacing& h, double Ux, double Uy, int order,
                       NkCondition c);

// Adds the upwind derivative of order 1 or 2 on the local spacings, taken
// from the centres of the panel and its upstream neighbour on the grid line
// (of the edge cell, its downstream neighbour). vel > 0 looks towards lower
// indices, otherwise towards higher ones. The upstream edge cell keeps only
// its first-order diagonal term (the value beyond counts as zero); with order
// 2 the second cell from the upstream edge takes the first-order difference.
void add_upwind_local(BandMatrix& M, const Body& g, Axis axis, double vel, int order);

// Fixed advection schemes of the alternative updates and checks.
enum class Scheme {
  LocalSecond,   // second-order upwind on local spacings
  UniformThird,  // third-order upwind on the uniform spacing
  LocalFirst,    // first-order upwind on local spacings
};

// Adds vInf.x d/dx + vInf.y d/dy by the scheme; the closure serves the
// uniform scheme (the local ones drop the values beyond the edge).
void add_advection(BandMatrix& M, const Body& g, Scheme s, Closure closure);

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

// y := A x for the operator A.
void apply(const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y);

// Euclidean norm of a vector.
double norm2(const std::vector<double>& v);

}  // namespace tarvik::fs

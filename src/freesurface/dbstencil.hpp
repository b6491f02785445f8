// Discrete pieces of the free-surface conditions linearised about the
// double-body flow (symmetric and antisymmetric models): the free-surface grid
// with its base flow, upwind advection by the free stream plus the
// double-body velocity of each panel, the divergence and the elevation of the
// base flow, and the band operators of the updates and checks.
#pragma once

#include <functional>
#include <vector>

#include "run/array.hpp"
#include "run/bandmat.hpp"
#include "run/records.hpp"

namespace tarvik::dbfs {

enum class Axis { X, Y };

// The free-surface element bodies(nBodies + 1), panel p = i ny + j + 1 for
// column i = 0 .. nx - 1 along x and row j = 0 .. ny - 1 along y.
struct Grid {
  Body* body = nullptr;
  int nx = 0, ny = 0, nfs = 0;

  Panel& panel(int p) const { return body->panels(p); }
  // Grid step of an axis: the index distance to the next panel along it.
  int step(Axis a) const { return a == Axis::X ? ny : 1; }
  // Position of panel p along an axis (column or row, from 0) and the count.
  int pos(int p, Axis a) const { return a == Axis::X ? (p - 1) / ny : (p - 1) % ny; }
  int count(Axis a) const { return a == Axis::X ? nx : ny; }
  // Centre coordinate of panel p along an axis.
  double c(int p, Axis a) const { return a == Axis::X ? panel(p).centre.x() : panel(p).centre.y(); }
  // Base-flow velocity component of panel p along an axis, and vertical.
  double v(int p, Axis a) const { return a == Axis::X ? panel(p).vPertDB.x() : panel(p).vPertDB.y(); }
  double w(int p) const { return panel(p).vPertDB.z(); }
};

// The free-surface grid. The stencils read a neighbouring column and row of
// every panel, so a grid of fewer than two columns or rows stops the run with
// a message naming the routine.
Grid grid(const char* routine);

// Advecting velocity of panel p along an axis: vInf plus the base flow.
double advecting(const Grid& g, int p, Axis a);

// One first-order upwind term of panel p along an axis. The side is towards
// lower indices when U > 0 (positive), else towards higher ones; q is the
// neighbour on that side, 0 on the inflow edge of the grid, and h the spacing
// to q, or on the inflow edge to the neighbour on the other side.
struct Upwind1 {
  int p = 0;
  int q = 0;
  double h = 0;
  bool positive = false;
  Axis axis = Axis::X;
};

// Coefficient a of one first-order term: the diagonal gets +a/h (positive)
// or -a/h, the neighbour the opposite.
using Coef1 = std::function<double(const Upwind1&)>;

// Adds to the operator the first-order upwind advection along x and y of
// every panel, the side by the sign of the advecting velocity, the weight by
// coef (the advecting velocity itself when coef is empty).
void add_first_order(BandMatrix& M, const Grid& g, const Coef1& coef = {});

// Difference of the vertical base flow w across one first-order term, the
// upwind value taken as zero beyond the grid: w(p) - w(q) on the positive
// side, w(q) - w(p) on the other.
double w_difference(const Grid& g, const Upwind1& t);

// Adds the second-order upwind advection (3, -4, 1)/(2h) on the spacing to
// the nearest upwind neighbour, first order on the second panel from the
// inflow edge and the diagonal alone on the edge itself.
void add_second_order(BandMatrix& M, const Grid& g);

// Adds the third-order upwind advection (11, -18, 9, -2)/(6h) on the uniform
// spacings hx, hy, with second, first order and the diagonal alone on the
// three panels next to the inflow edge.
void add_third_order(BandMatrix& M, const Grid& g, double hx, double hy);

// The zero operator of the grid (fs::grid_operator).
BandMatrix zero_operator(const Grid& g);

// 1/dt on the diagonal plus the upwind advection of order 1 or 2 on the local
// spacings (add_first_order, add_second_order).
BandMatrix implicit_operator(const Grid& g, int order);

// Uniform spacings from the first panels: the centre of panel ny + 1 minus
// that of panel 1 along x, of panel 2 minus panel 1 along y.
void uniform_spacing(const Grid& g, double& hx, double& hy);

// Every diagonal entry set to 1/dt (the implicit time step).
void set_time_diagonal(BandMatrix& M, const Grid& g, double dt);

// Divergence of the horizontal base flow, d vx/dx + d vy/dy, central inside
// and one-sided at the first and last columns and rows.
std::vector<double> divergence(const Grid& g);

// Elevation of the base flow, -(vInf . v + |v|^2 / 2) / 9.81, with the rate
// of the panel's double-body potential (muDB - muDBOld1)/dt when asked.
std::vector<double> base_elevation(const Grid& g, bool withPotentialRate);

// Vertical base-flow slope for the antisymmetric dynamic condition: the
// third-order upwind difference of w along an axis on the uniform spacing h,
// towards lower indices when positive; terms beyond the grid are left out.
double w_slope_third(const Grid& g, int p, Axis a, bool positive, double h);

// Advection of the vertical base flow in the antisymmetric dynamic condition
// of panel p: qx Dx + qy Dy with q = -etaFS U and D the third-order slopes of
// w (w_slope_third) on the side of q.
double w_advection_third(const Grid& g, int p, double hx, double hy);

// |vPertDB|^2 / 2 of a panel, and the rate (w - wOld)/dt of its vertical part.
double kinetic(const Panel& q);
double w_rate(const Panel& q);

// Free-surface values gathered in panel order and stored back.
std::vector<double> gather(const Grid& g, double Panel::*field);
void scatter(const Grid& g, double Panel::*field, const std::vector<double>& v);

// y := M x for the nfs x nfs operator M.
std::vector<double> apply(const BandMatrix& M, const std::vector<double>& x);

// y := M^-1 x through the LU factors F of M.
std::vector<double> solve(const BandLU& F, std::vector<double> x);

// dynInv := the factors of D, then kinInv := those of K (INVERTBAND).
void invert_operators(const Grid& g, const BandMatrix& D, const BandMatrix& K, BandLU& dynInv, BandLU& kinInv);

// Euclidean norm.
double norm2(const std::vector<double>& v);

}  // namespace tarvik::dbfs

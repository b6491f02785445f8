// Steps shared by the two non-linear resolutions of a time step, the
// Schur-complement one (SOLVESCHUR) and the GMRES one (SOLVENONLIN): the
// non-linear Kutta terms, the storage of the unknowns in the panels and the
// image bodies, the residual norms and their printing, the convergence
// ratio, the rows of "residuals_Tarvik.dat" and the not-a-number stop.
#pragma once

#include <vector>

namespace tarvik::nonlin {

// y(m) = A(m, n) x(n), A column-major with leading dimension m; y = 0 when n < 1.
void gemv(int m, int n, const double* a, const double* x, double* y);

double norm2(const std::vector<double>& v);

// Residual relative to its first-iteration reference. A zero reference (the
// first iterate already satisfies the condition) gives 0 rather than 0/0 or
// r/0, which would end the iterations on a not-a-number comparison or read as
// a divergence.
double relative(double r, double ref);

// J(x), the non-linear part of the Kutta constant terms, from the doublets in
// the panels, in the order of the Kutta unknowns: the trailing-edge jump of
// COMPKUTTAJUMP (Kutta type 0) or |grad mu|^2 of the last minus the first
// trailing-edge cell of each strip (type 1).
void kutta_nonlinear(std::vector<double>& J);

// gamma into the newest wake row of each lifting body; x into the body
// doublets (x(1..Nb)) and the free-surface sources (x(Nb+1..)).
void store_solution(int Nb, const std::vector<double>& gamma, const std::vector<double>& x);

// Image bodies take the doublets of their bodies, negated for the
// antisymmetric image problem, on their panels and their newest wake row.
void mirror_images();

// "L2 norm of residual for Kutta" and "... for principal system" lines.
void print_residuals(double resKutta, double resPrincipal);

// The ratio that ends the iterations: the Kutta residual relative to the
// first one, or the kinematic free-surface residual relative to its first
// one when the model checks it and that ratio is not smaller.
double convergence_ratio(double resKutta, double K1, bool fsChecked, double reseta, double E1);

// Row of "residuals_Tarvik.dat": the running iteration number and the Kutta
// residual norm, with the free-surface residual norms when the model checks them.
void append_residual_row(double resKutta, bool fsChecked, double reseta, double resphi);

// Stops the run ("NaN found in residuals", screen only) when a residual of
// the iteration is not a number; called after the row is written.
void stop_on_nan(double resKutta, bool fsChecked, double reseta, double resphi);

// " ", "Time = <seconds> seconds.", " ".
void print_elapsed(double seconds);

}  // namespace tarvik::nonlin

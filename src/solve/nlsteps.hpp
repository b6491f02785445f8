// Steps shared by the two non-linear resolutions of a time step, the
// Schur-complement one (SOLVESCHUR) and the GMRES one (SOLVENONLIN): the
// non-linear Kutta terms, the storage of the unknowns in the panels and the
// image bodies, the residuals of an iteration with their printing, the
// convergence ratio, the rows of "residuals_Tarvik.dat", the not-a-number
// stop and the elapsed time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvik::nonlin {

// y(m) = A(m, n) x(n), A column-major with leading dimension m; y = 0 when n < 1.
void gemv(int m, int n, const double* a, const double* x, double* y);

// Euclidean norm of n values.
double norm2(const double* v, std::int64_t n);
inline double norm2(const std::vector<double>& v) {
  return norm2(v.data(), static_cast<std::int64_t>(v.size()));
}

// Start value of the convergence ratio of the fixed-point iterations (1e30 in
// single precision, as the resolutions have always started from).
constexpr double kRatioStart = 1.0000000150474662e30;

// Opens non-linear iteration i + 1 of the step: counts it in nlIter and in i,
// and prints " " and "  iteration" with i in two columns.
void begin_iteration(int& i);

// J(x), the non-linear part of the Kutta constant terms, from the doublets in
// the panels, in the order of the Kutta unknowns: the trailing-edge jump of
// COMPKUTTAJUMP (Kutta type 0) or |grad mu|^2 of the last minus the first
// trailing-edge cell of each strip (type 1); with doubleBody, the same from
// the doublets of the double-body problem (muDB).
void kutta_nonlinear(double* J, bool doubleBody = false);
inline void kutta_nonlinear(std::vector<double>& J) { kutta_nonlinear(J.data()); }

// gamma into the newest wake row of each lifting body; x into the body
// doublets (x(1..Nb)) and the free-surface sources (x(Nb+1..)).
void store_solution(int Nb, const std::vector<double>& gamma, const std::vector<double>& x);

// Image bodies take the doublets of their bodies, negated for the
// antisymmetric image problem, on their panels and their newest wake row.
void mirror_images();

// The residuals of one iteration, evaluated with the doublets just stored in
// the panels, with their work vectors (sized once per call of a resolution).
struct IterationResiduals {
  IterationResiduals(int N, int Nw);
  std::vector<double> J, Kx, Rk, rp;
  double resKutta = 0;     // |k + J - K x|
  bool fsChecked = false;  // the free-surface model checks its conditions
  double reseta = 0;       // kinematic free-surface residual
  double resphi = 0;       // dynamic free-surface residual
  double K1 = 0, E1 = 0;   // references of the first iteration

  // The Kutta residual k + J - K x (J recomputed from the panels) and the
  // principal residual b - A x - Wg, formed by principal (from the stored
  // matrix, or from the residuals of the solves that gave x), both printed
  // ("L2 norm of residual for Kutta", "... for principal system"), then the
  // free-surface check.
  using Principal = std::function<void(double* rp)>;
  void evaluate(const double* K, const double* k, const Principal& principal, const std::vector<double>& x);

  // The ratio that ends the iterations: the Kutta residual relative to that
  // of iteration 1, or the kinematic free-surface residual relative to its
  // own when the model checks it and that ratio is not smaller. Iteration 1
  // takes the references.
  double convergence_ratio(int iteration);

  // The row of "residuals_Tarvik.dat": the running iteration number and the
  // Kutta residual, with the free-surface residuals when they are checked;
  // then the stop ("NaN found in residuals", screen only) when one of them is
  // not a number.
  void append_row_or_stop();

  // Divergence from step to step, after the iterations of a step. A step that
  // ends at its iteration limit short of the tolerance cannot see a growing
  // residual in its own ratio (with "NL max. iter" 1 that ratio is always 1):
  // its last Kutta residual per unit squared onset speed is compared with
  // that of the run's first iteration (state.kuttaResRef, taken here at the
  // first call), and more than 100 times it stops the run as the ratio test
  // of SOLVESCHUR does ("Divergence found in residuals !", screen only).
  // Residuals below 1e-6 of the squared onset speed per strip never count.
  void check_step_divergence(double rho) const;

 private:
  int N_, Nw_;
};

// " ", "Time = <seconds> seconds.", " ".
void print_elapsed(double seconds);

}  // namespace tarvik::nonlin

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

#include "run/records.hpp"
#include "solve/kuttagroups.hpp"
#include "solve/kuttarows.hpp"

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

// J(x) as kutta_nonlinear gives it, with its derivatives with respect to the
// body doublets: row q of jac for Kutta unknown q, columns 0-based in the
// order of the principal unknowns (the same as those of globKuttaMat).
void kutta_linearised(double* J, KuttaRows& jac, bool doubleBody = false);

// The unknowns as the panels hold them: x the body doublets (the field m:
// mu, or muDB for the double-body flow) and, where x is longer than Nb, the
// free-surface sources (x(Nb+1..)); gamma the newest wake row of each
// lifting body.
void gather_solution(int Nb, std::vector<double>& gamma, std::vector<double>& x,
                     double Panel::*m = &Panel::mu);

// gamma into the newest wake row of each lifting body; x into the body
// doublets (x(1..Nb), the field m) and, where x is longer than Nb, the
// free-surface sources (x(Nb+1..)).
void store_solution(int Nb, const std::vector<double>& gamma, const std::vector<double>& x,
                    double Panel::*m = &Panel::mu);

// Image bodies take the doublets of their bodies, negated for the
// antisymmetric image problem, on their panels and their newest wake row.
void mirror_images();

// The residuals of one iteration, evaluated with the doublets just stored in
// the panels, with their work vectors (sized once per call of a resolution).
struct IterationResiduals {
  IterationResiduals(int N, int Nw, const KuttaGroups& groups);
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
  void evaluate(const double* K, const double* k, const Principal& principal, const std::vector<double>& x,
                const std::vector<double>& gamma);

  // The ratio that ends the iterations: the Kutta residual relative to that
  // of iteration 1, or the kinematic free-surface residual relative to its
  // own when the model checks it and that ratio is not smaller. Iteration 1
  // takes the references. A Kutta residual that rounding alone leaves (1e-13
  // of the squared onset speed per strip) counts as converged.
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
  const KuttaGroups& groups_;
};

// Newton's iterations on the Kutta condition. The condition of strip q reads
// G(x) = K x - k - J(x) = 0 on the principal unknowns x, J being the
// non-linear trailing-edge terms; the iterations of the resolutions linearise
// J about the current doublets x0, J(x) ~ J(x0) + J'(x0) (x - x0), so that each
// solve imposes (K - J') x = k + J(x0) - J' x0 (with J' = 0, the lagged terms
// of a fixed-point iteration). Once the principal unknowns are eliminated,
// x = y - Z gamma with y = A^-1 b and Z = A^-1 W, the Kutta unknowns solve
//   (S - J' Z) gamma = K y - k - J(x0) - J' (y - x0),   S = K Z.
class SchurNewton {
 public:
  SchurNewton(int N, int Nw);

  // gamma from the system above, its rows those of the strip groups (the
  // mean condition of each group, the ties of the doublets within it); S is
  // the Schur complement, Z (N, Nw) column-major. Where the system is
  // singular (a double root of the condition) the step falls back on S, the
  // fixed-point step.
  void solve(const DArray& S, const double* Z, const KuttaRows& jac, const KuttaGroups& groups,
             const double* Tb, const double* k, const double* J, const double* y, const double* x0,
             double* gamma);

 private:
  int N_, Nw_;
  DArray M_;
  std::vector<int> ipiv_;
  std::vector<double> d_, r_;
};

// Backtracking line search along a Newton step, from the iterate (x0, g0)
// whose Kutta residual norm is phi0 towards the full step (x, g) (principal
// and Kutta unknowns). The principal rows are linear, so every point between
// the two satisfies them as both ends do. Tries the fractions 1, 1/2, ...,
// 1/64 of the step and keeps the first that lowers the residual by at least
// 1e-4 of the fraction (Armijo), or else the one of the smallest residual;
// returns whether the residual fell. On return (x, g) is the accepted point,
// stored in the panels by store (which also recomputes nothing else).
class NewtonLineSearch {
 public:
  using Store = std::function<void(const std::vector<double>& g, const std::vector<double>& x)>;
  NewtonLineSearch(int N, int Nw, bool doubleBody, const KuttaGroups& groups);
  bool search(const KuttaRows& K, const double* k, double phi0, const std::vector<double>& x0,
              const std::vector<double>& g0, std::vector<double>& x, std::vector<double>& g,
              const Store& store);

  // Kutta residual norm |P (k + J(x) - K x)| of the doublets in the panels,
  // P the mean over each strip group.
  double residual(const KuttaRows& K, const double* k, const std::vector<double>& x,
                  const std::vector<double>& gamma);

 private:
  bool doubleBody_;
  const KuttaGroups& groups_;
  std::vector<double> x1_, g1_, J_, Kx_;
};

// The Kutta residuals of the iterations of one step, for what the log says at
// its end. A step whose ratio stayed above "NL conv order" at "NL max. iter"
// gets a warning with the step, its residual and ratio, and counts in
// state.nlShortSteps. When the last iterations no longer lowered the
// residual (a line search that found no lower point, or less than a halving
// over the last iteration) and some strip still misses equal pressures by
// more than 1e-2 of the squared onset speed, the quadratic condition has no
// root there: the strips that miss most and still keep it are held by the
// linear condition for the rest of the run (state.kuttaLinear, said in the
// log) and report returns true, for the step to be solved again from its
// start; when every such strip is linear already, the run stops naming them.
class StepProgress {
 public:
  void searched(bool lowered) { stalled_ = !lowered; }
  void record(double resKutta) {
    prev_ = last_;
    last_ = resKutta;
    ++count_;
  }
  [[nodiscard]] bool report(int it, double rho, const IterationResiduals& res) const;

 private:
  int count_ = 0;
  double prev_ = 0, last_ = 0;
  bool stalled_ = false;
};

// The end of the iterations of step it: the step-to-step divergence test
// and the report (StepProgress::report). When the step is to be solved
// again, the doublets of its start (gammaStart, xStart) are put back into
// gamma, x and the panels, and the divergence reference is left as it was
// before the step.
bool end_of_step(int it, double rho, IterationResiduals& res, const StepProgress& progress, int Nb,
                 const std::vector<double>& gammaStart, const std::vector<double>& xStart,
                 std::vector<double>& gamma, std::vector<double>& x);

// " ", "Time = <seconds> seconds.", " ".
void print_elapsed(double seconds);

}  // namespace tarvik::nonlin

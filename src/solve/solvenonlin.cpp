// Non-linear resolution of a time step by GMRES: the principal system and
// the Kutta rows are assembled into one extended matrix, solved by restarted
// GMRES at every Newton iteration on the non-linear trailing-edge terms,
// each solve started from the previous solution. Nothing is inverted.
#include "solve/solvenonlin.hpp"

#include <cmath>
#include <vector>

#include "freesurface/fsiteration.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/nlsteps.hpp"
#include "solve/solvegmres.hpp"

namespace tarvik {

using namespace nonlin;

namespace {

// E = [A W; P K T] of order N + Nw, column-major: the rows of the Kutta
// unknowns those of the strip groups, P K the mean of the rows of each group
// (Kg, kept for the restores below) and T the ties of the other doublets of a
// group to that of its first strip.
void assemble_extended(int N, int Nw, const DArray& A, const DArray& W, const DArray& K,
                       const KuttaGroups& groups, DArray& Kg, DArray& E) {
  const int n = N + Nw;
  E.allocate_for_overwrite(n, n);
  Kg = K;
  std::vector<double> col(Nw);
  for (int j = 1; j <= N; ++j) {
    groups.average(K.col(j), Kg.col(j));
    for (int i = 1; i <= N; ++i) E(i, j) = A(i, j);
    for (int q = 1; q <= Nw; ++q) E(N + q, j) = Kg(q, j);
  }
  for (int q = 1; q <= Nw; ++q) {
    for (int i = 1; i <= N; ++i) E(i, N + q) = W(i, q);
    for (int p = 1; p <= Nw; ++p) E(N + p, N + q) = 0.0;
  }
  // The tie rows s (gamma_j - gamma_1) = 0.
  for (int q = 0; q < Nw; ++q)
    if (groups.first(q) != q) {
      E(N + q + 1, N + q + 1) = groups.tie_scale(q);
      E(N + q + 1, N + groups.first(q) + 1) = -groups.tie_scale(q);
    }
}

// The rows of the Kutta unknowns in E linearised about the current doublets,
// P (K - J'): the few entries of P J' taken off (restore false), or the rows
// of P K put back where they were changed (restore true).
void linearise_kutta_rows(int N, const KuttaRows& jac, const KuttaGroups& groups, const DArray& Kg, DArray& E,
                          bool restore) {
  jac.for_each([&](int q, int c, double v) {
    const int g = groups.first(q);
    if (restore)
      E(N + g + 1, c + 1) = Kg(g + 1, c + 1);
    else
      E(N + g + 1, c + 1) -= groups.weight(q) * v;
  });
}

// Norm of what one solve left in the Kutta rows of E (the linearised
// conditions of the strip groups and the ties), |f_K - E_K u|: the part of the
// next Kutta residual owed to the solve's tolerance rather than to the
// linearisation.
double kutta_solve_residual(int N, int Nw, const DArray& E, const DArray& f, const DArray& u) {
  const int n = N + Nw;
  double s = 0.0;
  for (int q = 1; q <= Nw; ++q) {
    double r = f(N + q);
    for (int c = 1; c <= n; ++c) r -= E(N + q, c) * u(c);
    s += r * r;
  }
  return std::sqrt(s);
}

// The Kutta residual of a Newton iterate is the solve's own residual in the
// Kutta rows plus what the linearisation missed. From the second iteration
// on, a residual within this factor of the solve's, when the solve met
// "GMRES: tolerance", is all the solves can tell apart: the doublets are
// converged to the accuracy asked of GMRES, and the step ends as converged.
constexpr double kSolveFloor = 2.0;

}  // namespace

void SOLVENONLIN(int N, int Nb, int Nw, const DArray& wakeRowInflu, const DArray& globKuttaMat, DArray& rhs,
                 const DArray& globKuttaRHS, const DArray& globMat, int it) {
  // 1-3. The extended matrix, assembled once for the step, and the unknowns
  // from the panels, which start the first solve.
  const double t0 = wall_seconds();
  const int n = N + Nw;
  DArray E, Kg, u(n), f(n);
  KuttaGroups groups;
  groups.build();
  assemble_extended(N, Nw, globMat, wakeRowInflu, globKuttaMat, groups, Kg, E);
  // The right-hand side of the step, restored at each iteration before the
  // free-surface term of that iteration is subtracted; the free-surface
  // doublet columns gathered at the first iteration.
  const DArray rhs0 = rhs;
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");

  // Newton iterations: each solve imposes the Kutta condition linearised
  // about the doublets in the panels, (K - J') x = k + J - J' x0, and from the
  // second on (with the same right-hand side) the step is searched along.
  const KuttaRows K(globKuttaMat, N);
  KuttaRows jac;
  NewtonLineSearch search(N, Nw, false, groups);
  const auto store = [&](const std::vector<double>& g, const std::vector<double>& xs) {
    store_solution(Nb, g, xs);
  };
  std::vector<double> J(Nw), x(N), gamma(Nw), x0(N), gamma0(Nw), Wg(N), Jx(Nw);
  gather_solution(Nb, gamma, x);
  IterationResiduals res(N, Nw, groups);
  // The step's start, for a step solved again (StepProgress::report).
  const std::vector<double> gammaStart = gamma, xStart = x;
  for (bool again = true; again;) {
    StepProgress progress;
    int i = 0;
    double rho = kRatioStart;
    // A ratio that is not a number ends the loop as if converged.
    while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
      begin_iteration(i);

      // Free-surface update and the right-hand side of this iteration; the
      // linearised Kutta rows and their constant terms; one GMRES solve,
      // started from the current unknowns.
      const bool rebuilt = fs_update_before_solve(it, i, N, Nb, rhs0, rhs);
      kutta_linearised(J.data(), jac);
      jac.multiply(x.data(), Jx.data());
      for (int q = 0; q < Nw; ++q) Jx[q] = globKuttaRHS(q + 1) + J[q] - Jx[q];
      groups.average(Jx.data(), Jx.data());
      for (int r = 1; r <= N; ++r) f(r) = rhs(r);
      for (int q = 1; q <= Nw; ++q) f(N + q) = Jx[q - 1];
      for (int r = 1; r <= N; ++r) u(r) = x[r - 1];
      for (int q = 1; q <= Nw; ++q) u(N + q) = gamma[q - 1];
      linearise_kutta_rows(N, jac, groups, Kg, E, false);
      SOLVEGMRES(n, E, f, u);
      // What the solve left in the Kutta rows, a floor of the Kutta residual
      // when the solve met its tolerance (none when it did not).
      double solveKutta = kutta_solve_residual(N, Nw, E, f, u);
      if (!(solveKutta <= cfg.gmresTol * norm2(f.data(), n))) solveKutta = 0.0;
      linearise_kutta_rows(N, jac, groups, Kg, E, true);

      // Into the panels, the free-surface potential (isFS 5) and the image bodies.
      x0 = x;
      gamma0 = gamma;
      for (int r = 1; r <= N; ++r) x[r - 1] = u(r);
      for (int q = 1; q <= Nw; ++q) gamma[q - 1] = u(N + q);
      if (i > 1 && !rebuilt)
        progress.searched(search.search(K, globKuttaRHS.data(), res.resKutta, x0, gamma0, x, gamma, store));
      else
        store_solution(Nb, gamma, x);
      fs_update_after_solve();
      mirror_images();

      // Residuals with the new doublets: the Kutta rows, and how far the solve
      // left the principal rows unsatisfied. No divergence test here.
      gemv(N, Nw, wakeRowInflu.data(), gamma.data(), Wg.data());
      res.evaluate(
          globKuttaMat.data(), globKuttaRHS.data(),
          [&](double* rp) {
            gemv(N, N, globMat.data(), x.data(), rp);
            for (int r = 0; r < N; ++r) rp[r] = rhs(r + 1) - rp[r] - Wg[r];
          },
          x, gamma);
      rho = res.convergence_ratio(i);
      if (i > 1 && rho > cfg.nlTol && res.resKutta <= kSolveFloor * solveKutta) rho = cfg.nlTol;
      res.append_row_or_stop();
      progress.record(res.resKutta);
      if (i >= cfg.nlMaxIter) break;
    }
    again = i > 0 && end_of_step(it, rho, res, progress, Nb, gammaStart, xStart, gamma, x);
  }

  print_elapsed(wall_seconds() - t0);
}

}  // namespace tarvik

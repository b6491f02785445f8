// Schur-complement resolution of the doublet system of a time step: the
// principal unknowns are eliminated with the LU factors of the global matrix
// made at set-up, the Kutta unknowns solved from the small Schur complement,
// and the non-linear trailing-edge terms iterated to a fixed point.
#include "solve/solveschur.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "freesurface/fsiteration.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"
#include "solve/kuttarows.hpp"
#include "solve/nlsteps.hpp"

namespace tarvik {

using namespace nonlin;

void SOLVESCHUR(int N, int Nb, int Nw, LUFactors& globMatLU, const DArray& wakeRowInflu,
                const DArray& globKuttaMat, DArray& rhs, const DArray& globKuttaRHS, int it) {
  // 1. Schur complement S = K A^-1 W of the Kutta block and its inverse: the
  // Nw columns Z = A^-1 W by the factors, then the sparse Kutta rows on them.
  WRITEMSG("Compute Schur complement of the system");
  // Z is solved again only when W differs from the previous step's.
  const KuttaRows K(globKuttaMat, N);
  assert(wakeRowInflu.rows() == N && wakeRowInflu.cols() == Nw);
  const DArray& Z = solve_lu_columns(globMatLU, wakeRowInflu);
  DArray S(Nw, Nw), Sinv(Nw, Nw);
  K.multiply_columns(Z.data(), N, Nw, S.data());
  // Without a lifting body there is no Kutta block to invert.
  if (Nw >= 1) INVERTLU(Nw, S, Sinv);

  // y = A^-1 b, so that K A^-1 b = K y and A^-1 (b - W gamma) = y - Z gamma;
  // y is solved again only when an iteration changes b. The principal
  // residual of x follows from the residuals of the two solves,
  // b - A x - W gamma = (b - A y) - (W - A Z) gamma, with no pass over A.
  std::vector<double> Tb(Nw), gamma(Nw), J(Nw);
  std::vector<double> y(N), x(N), ry(N);
  const DArray& RZ = Nw >= 1 ? solved_residual(globMatLU) : Z;
  const auto solve_rhs = [&] {
    std::copy(rhs.data(), rhs.data() + N, y.begin());
    solve_lu(globMatLU, y.data(), 1, 0, ry.data());
    K.multiply(y.data(), Tb.data());
  };
  const auto principal = [&](double* rp) {
    gemv(N, Nw, RZ.data(), gamma.data(), rp);
    for (int r = 0; r < N; ++r) rp[r] = ry[r] - rp[r];
  };
  KuttaGroups groups;
  groups.build();
  IterationResiduals res(N, Nw, groups);
  solve_rhs();
  // The right-hand side of the step, restored at each iteration before the
  // free-surface term of that iteration is subtracted; the free-surface
  // doublet columns gathered at the first iteration.
  const DArray rhs0 = rhs;

  WRITEMSG(" ");
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");
  const double t0 = wall_seconds();

  // 2. Newton iterations on the non-linear Kutta terms. The iterate is set by
  // the Kutta unknowns alone, x = y - Z gamma: whenever y is new (the first
  // iteration, and each iteration under a free surface) the current gamma (at
  // the first iteration the newest wake row as shed, the previous step's)
  // is carried onto it, and the condition, linearised about that point, is
  // searched along from there.
  SchurNewton newton(N, Nw);
  NewtonLineSearch search(N, Nw, false, groups);
  KuttaRows jac;
  std::vector<double> x0(N), gamma0(Nw);
  const auto store = [&](const std::vector<double>& g, const std::vector<double>& xs) {
    store_solution(Nb, g, xs);
  };
  gather_solution(Nb, gamma, x);
  // The step's start, for a step solved again (StepProgress::report).
  const std::vector<double> gammaStart = gamma, xStart = x;
  for (bool again = true; again;) {
    int i = 0;
    double rho = kRatioStart, phi0 = 0.0;
    StepProgress progress;
    while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
      begin_iteration(i);

      // Free-surface update and the right-hand side of this iteration; the
      // iterate on it.
      const bool rebuilt = fs_update_before_solve(it, i, N, Nb, rhs0, rhs);
      if (rebuilt) solve_rhs();
      if (i == 1 || rebuilt) {
        gemv(N, Nw, Z.data(), gamma.data(), x.data());
        for (int r = 0; r < N; ++r) x[r] = y[r] - x[r];
        store_solution(Nb, gamma, x);
        phi0 = search.residual(K, globKuttaRHS.data(), x, gamma);
      } else {
        phi0 = res.resKutta;
      }

      // Kutta unknowns from the condition linearised about the current doublets.
      kutta_linearised(J.data(), jac);
      x0 = x;
      gamma0 = gamma;
      newton.solve(S, Z.data(), jac, groups, Tb.data(), globKuttaRHS.data(), J.data(), y.data(), x0.data(),
                   gamma.data());

      // Principal unknowns x = A^-1 (b - W gamma) = y - Z gamma, searched along.
      gemv(N, Nw, Z.data(), gamma.data(), x.data());
      for (int r = 0; r < N; ++r) x[r] = y[r] - x[r];
      progress.searched(search.search(K, globKuttaRHS.data(), phi0, x0, gamma0, x, gamma, store));
      fs_update_after_solve();
      mirror_images();

      // Residuals with the new doublets; convergence and divergence tests.
      res.evaluate(globKuttaMat.data(), globKuttaRHS.data(), principal, x, gamma);
      rho = res.convergence_ratio(i);
      if (rho > 100.0) stop_run("Divergence found in residuals !", StopText::Screen);
      res.append_row_or_stop();
      progress.record(res.resKutta);
      if (i >= cfg.nlMaxIter) break;
    }
    again = i > 0 && end_of_step(it, rho, res, progress, Nb, gammaStart, xStart, gamma, x);
  }

  print_elapsed(wall_seconds() - t0);
}

}  // namespace tarvik

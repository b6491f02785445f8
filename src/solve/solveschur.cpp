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
  std::vector<double> Tb(Nw), R1(Nw), gamma(Nw), J(Nw);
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
  IterationResiduals res(N, Nw);
  solve_rhs();
  // The right-hand side of the step, restored at each iteration before the
  // free-surface term of that iteration is subtracted; the free-surface
  // doublet columns gathered at the first iteration.
  const DArray rhs0 = rhs;

  WRITEMSG(" ");
  WRITEMSG("  Start of non linear resolution");
  WRITEMSG(" ");
  const double t0 = wall_seconds();

  // 2. Picard iterations on the non-linear Kutta terms.
  int i = 0;
  double rho = kRatioStart;
  while (cfg.nlMaxIter >= 1 && rho > cfg.nlTol) {
    begin_iteration(i);

    // Free-surface update and the right-hand side of this iteration.
    if (fs_update_before_solve(it, i, N, Nb, rhs0, rhs)) solve_rhs();

    // Kutta unknowns from the constant terms of the current doublets.
    kutta_nonlinear(J);
    for (int q = 0; q < Nw; ++q) R1[q] = Tb[q] - (globKuttaRHS(q + 1) + J[q]);
    gemv(Nw, Nw, Sinv.data(), R1.data(), gamma.data());

    // Principal unknowns x = A^-1 (b - W gamma) = y - Z gamma.
    gemv(N, Nw, Z.data(), gamma.data(), x.data());
    for (int r = 0; r < N; ++r) x[r] = y[r] - x[r];
    store_solution(Nb, gamma, x);
    fs_update_after_solve();
    mirror_images();

    // Residuals with the new doublets; convergence and divergence tests.
    res.evaluate(globKuttaMat.data(), globKuttaRHS.data(), principal, x);
    rho = res.convergence_ratio(i);
    if (rho > 100.0) stop_run("Divergence found in residuals !", StopText::Screen);
    res.append_row_or_stop();
    if (i >= cfg.nlMaxIter) break;
  }
  if (i > 0) res.check_step_divergence(rho);

  print_elapsed(wall_seconds() - t0);
}

}  // namespace tarvik

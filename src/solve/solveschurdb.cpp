// Schur-complement resolution of the double-body base flow: the body
// doublets are eliminated with the LU factors of the double-body matrix made
// at set-up, the wake doublets of the newest rows solved from the small Schur
// complement, and the non-linear trailing-edge terms iterated to a fixed point.
#include "solve/solveschurdb.hpp"

#include <cassert>
#include <cmath>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"
#include "solve/invertlu.hpp"
#include "solve/kuttarows.hpp"
#include "solve/nlsteps.hpp"

namespace tarvik {

namespace {

// The double-body copies take the doublets of their bodies, negated for the
// antisymmetric base flow, on their panels and their newest wake row.
void mirror_copies() {
  const double s = cfg.isFS == 3 ? -1.0 : 1.0;
  for (int p = 1; p <= cfg.nBodies; ++p) {
    const Body& b = sys.bodies(p);
    Body& copy = sys.dbBodies(p);
    for (int j = 1; j <= b.nPanels; ++j) copy.panels(sys.imagePanel(p, j)).muDB = s * b.panels(j).muDB;
    if (copy.isLifting == 1)
      for (int l = 1; l <= b.nSpan; ++l)
        copy.wakePanels(sys.imageWakePanel(p, l)).muDB = s * b.wakePanels(l).muDB;
  }
}

void append_residual_row(double resKutta) {
  ff::FreeRecord rec;
  rec << resKutta;
  TextFile f(paths.workDir + "residuals_Tarvik_DB.dat", TextFile::Mode::Append);
  f.lines(rec.lines());
  f.close();
}

}  // namespace

void SOLVESCHURDB(int Nb, int Nw, LUFactors& dbMatLU, const DArray& dbWakeRowInflu,
                  const DArray& globKuttaMat, const DArray& dbRHS, const DArray& dbKuttaRHS) {
  // 1-3. Z = D^-1 W and y = D^-1 b by the factors; S = K1 Z and K1 y on the
  // sparse Kutta rows, and the inverse of S.
  // Z is solved again only when W differs from the previous step's.
  const KuttaRows K1(globKuttaMat, Nb);
  assert(dbWakeRowInflu.rows() == Nb && dbWakeRowInflu.cols() == Nw);
  const DArray& Z = solve_lu_columns(dbMatLU, dbWakeRowInflu);
  DArray y = dbRHS, S(Nw, Nw), Sinv(Nw, Nw), Tb(Nw);
  solve_lu(dbMatLU, y.data());
  K1.multiply_columns(Z.data(), Nb, Nw, S.data());
  // Without a lifting body there is no Kutta block to invert.
  if (Nw >= 1) INVERTLU(Nw, S, Sinv);
  K1.multiply(y.data(), Tb.data());

  // 4-5. Newton iterations with a fixed tolerance and at most ten
  // iterations, linearised about the double-body doublets in the panels; the
  // right-hand side does not change, so every iteration after the first
  // searches along its step.
  cfg.nlMaxIter = 10;
  std::vector<double> J(Nw), gamma(Nw), gamma0(Nw), x(Nb), x0(Nb);
  KuttaGroups groups;
  groups.build();
  nonlin::SchurNewton newton(Nb, Nw);
  nonlin::NewtonLineSearch search(Nb, Nw, true, groups);
  KuttaRows jac;
  const auto store = [&](const std::vector<double>& g, const std::vector<double>& xs) {
    nonlin::store_solution(Nb, g, xs, &Panel::muDB);
    mirror_copies();
  };
  // The start: the newest wake row as shed, with the body doublets it gives.
  nonlin::gather_solution(Nb, gamma, x, &Panel::muDB);
  nonlin::gemv(Nb, Nw, Z.data(), gamma.data(), x.data());
  for (int r = 0; r < Nb; ++r) x[r] = y(r + 1) - x[r];
  store(gamma, x);
  int i = 0;
  double K1ref = 0.0, resKutta = search.residual(K1, dbKuttaRHS.data(), x, gamma);
  double rho = nonlin::kRatioStart;
  while (rho > 1e-5) {
    ++i;
    nonlin::kutta_linearised(J.data(), jac, true);
    x0 = x;
    gamma0 = gamma;
    newton.solve(S, Z.data(), jac, groups, Tb.data(), dbKuttaRHS.data(), J.data(), y.data(), x0.data(),
                 gamma.data());

    // x = D^-1 (b - W gamma) = y - Z gamma.
    nonlin::gemv(Nb, Nw, Z.data(), gamma.data(), x.data());
    for (int r = 0; r < Nb; ++r) x[r] = y(r + 1) - x[r];
    search.search(K1, dbKuttaRHS.data(), resKutta, x0, gamma0, x, gamma, store);

    resKutta = search.residual(K1, dbKuttaRHS.data(), x, gamma);
    if (i == 1) K1ref = resKutta;
    rho = resKutta / K1ref;
    append_residual_row(resKutta);
    if (i >= cfg.nlMaxIter) break;
  }
}

}  // namespace tarvik

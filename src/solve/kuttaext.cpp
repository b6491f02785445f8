// Kutta rows of type 0: at the trailing edge of every strip the squared total
// velocity plus twice the time derivative of the doublet is the same on both
// sides, with the doublet and its chordwise gradient extrapolated to the edge
// by a parabola through the three nearest panel centres of each side.
#include "solve/kuttaext.hpp"

#include "run/state.hpp"
#include "solve/kuttastencil.hpp"

namespace tarvik {

namespace {

// Which unsteady terms a row carries.
struct UnsteadyTerms {
  bool coefficients;  // k_t e_k on the matrix entries of both sides
  bool firstRHS;      // the first side's history term in the constant terms
  bool lastRHS;       // the last side's history term
};

void clear_rows(Body& b, bool withDB) {
  b.kuttaMat.fill(0.0);
  b.kuttaRHS.fill(0.0);
  if (withDB) b.kuttaRHSDB.fill(0.0);
}

// Row j of body b. Every contribution is added to the cleared row, so panels
// shared by the two side stencils (strips of three to five panels) keep both.
void strip_row(Body& b, int j, const UnsteadyTerms& ut, bool withDB) {
  const Array<Panel>& p = b.panels;
  const int F = b.teFirst(j);
  const int L = b.teLast(j);
  const Vec3 uF = kutta_known_velocity(p(F));
  const Vec3 uL = kutta_known_velocity(p(L));
  const double kt = 2.0 / cfg.dt;

  b.kuttaRHS(j) = VECDOT(uL, uL) - VECDOT(uF, uF);
  if (withDB) b.kuttaRHSDB(j) = b.kuttaRHS(j);

  const KuttaSide sf = kutta_first_side(p, F);
  for (int k = 2; k >= 0; --k) b.kuttaMat(j, F + k) += 2.0 * VECDOT(uF, sf.g[k] * sf.w1);
  if (ut.coefficients)
    for (int k = 2; k >= 0; --k) b.kuttaMat(j, F + k) += kt * sf.e[k];
  if (ut.firstRHS) {
    b.kuttaRHS(j) += kt * (sf.e[2] * p(F + 2).muOld1 + sf.e[1] * p(F + 1).muOld1 + sf.e[0] * p(F).muOld1);
    if (withDB)
      b.kuttaRHSDB(j) +=
          kt * (sf.e[2] * p(F + 2).muDBOld1 + sf.e[1] * p(F + 1).muDBOld1 + sf.e[0] * p(F).muDBOld1);
  }

  const KuttaSide sl = kutta_last_side(p, L);
  for (int k = 0; k <= 2; ++k) b.kuttaMat(j, L - k) += -2.0 * VECDOT(uL, sl.g[k] * sl.w1);
  if (ut.coefficients)
    for (int k = 0; k <= 2; ++k) b.kuttaMat(j, L - k) -= kt * sl.e[k];
  if (ut.lastRHS) {
    b.kuttaRHS(j) += kt * (-sl.e[0] * p(L).muOld1 - sl.e[1] * p(L - 1).muOld1 - sl.e[2] * p(L - 2).muOld1);
    if (withDB)
      b.kuttaRHSDB(j) +=
          kt * (-sl.e[0] * p(L).muDBOld1 - sl.e[1] * p(L - 1).muDBOld1 - sl.e[2] * p(L - 2).muDBOld1);
  }
}

void kutta_rows(int iBody, const UnsteadyTerms& ut) {
  Body& b = sys.bodies(iBody);
  const bool withDB = cfg.isFS == 2 || cfg.isFS == 3;
  clear_rows(b, withDB);
  for (int j = 1; j <= b.nSpan; ++j) strip_row(b, j, ut, withDB);
}

}  // namespace

void COMPKUTTAEXT(int iBody, int Nw, int it) {
  const bool unsteady = !cfg.isSteady;
  kutta_rows(iBody, {unsteady, unsteady, unsteady});
}

void COMPKUTTAEXT2(int iBody, int Nw, int it) {
  const bool later = it != 1;
  kutta_rows(iBody, {later, true, later});
}

}  // namespace tarvik

// The doublet potential of one wake panel down a run of target points: the
// far-field expansion across the targets in SIMD lanes, the exact edge
// formulas for the targets within the panel's reach. Shared by the wake
// influence columns and by the potential of the wake's known doublets, so
// that both give the bits of INFLUCOEFF's far/near split.
#pragma once

#include <cmath>

#include "panels/influq.hpp"
#include "panels/targettiles.hpp"

namespace tarvik {

// The edges of a column's panel for its near field: those it carries, or,
// for a far-field column (most of a long wake has no target within its
// reach), formed when some target is near.
inline const PanelEdges& near_edges(const PanelColumn& q) { return q.edges; }
inline PanelEdges near_edges(const FarColumn& q) { return PanelEdges(*q.panel); }

// How wake_column forms the far field: with the operations of INFLUCOEFF,
// to its bits (the columns of the influence matrix), or with one division a
// pair, within rounding of it (the potential of the known doublets, where
// the divisions are most of the work).
enum class FarField { kInflucoeff, kOneDivision };

// dblCoeff of INFLUCOEFF(P_i, q, 0, 1) at the n points P_i = (x[i], y[i],
// z[i]), times weight, written into wc[i] (Add false) or added to it (Add
// true), q a PanelColumn or a FarColumn. The far field is evaluated in
// every lane and kept in the far ones; the near targets then take the edge
// formulas. Callers build with -ffp-contract=off, so that a lane gives the
// same bits whatever its position.
template <bool Add, FarField Far = FarField::kInflucoeff, class Column>
[[gnu::always_inline]] inline void wake_column(const Column& q, int n, const double* x, const double* y,
                                               const double* z, double weight, double* __restrict wc) {
  const double cx = q.c[0], cy = q.c[1], cz = q.c[2];
  const double nx = q.n[0], ny = q.n[1], nz = q.n[2];
  const double reach = q.reach, area = q.area, trJ = q.trJ;
  // The moments as locals: read through the record inside the loop they keep
  // it from being vectorised.
  const double J[6] = {q.J[0], q.J[1], q.J[2], q.J[3], q.J[4], q.J[5]};
  constexpr double kFourPi = 4.0 * 3.14159265358979323846;
  const double weightFar = weight / kFourPi;
  double nearCount = 0.0;
#pragma omp simd reduction(+ : nearCount)
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double zl = nx * dx + ny * dy + nz * dz;
    double wcf, D;
    if constexpr (Far == FarField::kInflucoeff) {
      D = std::sqrt(dx * dx + dy * dy + dz * dz);
      wcf = weight * far_doublet_potential(D, zl, area, far_moment_ratio(J, dx, dy, dz, D * D), trJ);
    } else {
      // far_doublet_potential with 1 / D^2 formed once and 1 / D = D / D^2.
      const double D2 = dx * dx + dy * dy + dz * dz;
      D = std::sqrt(D2);
      const double iD2 = 1.0 / D2;
      const double qJ = second_moment_form(J, dx, dy, dz) * iD2;
      wcf = zl * (area + 1.5 * (5.0 * qJ - trJ) * iD2) * (iD2 * iD2 * D) * weightFar;
    }
    const bool far = D > reach;
    const double before = Add ? wc[i] : 0.0;
    wc[i] = before + (far ? wcf : 0.0);
    nearCount += far ? 0.0 : 1.0;
  }
  if (nearCount == 0.0) return;
  const auto& edges = near_edges(q);
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
    const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (D > reach) continue;
    const double zl = nx * dx + ny * dy + nz * dz;
    wc[i] += weight * influcoeff_near(x[i], y[i], z[i], *q.panel, edges, zl, 0, 1).dblCoeff;
  }
}

}  // namespace tarvik

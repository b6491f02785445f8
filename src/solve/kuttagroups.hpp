// Groups of trailing-edge strips that share one wake doublet. A strip
// narrower than its trailing-edge panels are long cannot tell its own wake
// doublet from its neighbours': the trailing-edge panel centres, where the
// Kutta condition reads the doublet gradient, lie further from the edge than
// the strip is wide, so that a doublet alternating from strip to strip
// leaves no trace there and is left free by the condition. Such strips are
// joined, from each end of the trailing edge inwards, into groups at least
// as wide as their trailing-edge panels are long. A group is held by the mean
// of its strips' pressure conditions, weighted by width, and the wake doublet
// of each of its other strips follows the jump of the body doublet across
// its trailing edge (the doublets of both sides extrapolated to the edge), as
// the first strip's does: gamma_j - (muF_j - muL_j) = gamma_1 - (muF_1 - muL_1).
#pragma once

#include <vector>

#include "run/array.hpp"
#include "solve/kuttarows.hpp"

namespace tarvik {

class KuttaGroups {
 public:
  // The groups of the lifting bodies' strips, in the order of the Kutta
  // unknowns, from their geometry; the ties of their doublets in pressure
  // units (times 2 |vInf| / dx, dx the trailing-edge panel's length).
  void build();

  bool trivial() const { return trivial_; }

  // out = P in: the condition of each group at its first strip (the mean of
  // its strips' in, weighted), 0 at the other strips of a group. out may be in.
  void average(const double* in, double* out) const;

  // The residual of the conditions: out = P R at the first strip of each
  // group, the tie C x + gamma_j - gamma_1 (scaled) at the others; x the
  // principal unknowns, gamma the Kutta unknowns. out may be R.
  void residual(const double* R, const double* x, const double* gamma, double* out) const;

  // The Kutta system with the principal unknowns eliminated, x = y - Z
  // gamma: M := P M + T - C Z for the (Nw, Nw) matrix M, and r := P r - C y
  // for its right-hand side (the tie rows of T: gamma_j - gamma_1, scaled).
  void average_system(DArray& M, double* r, const double* Z, int ldz, const double* y) const;

  // The tie rows C on the principal unknowns (0-based columns), and their
  // coefficients on the Kutta unknowns (scale at j, -scale at the first).
  const KuttaRows& ties() const { return ties_; }
  double tie_scale(int q) const { return scale_[q]; }

  // First strip (0-based) of the group of strip q, and its weight.
  int first(int q) const { return first_[q]; }
  double weight(int q) const { return weight_[q]; }

 private:
  bool trivial_ = true;
  std::vector<int> first_;
  std::vector<double> weight_;
  std::vector<double> scale_;  // tie scale of each strip, 0 at the first of a group
  std::vector<int> tieRow_;    // row of ties_ of each strip, -1 at the first of a group
  KuttaRows ties_;
};

}  // namespace tarvik

// Groups of trailing-edge strips that share one wake doublet. A strip
// narrower than its trailing-edge panels are long cannot tell its own wake
// doublet from its neighbours': the trailing-edge panel centres, where the
// Kutta condition reads the doublet gradient, lie further from the edge than
// the strip is wide, so that a doublet alternating from strip to strip
// leaves no trace there and is left free by the condition. Such strips are
// joined, from each end of the trailing edge inwards, into groups at least
// as wide as their trailing-edge panels are long. All the strips of a group
// shed one wake doublet, gamma_j = gamma_1, held by the mean of its strips'
// pressure conditions, weighted by width, so that the lift does not depend
// on where the group boundaries fall among the strips.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

struct Body;

// The groups of the strips of a lifting body, from its geometry alone:
// group(j) is the first strip (1-based) of the group of strip j, j = 1..nSpan
// (group(0) unused); a strip wide enough stands alone, group(j) = j.
std::vector<int> kutta_strip_groups(const Body& b);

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
  // group, the tie s (gamma_j - gamma_1) at the others; gamma the Kutta
  // unknowns. out may be R.
  void residual(const double* R, const double* gamma, double* out) const;

  // The Kutta system: M := P M + T for the (Nw, Nw) matrix M, and r := P r
  // for its right-hand side (the tie rows of T: s (gamma_j - gamma_1)).
  void average_system(DArray& M, double* r) const;

  // The coefficient s of a strip's tie (at j, -s at the first of its group).
  double tie_scale(int q) const { return scale_[q]; }

  // First strip (0-based) of the group of strip q, and its weight.
  int first(int q) const { return first_[q]; }
  double weight(int q) const { return weight_[q]; }

 private:
  bool trivial_ = true;
  std::vector<int> first_;
  std::vector<double> weight_;
  std::vector<double> scale_;  // tie scale of each strip, 0 at the first of a group
};

}  // namespace tarvik

// The Kutta rows of the lifting bodies as the sparse rows they are: a strip's
// pressure condition involves only the few panels of that strip next to the
// trailing edge (about six), so its products with the principal unknowns
// cost a few operations per strip rather than a pass over every panel.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

class KuttaRows {
 public:
  // The non-zero entries of the first ncols columns of K (Nw, >= ncols),
  // row by row in increasing column order.
  KuttaRows(const DArray& K, int ncols);

  int rows() const { return static_cast<int>(start_.size()) - 1; }

  // y(q) = sum over the columns c of row q of K(q, c) x(c).
  void multiply(const double* x, double* y) const;

  // S(q, k) = sum over c of K(q, c) Z(c, k) for k = 1..nz; Z column-major with
  // leading dimension ldz, S column-major with leading dimension rows().
  void multiply_columns(const double* Z, int ldz, int nz, double* S) const;

 private:
  std::vector<int> start_;  // row q holds the entries start_[q] .. start_[q+1]-1
  std::vector<int> col_;    // 0-based column of each entry
  std::vector<double> val_;
};

}  // namespace tarvik

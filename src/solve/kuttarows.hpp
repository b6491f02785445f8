// The Kutta rows of the lifting bodies as the sparse rows they are: a strip's
// pressure condition involves only the few panels of that strip next to the
// trailing edge (about six), so its products with the principal unknowns
// cost a few operations per strip rather than a pass over every panel. The
// derivatives of the non-linear trailing-edge terms (a few panels of three
// neighbouring strips) are held in the same form, built row by row.
#pragma once

#include <vector>

#include "run/array.hpp"

namespace tarvik {

class KuttaRows {
 public:
  // The non-zero entries of the first ncols columns of K (Nw, >= ncols),
  // row by row in increasing column order.
  KuttaRows(const DArray& K, int ncols);

  // Rows appended one at a time: clear(), then for every row add() its
  // entries (a column may come more than once; its entries add up) and
  // end_row(). The storage is kept from one clear() to the next.
  KuttaRows() = default;
  void clear();
  void add(int col, double v) {
    col_.push_back(col);
    val_.push_back(v);
  }
  void end_row() { start_.push_back(static_cast<int>(col_.size())); }

  int rows() const { return static_cast<int>(start_.size()) - 1; }

  // y(q) = sum over the columns c of row q of K(q, c) x(c).
  void multiply(const double* x, double* y) const;

  // S(q, k) = sum over c of K(q, c) Z(c, k) for k = 1..nz; Z column-major with
  // leading dimension ldz, S column-major with leading dimension rows().
  void multiply_columns(const double* Z, int ldz, int nz, double* S) const;

  // Calls f(q, c, v) for every entry v of row q (0-based) in column c (0-based).
  template <class F>
  void for_each(F f) const {
    for (int q = 0; q < rows(); ++q)
      for (int e = start_[q]; e < start_[q + 1]; ++e) f(q, col_[e], val_[e]);
  }

 private:
  std::vector<int> start_{0};  // row q holds the entries start_[q] .. start_[q+1]-1
  std::vector<int> col_;       // 0-based column of each entry
  std::vector<double> val_;
};

}  // namespace tarvik

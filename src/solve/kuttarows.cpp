// Sparse form of the stacked Kutta rows and its products.
#include "solve/kuttarows.hpp"

#include <cstdint>

namespace tarvik {

// Keeps the rows compressed, start_ marking where each row's entries begin in col_ and val_, so
// products touch stored entries alone; filling column by column leaves each row's columns
// increasing.
KuttaRows::KuttaRows(const DArray& K, int ncols) {
  const int nw = static_cast<int>(K.rows());
  // Counting pass, then the entries; a not-a-number coefficient is kept.
  start_.assign(static_cast<std::size_t>(nw) + 1, 0);
  for (int c = 1; c <= ncols; ++c) {
    const double* kc = K.col(c);
    for (int q = 0; q < nw; ++q)
      if (kc[q] != 0.0) ++start_[static_cast<std::size_t>(q) + 1];
  }
  // Counts were stored one place up, so the running sum gives row starts: counts 2, 0, 3 become 0,
  // 2, 2, 5.
  for (int q = 0; q < nw; ++q) start_[q + 1] += start_[q];
  col_.resize(static_cast<std::size_t>(start_[nw]));
  val_.resize(col_.size());
  std::vector<int> next(start_.begin(), start_.end() - 1);
  for (int c = 1; c <= ncols; ++c) {
    const double* kc = K.col(c);
    for (int q = 0; q < nw; ++q)
      if (kc[q] != 0.0) {
        col_[next[q]] = c - 1;
        val_[next[q]++] = kc[q];
      }
  }
}

void KuttaRows::clear() {
  // The leading 0 must stay, since end_row() appends only a row's end.
  start_.assign(1, 0);
  col_.clear();
  val_.clear();
}

void KuttaRows::multiply(const double* x, double* y) const {
  // y must not overlap x, which later rows still read.
  for (int q = 0; q < rows(); ++q) {
    double s = 0.0;
    for (int e = start_[q]; e < start_[q + 1]; ++e) s += val_[e] * x[col_[e]];
    y[q] = s;
  }
}

void KuttaRows::multiply_columns(const double* Z, int ldz, int nz, double* S) const {
  const int nw = rows();
  // Offsets are widened before multiplying, as k * ldz may overflow int.
  for (int k = 0; k < nz; ++k)
    multiply(Z + static_cast<std::int64_t>(k) * ldz, S + static_cast<std::int64_t>(k) * nw);
}

}  // namespace tarvik

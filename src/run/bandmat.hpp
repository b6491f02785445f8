// Band matrices: the operators of the free-surface grid, whose stencils along
// the grid lines couple each panel only to panels a few columns and rows
// away, held in LAPACK's band storage with their products, their application
// to a vector and their LU factors (DGBTRF) for the implicit updates.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace tarvik {

// An n x n matrix whose entries lie on the kl diagonals below and the ku
// above the main one, column-major in LAPACK's band layout: entry (i, j),
// 1-based, at row ku + 1 + i - j of column j of a (kl + ku + 1, n) array.
// Outside the band every entry is zero; writing there is a programming
// error (checked in debug builds), reading gives zero.
class BandMatrix {
 public:
  BandMatrix() = default;
  BandMatrix(int n, int kl, int ku) { allocate(n, kl, ku); }

  // The zero matrix of order n with room for kl sub- and ku superdiagonals
  // (each limited to n - 1), without a grid; the storage is reused.
  void allocate(int n, int kl, int ku);

  bool allocated() const { return allocated_; }
  int rows() const { return n_; }
  // The operator of a grid of nx columns and ny rows numbered column after
  // column (panel i ny + j + 1 for column i, row j): the factors may then
  // number it row after row, where that narrows the band.
  void set_grid(int nx, int ny) {
    gridNx_ = nx;
    gridNy_ = ny;
  }
  int grid_nx() const { return gridNx_; }
  int grid_ny() const { return gridNy_; }
  int kl() const { return kl_; }
  int ku() const { return ku_; }
  int ld() const { return kl_ + ku_ + 1; }
  bool in_band(int i, int j) const { return i - j <= kl_ && j - i <= ku_; }

  double& operator()(int i, int j) {
    assert(i >= 1 && i <= n_ && j >= 1 && j <= n_ && in_band(i, j));
    diagonals_.clear();
    return ab_[index(i, j)];
  }
  double operator()(int i, int j) const { return at(i, j); }
  double at(int i, int j) const { return in_band(i, j) ? ab_[index(i, j)] : 0.0; }

  const double* data() const { return ab_.data(); }
  void fill(double v) {
    ab_.assign(ab_.size(), v);
    diagonals_.clear();
  }

  // The sub- and superdiagonals that hold a non-zero entry: kl and ku of the
  // narrowest band that holds the matrix.
  void nonzero_band(int& kl, int& ku) const;
  // Narrows the band to the diagonals that hold a non-zero entry, and notes
  // those diagonals, until the next write, for the products with a vector.
  void shrink_to_fit();
  // Offsets j - i of the diagonals with a non-zero entry, ascending, as the
  // last narrowing found them; empty when unknown (written since).
  const std::vector<int>& diagonals() const { return diagonals_; }

  // Stored doubles: (kl + ku + 1) n.
  std::int64_t stored() const { return static_cast<std::int64_t>(ab_.size()); }

 private:
  // Offsets of the diagonals with a non-zero entry, ascending, from the storage.
  std::vector<int> nonzero_diagonals() const;
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(ku_ + i - j) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld());
  }

  int n_ = 0, kl_ = 0, ku_ = 0;
  int gridNx_ = 0, gridNy_ = 0;
  bool allocated_ = false;
  std::vector<double> ab_;
  std::vector<int> diagonals_;
};

// y := A x.
void band_apply(const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y);

// y := y + alpha A x, x and y of A's order.
void band_apply_add(double alpha, const BandMatrix& A, const double* x, double* y);

// A B, of kl(A) + kl(B) sub- and ku(A) + ku(B) superdiagonals before the
// band is narrowed to its non-zero diagonals; the grid of A and B when they
// share one.
BandMatrix band_product(const BandMatrix& A, const BandMatrix& B);

// LU factors with partial pivoting of a band matrix (LAPACK DGBTRF layout:
// (2 kl + ku + 1, n), the kl extra rows for the fill of the row exchanges),
// created by INVERTBAND. They stand for the inverse of the matrix: solve
// applies it to a vector. The factors of a grid operator may be those of
// its rows and columns renumbered row after row of the grid (order), when
// that band is the narrower: an upwind stencil along x in a stream along x
// couples a panel to the few panels up- and downstream in its row, a few
// panels apart in that numbering but a few columns of ny panels apart in
// the grid's own.
class BandLU {
 public:
  bool allocated() const { return factored_; }
  int rows() const { return n_; }

  // b := A^-1 b (DGBTRS), b of A's order.
  void solve(std::vector<double>& b) const;
  // B := A^-T B for the nrhs columns of B (leading dimension ldb, at least n).
  void solve_transposed(int nrhs, double* B, int ldb) const;

  // Stored doubles: (2 kl + ku + 1) n.
  std::int64_t stored() const { return static_cast<std::int64_t>(ab_.size()); }
  int kl() const { return kl_; }
  int ku() const { return ku_; }

 private:
  friend int factor_band(const BandMatrix& A, BandLU& F);
  void solve_with(char trans, int nrhs, double* B, int ldb) const;
  int n_ = 0, kl_ = 0, ku_ = 0;
  bool factored_ = false;
  std::vector<double> ab_;
  std::vector<int> ipiv_;
  std::vector<int> order_;  // order_[i - 1]: the factors' number of unknown i; empty when the same
};

// F := the LU factors of A on the band of A's non-zero diagonals (DGBTRF, on
// one thread, so that the factors are the same bits for any thread count).
// Returns LAPACK's INFO: 0, or i > 0 when U(i, i) is exactly zero.
int factor_band(const BandMatrix& A, BandLU& F);

// Doubles that the band storage of an operator of order n with kl sub- and
// ku superdiagonals takes, and that of its LU factors.
double band_doubles(double n, double kl, double ku);
double band_factor_doubles(double n, double kl, double ku);

}  // namespace tarvik

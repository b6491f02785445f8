// Band storage, products, application and LU factors of the free-surface
// grid operators.
#include "run/bandmat.hpp"

#include <algorithm>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

// Rows of column j of an order-n matrix that lie within kl below and ku above
// the diagonal.
int first_row(int j, int ku) { return std::max(1, j - ku); }
int last_row(int j, int kl, int n) { return std::min(n, j + kl); }

}  // namespace

void BandMatrix::allocate(int n, int kl, int ku) {
  n_ = std::max(n, 0);
  kl_ = std::clamp(kl, 0, std::max(n_ - 1, 0));
  ku_ = std::clamp(ku, 0, std::max(n_ - 1, 0));
  ab_.assign(static_cast<std::size_t>(ld()) * static_cast<std::size_t>(n_), 0.0);
  allocated_ = true;
}

void BandMatrix::shrink_to_fit() {
  int kl = 0, ku = 0;
  for (int j = 1; j <= n_; ++j)
    for (int i = first_row(j, ku_); i <= last_row(j, kl_, n_); ++i)
      if ((*this)(i, j) != 0.0) {
        kl = std::max(kl, i - j);
        ku = std::max(ku, j - i);
      }
  if (kl == kl_ && ku == ku_) return;
  BandMatrix t(n_, kl, ku);
  for (int j = 1; j <= n_; ++j)
    for (int i = first_row(j, ku); i <= last_row(j, kl, n_); ++i) t(i, j) = (*this)(i, j);
  *this = std::move(t);
}

void band_apply(const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y) {
  y.assign(x.size(), 0.0);
  band_apply_add(1.0, A, x.data(), y.data());
}

void band_apply_add(double alpha, const BandMatrix& A, const double* x, double* y) {
  // Column by column down the stored band: each y(i) gathers its terms in
  // the order of j, whatever the thread count.
  const int n = A.rows(), kl = A.kl(), ku = A.ku(), ld = A.ld();
  const double* ab = A.data();
  for (int j = 1; j <= n; ++j) {
    const double xj = alpha * x[j - 1];
    const std::int64_t at = static_cast<std::int64_t>(j - 1) * ld + ku - j;  // ab[at + i] = A(i, j)
    for (int i = first_row(j, ku); i <= last_row(j, kl, n); ++i) y[i - 1] += ab[at + i] * xj;
  }
}

BandMatrix band_product(const BandMatrix& A, const BandMatrix& B) {
  const int n = A.rows();
  BandMatrix C(n, A.kl() + B.kl(), A.ku() + B.ku());
  for (int j = 1; j <= n; ++j)
    for (int k = first_row(j, B.ku()); k <= last_row(j, B.kl(), n); ++k) {
      const double b = B(k, j);
      for (int i = first_row(k, A.ku()); i <= last_row(k, A.kl(), n); ++i) C(i, j) += A(i, k) * b;
    }
  C.shrink_to_fit();
  return C;
}

int factor_band(const BandMatrix& A, BandLU& F) {
  BandMatrix a = A;
  a.shrink_to_fit();
  const int n = a.rows(), kl = a.kl(), ku = a.ku();
  const int ldab = 2 * kl + ku + 1;
  F = BandLU();
  F.n_ = n;
  F.kl_ = kl;
  F.ku_ = ku;
  F.ab_.assign(static_cast<std::size_t>(ldab) * static_cast<std::size_t>(n), 0.0);
  F.ipiv_.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
  // The band of A goes below the kl rows that the row exchanges fill.
  for (int j = 1; j <= n; ++j)
    for (int i = first_row(j, ku); i <= last_row(j, kl, n); ++i)
      F.ab_[static_cast<std::size_t>(kl + ku + i - j) + static_cast<std::size_t>(j - 1) * ldab] = a(i, j);
  int info = 0;
  if (n > 0) {
    const BlasThreads one(1);
    dgbtrf_(&n, &n, &kl, &ku, F.ab_.data(), &ldab, F.ipiv_.data(), &info);
  }
  F.factored_ = info == 0;
  return info;
}

void BandLU::solve(std::vector<double>& b) const {
  solve_with('N', 1, b.data(), std::max(n_, 1));
}

void BandLU::solve_transposed(int nrhs, double* B, int ldb) const { solve_with('T', nrhs, B, ldb); }

void BandLU::solve_with(char trans, int nrhs, double* B, int ldb) const {
  assert(factored_);
  if (n_ < 1 || nrhs < 1) return;
  const int ldab = 2 * kl_ + ku_ + 1;
  int info = 0;
  const BlasThreads one(1);
  dgbtrs_(&trans, &n_, &kl_, &ku_, &nrhs, ab_.data(), &ldab, ipiv_.data(), B, &ldb, &info);
  assert(info == 0);
}

double band_doubles(double n, double kl, double ku) { return (kl + ku + 1.0) * n; }

double band_factor_doubles(double n, double kl, double ku) { return (2.0 * kl + ku + 1.0) * n; }

}  // namespace tarvik

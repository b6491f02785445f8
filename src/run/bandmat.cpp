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

// The numbering of a grid operator's unknowns row after row of its grid, when
// the band of a in it costs less to factor (DGBTRF takes about 2 n kl (kl +
// ku) operations) than the band (kl, ku) of the grid's own numbering; kl and
// ku then take the narrower band. Empty when a has no grid or the band is not
// narrower.
std::vector<int> narrower_order(const BandMatrix& a, int& kl, int& ku) {
  const int nx = a.grid_nx(), ny = a.grid_ny(), n = a.rows();
  const int bl = kl, bu = ku;
  if (nx < 2 || ny < 2 || static_cast<std::int64_t>(nx) * ny != n) return {};
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) order[static_cast<std::size_t>(i * ny + j)] = j * nx + i + 1;
  int rl = 0, ru = 0;
  for (int j = 1; j <= n; ++j)
    for (int i = first_row(j, bu); i <= last_row(j, bl, n); ++i)
      if (a(i, j) != 0.0) {
        const int d = order[i - 1] - order[j - 1];
        rl = std::max(rl, d);
        ru = std::max(ru, -d);
      }
  auto cost = [](double l, double u) { return l * (l + u + 1.0); };
  if (!(cost(rl, ru) < cost(kl, ku))) return {};
  kl = rl;
  ku = ru;
  return order;
}

}  // namespace

void BandMatrix::allocate(int n, int kl, int ku) {
  // assign keeps the capacity of an earlier operator of this storage
  n_ = std::max(n, 0);
  kl_ = std::clamp(kl, 0, std::max(n_ - 1, 0));
  ku_ = std::clamp(ku, 0, std::max(n_ - 1, 0));
  ab_.assign(static_cast<std::size_t>(ld()) * static_cast<std::size_t>(n_), 0.0);
  gridNx_ = gridNy_ = 0;
  diagonals_.clear();
  allocated_ = true;
}

std::vector<int> BandMatrix::nonzero_diagonals() const {
  std::vector<char> used(static_cast<std::size_t>(ld()), 0);  // used[kl_ + d]: diagonal d
  for (int j = 1; j <= n_; ++j)
    for (int i = first_row(j, ku_); i <= last_row(j, kl_, n_); ++i)
      if (ab_[index(i, j)] != 0.0) used[static_cast<std::size_t>(kl_ + j - i)] = 1;
  std::vector<int> diagonals;
  for (int d = -kl_; d <= ku_; ++d)
    if (used[static_cast<std::size_t>(kl_ + d)]) diagonals.push_back(d);
  return diagonals;
}

void BandMatrix::nonzero_band(int& kl, int& ku) const {
  const std::vector<int> d = diagonals_.empty() ? nonzero_diagonals() : diagonals_;
  kl = d.empty() ? 0 : std::max(0, -d.front());
  ku = d.empty() ? 0 : std::max(0, d.back());
}

void BandMatrix::shrink_to_fit() {
  std::vector<int> diagonals = nonzero_diagonals();
  const int kl = diagonals.empty() ? 0 : std::max(0, -diagonals.front());
  const int ku = diagonals.empty() ? 0 : std::max(0, diagonals.back());
  if (kl == kl_ && ku == ku_) {
    diagonals_ = std::move(diagonals);
    return;
  }
  // In place, column after column: column j of the narrow band starts no
  // later than its rows lay in the wide one, so each move runs forwards into
  // storage already read. The capacity stays for the next operator built here.
  const std::size_t ldNew = static_cast<std::size_t>(kl + ku + 1);
  for (int j = 1; j <= n_; ++j) {
    const int i0 = first_row(j, ku), i1 = last_row(j, kl, n_);
    const std::size_t to = static_cast<std::size_t>(ku + i0 - j) + static_cast<std::size_t>(j - 1) * ldNew;
    std::copy(ab_.begin() + static_cast<std::ptrdiff_t>(index(i0, j)),
              ab_.begin() + static_cast<std::ptrdiff_t>(index(i1, j)) + 1, ab_.begin() + static_cast<std::ptrdiff_t>(to));
  }
  kl_ = kl;
  ku_ = ku;
  ab_.resize(ldNew * static_cast<std::size_t>(n_));
  diagonals_ = std::move(diagonals);
}

void band_apply(const BandMatrix& A, const std::vector<double>& x, std::vector<double>& y) {
  y.assign(x.size(), 0.0);
  band_apply_add(1.0, A, x.data(), y.data());
}

void band_apply_add(double alpha, const BandMatrix& A, const double* x, double* y) {
  // Each y(i) gathers its terms in the order of j, whatever the thread
  // count: diagonal after diagonal where the non-zero ones are known (a
  // stencil's few among the many of its band), else column by column down
  // the stored band.
  const int n = A.rows(), kl = A.kl(), ku = A.ku(), ld = A.ld();
  const double* ab = A.data();
  if (!A.diagonals().empty()) {
    for (const int d : A.diagonals()) {
      const int i0 = std::max(1, 1 - d), i1 = std::min(n, n - d);
      // ab[at + i ld] = A(i, i + d)
      const std::int64_t at = static_cast<std::int64_t>(d - 1) * ld + ku - d;
      for (int i = i0; i <= i1; ++i) y[i - 1] += ab[at + static_cast<std::int64_t>(i) * ld] * (alpha * x[i + d - 1]);
    }
    return;
  }
  for (int j = 1; j <= n; ++j) {
    const double xj = alpha * x[j - 1];
    const std::int64_t at = static_cast<std::int64_t>(j - 1) * ld + ku - j;  // ab[at + i] = A(i, j)
    for (int i = first_row(j, ku); i <= last_row(j, kl, n); ++i) y[i - 1] += ab[at + i] * xj;
  }
}

BandMatrix band_product(const BandMatrix& A, const BandMatrix& B) {
  const int n = A.rows();
  BandMatrix C(n, A.kl() + B.kl(), A.ku() + B.ku());
  if (A.grid_nx() == B.grid_nx() && A.grid_ny() == B.grid_ny()) C.set_grid(A.grid_nx(), A.grid_ny());
  for (int j = 1; j <= n; ++j)
    for (int k = first_row(j, B.ku()); k <= last_row(j, B.kl(), n); ++k) {
      const double b = B(k, j);
      for (int i = first_row(k, A.ku()); i <= last_row(k, A.kl(), n); ++i) C(i, j) += A(i, k) * b;
    }
  C.shrink_to_fit();
  return C;
}

int factor_band(const BandMatrix& a, BandLU& F) {
  const int n = a.rows();
  int al = 0, au = 0;  // the diagonals of a that hold a non-zero entry
  a.nonzero_band(al, au);
  int kl = al, ku = au;
  F = BandLU();
  F.order_ = narrower_order(a, kl, ku);
  F.n_ = n;
  F.kl_ = kl;
  F.ku_ = ku;
  const int ldab = 2 * kl + ku + 1;
  F.ab_.assign(static_cast<std::size_t>(ldab) * static_cast<std::size_t>(n), 0.0);
  F.ipiv_.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
  // The band of A goes below the kl rows that the row exchanges fill, in the
  // factors' numbering.
  auto number = [&F](int i) { return F.order_.empty() ? i : F.order_[static_cast<std::size_t>(i - 1)]; };
  for (int j = 1; j <= n; ++j) {
    const int c = number(j);
    for (int i = first_row(j, au); i <= last_row(j, al, n); ++i) {
      const double v = a(i, j);
      if (v != 0.0) F.ab_[static_cast<std::size_t>(kl + ku + number(i) - c) + static_cast<std::size_t>(c - 1) * ldab] = v;
    }
  }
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
  if (order_.empty()) {
    dgbtrs_(&trans, &n_, &kl_, &ku_, &nrhs, ab_.data(), &ldab, ipiv_.data(), B, &ldb, &info);
    assert(info == 0);
    return;
  }
  // Renumbered: A = P^T F P with (P x)(order(i)) = x(i), so A^-1 and A^-T
  // both take b to P^T F^-1 P b and P^T F^-T P b.
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<double> w(n * static_cast<std::size_t>(nrhs));
  for (int c = 0; c < nrhs; ++c)
    for (std::size_t i = 0; i < n; ++i)
      w[c * n + static_cast<std::size_t>(order_[i] - 1)] = B[i + static_cast<std::size_t>(c) * ldb];
  dgbtrs_(&trans, &n_, &kl_, &ku_, &nrhs, ab_.data(), &ldab, ipiv_.data(), w.data(), &n_, &info);
  assert(info == 0);
  for (int c = 0; c < nrhs; ++c)
    for (std::size_t i = 0; i < n; ++i)
      B[i + static_cast<std::size_t>(c) * ldb] = w[c * n + static_cast<std::size_t>(order_[i] - 1)];
}

double band_doubles(double n, double kl, double ku) { return (kl + ku + 1.0) * n; }

double band_factor_doubles(double n, double kl, double ku) { return (2.0 * kl + ku + 1.0) * n; }

}  // namespace tarvik

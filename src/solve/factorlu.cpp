// LU factorisation with partial pivoting (tiled: the same factors on any
// number of threads; double, or single beside the double matrix), the solves
// with the factors (DGETRS, or SGETRS refined with double-precision
// residuals) and the product with the factored matrix.
#include "solve/factorlu.hpp"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/passes.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/tiledlu.hpp"
#include "solve/trisolve.hpp"

namespace tarvik {

namespace {

// Corrections tried before a solve is taken as not converging: each gains
// about 7 - log10(cond A) digits, so ten mean a matrix that single precision
// cannot factor usefully.
constexpr int kMaxRefinements = 10;

constexpr std::int64_t kRowBlock = 256;  // rows per thread block of the single-precision copy

int threads_for_pass(double n2) { return loop_threads(n2 / 50.0); }

// The solves from kBlockedSolveOrder unknowns up run on the team
// (solve_factored), whatever its size: the library's solve of one vector
// runs on one thread, and its solve of several shares out their columns, a
// few each, with sums that depend on how many threads share them. On one
// core too, so that a run gives the same unknowns on any number of cores.
constexpr int kBlockedSolveOrder = 2048;

bool on_team(int n) { return n >= kBlockedSolveOrder; }

// Solves between two tries of the way that was the slower.
constexpr long kRetryEvery = 16;

// b := (P L U)^-1 b for the nrhs columns of b (ld) with the factors lu of F
// (solve_factored): several columns on the team; one on the team or on one
// thread as F.teams has found the faster, timed, with U x into upper when
// given.
template <class T>
void solve_on_team(const LUFactors& F, const T* lu, T* b, int ld, int nrhs, T* upper = nullptr) {
  if (nrhs > 1) {
    solve_factored(lu, F.order(), F.pivots.data(), b, ld, nrhs, cfg.nCores);
    return;
  }
  SolveTeams& s = F.teams;
  const long k = s.solves++;
  int way = 1;
  if (s.seconds[1] >= 0.0) way = s.seconds[0] < 0.0 ? 0 : (s.seconds[1] <= s.seconds[0] ? 1 : 0);
  if (s.seconds[0] >= 0.0 && k % kRetryEvery == 0) way = 1 - way;
  const double t0 = wall_seconds();
  solve_factored(lu, F.order(), F.pivots.data(), b, way == 1 ? cfg.nCores : 1, upper);
  s.seconds[way] = wall_seconds() - t0;
}

// Threads of the factorisation of order n: one below kSerialBlasFlops.
// The factors are the same for any team.
int factor_team(int n) { return blas_threads_for(2.0 / 3.0 * n * static_cast<double>(n) * n); }

// Double factors of F.lu, in place; a singular matrix stops the run.
void factor_double(LUFactors& F) {
  const int n = static_cast<int>(F.lu.rows());
  F.pivots.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
  const int lda = std::max(n, 1);
  const int info = factor_tiled(F.lu.data(), n, lda, F.pivots.data(), factor_team(n));
  if (info != 0) stop_run("Problem durign matrix LU factorization", StopText::Screen);
}

// The single factors give way to double factors of A, which takes F.lu.
void fall_back_to_double(LUFactors& F) {
  F.lus.deallocate();
  F.lu = std::move(F.A);
  F.A.deallocate();
  F.normA = 0.0;
  factor_double(F);
}

// F.lus := A rounded to single precision, and |A|_inf; blocks of rows in
// parallel, every row sum taken over the columns in order, a few blocks per
// thread at a time with a look for a stop signal between (a pass of seconds
// over the gigabytes of a large matrix).
void round_to_single(LUFactors& F) {
  const std::int64_t n = F.A.rows();
  F.lus.allocate_for_overwrite(n, n);
  const double* a = F.A.data();
  float* s = F.lus.data();
  const std::int64_t nBlocks = (n + kRowBlock - 1) / kRowBlock;
  double norm = 0.0;
  const int team = threads_for_pass(static_cast<double>(n) * static_cast<double>(n));
  touch_pages(s, F.lus.size(), team);
  const std::int64_t chunk = 4 * static_cast<std::int64_t>(team);
  for (std::int64_t b0 = 0; b0 < nBlocks; b0 += chunk) {
    if (b0 > 0) check_stop_signal();
    const std::int64_t b1 = std::min(nBlocks, b0 + chunk);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(max : norm)
    for (std::int64_t blk = b0; blk < b1; ++blk) {
      const std::int64_t i0 = blk * kRowBlock, i1 = std::min(n, i0 + kRowBlock);
      double rowSum[kRowBlock] = {};
      for (std::int64_t j = 0; j < n; ++j) {
        const double* aj = a + j * n;
        float* sj = s + j * n;
        for (std::int64_t i = i0; i < i1; ++i) {
          sj[i] = static_cast<float>(aj[i]);
          rowSum[i - i0] += std::fabs(aj[i]);
        }
      }
      for (std::int64_t i = 0; i < i1 - i0; ++i) norm = std::max(norm, rowSum[i]);
    }
  }
  F.normA = norm;
}

// R := B - A X for nrhs columns (A double, ld n; B with ld ldb; X and R with ld n).
void residual_with_matrix(const LUFactors& F, const double* b, int ldb, const double* x, int nrhs,
                          double* r) {
  const int n = F.order();
  for (int j = 0; j < nrhs; ++j)
    std::copy(b + static_cast<std::int64_t>(j) * ldb, b + static_cast<std::int64_t>(j) * ldb + n,
              r + static_cast<std::int64_t>(j) * n);
  gemm_rows(n, n, nrhs, -1.0, F.A.data(), n, x, n, 1.0, r, n);
}

// d := (P L U)^-1 d with the single factors, for nrhs columns of d (ld n).
void solve_single(const LUFactors& F, double* d, int nrhs, std::vector<float>& work) {
  int n = F.order();
  const std::int64_t len = static_cast<std::int64_t>(n) * nrhs;
  work.resize(static_cast<std::size_t>(len));
  for (std::int64_t k = 0; k < len; ++k) work[static_cast<std::size_t>(k)] = static_cast<float>(d[k]);
  if (on_team(n)) {
    solve_on_team(F, F.lus.data(), work.data(), n, nrhs);
  } else {
    // On one thread: the library's threads would share the columns out.
    int info = 0;
    const BlasThreads one(1);
    sgetrs_("N", &n, &nrhs, F.lus.data(), &n, F.pivots.data(), work.data(), &n, &info);
  }
  for (std::int64_t k = 0; k < len; ++k) d[k] = static_cast<double>(work[static_cast<std::size_t>(k)]);
}

// The backward error of every column within that of a double solve.
bool converged(const LUFactors& F, const double* x, const double* r, int nrhs) {
  const int n = F.order();
  const double tol = F.normA * (DBL_EPSILON / 2.0) * std::sqrt(static_cast<double>(n));
  for (int j = 0; j < nrhs; ++j) {
    double xMax = 0.0, rMax = 0.0;
    const double* xj = x + static_cast<std::int64_t>(j) * n;
    const double* rj = r + static_cast<std::int64_t>(j) * n;
    for (int i = 0; i < n; ++i) {
      xMax = std::max(xMax, std::fabs(xj[i]));
      rMax = std::max(rMax, std::fabs(rj[i]));
    }
    // Written so that a not-a-number anywhere reads as not converged.
    if (!(rMax <= xMax * tol)) return false;
  }
  return true;
}

// X := A^-1 B by the single factors and refinement (X, R with ld n); false
// when it does not converge within kMaxRefinements corrections.
bool solve_refined(const LUFactors& F, const double* b, int ldb, int nrhs, double* x, double* r) {
  const int n = F.order();
  const std::int64_t len = static_cast<std::int64_t>(n) * nrhs;
  std::vector<float> work;
  for (int j = 0; j < nrhs; ++j)
    std::copy(b + static_cast<std::int64_t>(j) * ldb, b + static_cast<std::int64_t>(j) * ldb + n,
              x + static_cast<std::int64_t>(j) * n);
  solve_single(F, x, nrhs, work);
  for (int it = 0;; ++it) {
    check_stop_signal();  // each pass reads the matrix of gigabytes
    residual_with_matrix(F, b, ldb, x, nrhs, r);
    if (converged(F, x, r, nrhs)) return true;
    if (it == kMaxRefinements) return false;
    solve_single(F, r, nrhs, work);
    for (std::int64_t k = 0; k < len; ++k) x[k] += r[k];
  }
}

// B := A^-1 B with the double factors; U X into upper when given (one
// column, on the team).
void solve_double(const LUFactors& F, double* b, int nrhs, int ld, double* upper = nullptr) {
  int n = F.order();
  if (on_team(n)) {
    solve_on_team(F, F.lu.data(), b, ld, nrhs, upper);
    return;
  }
  assert(!upper);
  // On one thread: the library's threads would share the columns out.
  const BlasThreads one(1);
  int info = 0;
  dgetrs_("N", &n, &nrhs, F.lu.data(), &n, F.pivots.data(), b, &ld, &info);
}

// Y := P Y for the nrhs columns of Y (ld n): the interchanges of the
// factorisation undone, the last first.
void undo_interchanges(const LUFactors& F, double* y, int nrhs) {
  const int n = F.order();
  for (int j = 0; j < nrhs; ++j) {
    double* yj = y + static_cast<std::int64_t>(j) * n;
    for (int i = n - 1; i >= 0; --i) {
      const int p = F.pivots[static_cast<std::size_t>(i)] - 1;
      if (p != i) std::swap(yj[i], yj[p]);
    }
  }
}

// Y := P L X with the double factors, for the nrhs columns of X and Y (ld n).
void apply_lower(const LUFactors& F, const double* x, int nrhs, double* y) {
  const int n = F.order();
  trmm_rows(true, n, nrhs, F.lu.data(), n, x, n, y, n);
  undo_interchanges(F, y, nrhs);
}

// Y := P L U X with the double factors, for the nrhs columns of X and Y (ld
// n), in row tiles of a fixed size: the same for any thread count.
void apply_factors(const LUFactors& F, const double* x, int nrhs, double* y) {
  const int n = F.order();
  std::vector<double> ux(static_cast<std::size_t>(n) * static_cast<std::size_t>(nrhs));
  trmm_rows(false, n, nrhs, F.lu.data(), n, x, n, ux.data(), n);
  apply_lower(F, ux.data(), nrhs, y);
}

// R := B - A X from the double factors, A X = P (L (U X)) (X, R with ld n);
// U X taken from upper when given (one column).
void residual_with_factors(const LUFactors& F, const double* b, int ldb, const double* x, int nrhs,
                           double* r, const double* upper = nullptr) {
  int n = F.order();
  if (nrhs == 1 && upper)
    apply_lower(F, upper, 1, r);
  else
    apply_factors(F, x, nrhs, r);
  for (int j = 0; j < nrhs; ++j) {
    double* rj = r + static_cast<std::int64_t>(j) * n;
    const double* bj = b + static_cast<std::int64_t>(j) * ldb;
    for (int i = 0; i < n; ++i) rj[i] = bj[i] - rj[i];
  }
}

}  // namespace

void factor_lu(DArray& A, LUFactors& F, LUPrecision precision) {
  F = LUFactors();
  if (precision == LUPrecision::Mixed && A.rows() >= 1) {
    F.A = std::move(A);
    A.deallocate();
    round_to_single(F);
    const int n = static_cast<int>(F.A.rows());
    F.pivots.assign(static_cast<std::size_t>(n), 0);
    const int info = factor_tiled(F.lus.data(), n, n, F.pivots.data(), factor_team(n));
    // A zero pivot in single precision (a matrix singular or nearly so, or
    // entries beyond its range) leaves the work to the double factors.
    if (info != 0 || !std::isfinite(F.normA)) fall_back_to_double(F);
  } else {
    F.lu = std::move(A);
    A.deallocate();
    factor_double(F);
  }
  WRITEMSG("LU factorization done");
}

void solve_lu(LUFactors& F, double* b, int nrhs, int ldb, double* residual) {
  const int n = F.order();
  if (n < 1 || nrhs < 1) return;
  const int ld = std::max(ldb, n);
  const std::int64_t len = static_cast<std::int64_t>(n) * nrhs;
  if (F.mixed()) {
    std::vector<double> x(static_cast<std::size_t>(len)), r(static_cast<std::size_t>(len));
    if (solve_refined(F, b, ld, nrhs, x.data(), r.data())) {
      for (int j = 0; j < nrhs; ++j)
        std::copy(x.begin() + static_cast<std::int64_t>(j) * n,
                  x.begin() + static_cast<std::int64_t>(j + 1) * n, b + static_cast<std::int64_t>(j) * ld);
      if (residual) std::copy(r.begin(), r.end(), residual);
      return;
    }
    fall_back_to_double(F);
  }
  std::vector<double> b0;
  if (residual) {
    b0.resize(static_cast<std::size_t>(len));
    for (int j = 0; j < nrhs; ++j)
      std::copy(b + static_cast<std::int64_t>(j) * ld, b + static_cast<std::int64_t>(j) * ld + n,
                b0.begin() + static_cast<std::int64_t>(j) * n);
  }
  // One column on the team gives U x as it goes: A x = P L (U x) then
  // takes one pass over the factors, not two.
  std::vector<double> upper(residual && nrhs == 1 && on_team(n) ? n : 0);
  solve_double(F, b, nrhs, ld, upper.empty() ? nullptr : upper.data());
  if (!residual) return;
  std::vector<double> x(static_cast<std::size_t>(len));
  for (int j = 0; j < nrhs; ++j)
    std::copy(b + static_cast<std::int64_t>(j) * ld, b + static_cast<std::int64_t>(j) * ld + n,
              x.begin() + static_cast<std::int64_t>(j) * n);
  residual_with_factors(F, b0.data(), n, x.data(), nrhs, residual, upper.empty() ? nullptr : upper.data());
}

const DArray& solve_lu_columns(LUFactors& F, const DArray& W) {
  SolvedColumns& c = F.solved;
  const bool same = c.W.allocated() && W.allocated() && c.W.rows() == W.rows() && c.W.cols() == W.cols() &&
                    (W.size() == 0 || std::memcmp(c.W.data(), W.data(),
                                                  sizeof(double) * static_cast<std::size_t>(W.size())) == 0);
  if (same) return c.Z;
  c.W = W;
  c.Z = W;
  c.R.deallocate();
  const int m = static_cast<int>(W.cols());
  if (F.mixed() && W.rows() == F.order() && m >= 1) {
    // The refinement forms the residual anyway: it is kept for the asking.
    c.R.allocate_for_overwrite(W.rows(), m);
    solve_lu(F, c.Z.data(), m, static_cast<int>(W.rows()), c.R.data());
  } else {
    solve_lu(F, c.Z.data(), m, static_cast<int>(W.rows()));
  }
  return c.Z;
}

const DArray& solved_residual(LUFactors& F) {
  SolvedColumns& c = F.solved;
  if (!c.R.allocated()) {
    c.R.allocate_for_overwrite(c.Z.rows(), c.Z.cols());
    if (c.Z.size() > 0)
      residual_with_factors(F, c.W.data(), static_cast<int>(c.W.rows()), c.Z.data(),
                            static_cast<int>(c.Z.cols()), c.R.data());
  }
  return c.R;
}

void apply_lu(const LUFactors& F, const double* x, double* y) {
  const int n = F.order();
  if (n < 1) return;
  if (F.mixed()) {
    gemv_rows(n, n, 1.0, F.A.data(), n, x, 0.0, y);
    return;
  }
  apply_factors(F, x, 1, y);
}

}  // namespace tarvik

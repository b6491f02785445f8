// The tiled LU factorisation: factors that are the same bits on any team,
// that reproduce the matrix as P L U, row interchanges where the diagonal is
// weak, and the first exactly zero pivot of a singular matrix, as the
// library's xGETRF reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run/blas.hpp"
#include "run/stop.hpp"
#include "solve/tiledlu.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// A random non-symmetric matrix with a weak diagonal, so that partial
// pivoting interchanges rows at nearly every column (leading dimension ld >= n).
template <class T>
std::vector<T> weak_diagonal(int n, int ld) {
  std::vector<T> a(static_cast<std::size_t>(ld) * n, T(0));
  std::mt19937_64 gen(2718);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(j) * ld + i] = static_cast<T>((i == j ? 1e-3 : 0.0) + u(gen));
  return a;
}

int getrf(int n, double* a, int lda, int* ipiv) {
  int info = 0;
  dgetrf_(&n, &n, a, &lda, ipiv, &info);
  return info;
}
int getrf(int n, float* a, int lda, int* ipiv) {
  int info = 0;
  sgetrf_(&n, &n, a, &lda, ipiv, &info);
  return info;
}

// Largest |P L U - A| over columns j of a (every stride-th), relative to the
// largest |a_ij|.
template <class T>
double reconstruction_error(const std::vector<T>& a, const std::vector<T>& lu, const std::vector<int>& ipiv,
                            int n, int ld, int stride) {
  double err = 0.0, amax = 0.0;
  std::vector<double> col(static_cast<std::size_t>(n));
  for (int j = 0; j < n; j += stride) {
    // L (U e_j), then the interchanges undone, the last first.
    std::fill(col.begin(), col.end(), 0.0);
    for (int k = 0; k <= j; ++k) {
      const double u = lu[static_cast<std::size_t>(j) * ld + k];
      col[k] += u;
      for (int i = k + 1; i < n; ++i) col[i] += lu[static_cast<std::size_t>(k) * ld + i] * u;
    }
    for (int i = n - 1; i >= 0; --i) std::swap(col[i], col[ipiv[i] - 1]);
    for (int i = 0; i < n; ++i) {
      const double aij = a[static_cast<std::size_t>(j) * ld + i];
      err = std::max(err, std::fabs(col[i] - aij));
      amax = std::max(amax, std::fabs(aij));
    }
  }
  return err / amax;
}

template <class T>
void check_teams(int n, double tol) {
  const int ld = n + 3;  // the rows past the order stay as they are
  const std::vector<T> a = weak_diagonal<T>(n, ld);
  std::vector<T> lu1 = a;
  std::vector<int> piv1(n);
  ASSERT_EQ(factor_tiled(lu1.data(), n, ld, piv1.data(), 1), 0);
  for (const int team : {2, 3, 4}) {
    SCOPED_TRACE("team " + std::to_string(team));
    std::vector<T> lu = a;
    std::vector<int> piv(n);
    EXPECT_EQ(factor_tiled(lu.data(), n, ld, piv.data(), team), 0);
    EXPECT_EQ(piv, piv1);
    EXPECT_EQ(std::memcmp(lu.data(), lu1.data(), sizeof(T) * lu.size()), 0);
  }
  EXPECT_LT(reconstruction_error(a, lu1, piv1, n, ld, std::max(1, n / 50)), tol);
  int swaps = 0;
  for (int i = 0; i < n; ++i) swaps += piv1[i] != i + 1;
  EXPECT_GE(swaps, n / 2);
  for (int i = n; i < ld; ++i) EXPECT_EQ(lu1[i], a[i]);
}

// Orders within one panel and across several, none a multiple of the panel
// width or of a tile side; at 1,300 the tiles of the first steps are larger
// than those of the last.
TEST(TiledLU, SameFactorsOnAnyTeamAndTheyReproduceTheMatrix) {
  for (const int n : {1, 7, 300, 1300}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    check_teams<double>(n, 1e-12);
    check_teams<float>(n, 1e-4);
  }
}

// An order within one panel is the library's factorisation itself.
TEST(TiledLU, OnePanelIsTheLibrarysFactorisation) {
  constexpr int n = 50;
  std::vector<double> a = weak_diagonal<double>(n, n), b = a;
  std::vector<int> pa(n), pb(n);
  EXPECT_EQ(factor_tiled(a.data(), n, n, pa.data(), 4), 0);
  EXPECT_EQ(getrf(n, b.data(), n, pb.data()), 0);
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0);
}

// Two columns of zeros in the second and third panels: U(i,i) is exactly
// zero at the first of them, reported as the library reports it, and the
// factorisation goes on to the end.
template <class T>
void check_singular() {
  constexpr int n = 400;
  std::vector<T> a = weak_diagonal<T>(n, n);
  for (const int j : {199, 300}) std::fill(a.begin() + j * n, a.begin() + (j + 1) * n, T(0));
  std::vector<T> ref = a;
  std::vector<int> piv(n), pref(n);
  EXPECT_EQ(getrf(n, ref.data(), n, pref.data()), 200);
  for (const int team : {1, 3}) {
    std::vector<T> lu = a;
    EXPECT_EQ(factor_tiled(lu.data(), n, n, piv.data(), team), 200);
    EXPECT_EQ(lu[199 * n + 199], T(0));
    EXPECT_EQ(lu[300 * n + 300], T(0));
    for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(lu[i * n + i])) << i;
  }
}

TEST(TiledLU, SingularMatrixGivesTheFirstZeroPivot) {
  check_singular<double>();
  check_singular<float>();
}

// A stop signal during the factorisation (seen: honoured 48 s later, once a
// factorisation of order 20,562 had ended) stops the run within the step it
// comes in: the columns beyond the next panel are left as they were.
TEST(TiledLU, StopSignalEndsTheFactorisationWithinAStep) {
  reset_state();
  paths.workDir = test::scratch_dir().string() + "/";
  constexpr int n = 1024;
  const std::vector<double> a = weak_diagonal<double>(n, n);
  std::vector<int> piv(n);
  clear_stop_signal();
  install_stop_signals();
  for (const int team : {1, 3}) {
    SCOPED_TRACE(team);
    std::vector<double> lu = a;
    raise(SIGTERM);
    testing::internal::CaptureStdout();
    EXPECT_THROW(factor_tiled(lu.data(), n, n, piv.data(), team), RunStop);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error ! The run has been ended by SIGTERM."),
              std::string::npos);
    EXPECT_TRUE(std::equal(lu.begin() + 256 * n, lu.end(), a.begin() + 256 * n));
  }
  signal(SIGTERM, SIG_DFL);
  reset_state();
}

}  // namespace
}  // namespace tarvik

// The team solve with LU factors: a matrix that pivots, an order that is not
// a whole number of blocks, double and single factors. The solution is that
// of LAPACK's solve to rounding and the same to the last bit on any team.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "run/blas.hpp"
#include "solve/trisolve.hpp"

namespace tarvik {
namespace {

template <class T>
struct Lapack;
template <>
struct Lapack<double> {
  static void getrf(int n, double* a, int* p) {
    int info = 0;
    dgetrf_(&n, &n, a, &n, p, &info);
    ASSERT_EQ(info, 0);
  }
  static void getrs(int n, const double* a, const int* p, double* b) {
    int info = 0, one = 1;
    dgetrs_("N", &n, &one, a, &n, p, b, &n, &info);
  }
  static constexpr double kTol = 1e-12;
};
template <>
struct Lapack<float> {
  static void getrf(int n, float* a, int* p) {
    int info = 0;
    sgetrf_(&n, &n, a, &n, p, &info);
    ASSERT_EQ(info, 0);
  }
  static void getrs(int n, const float* a, const int* p, float* b) {
    int info = 0, one = 1;
    sgetrs_("N", &n, &one, a, &n, p, b, &n, &info);
  }
  static constexpr double kTol = 2e-4;
};

template <class T>
void check_team_solves() {
  constexpr int n = 333;  // two whole blocks and part of a third
  std::vector<T> a(static_cast<std::size_t>(n) * n), b(n);
  // Off-diagonal terms larger than the diagonal: partial pivoting swaps rows.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(j) * n + i] =
          static_cast<T>(std::sin(0.7 * i * i + 1.3 * j + 0.1 * i * j));
  for (int i = 0; i < n; ++i) b[i] = static_cast<T>(std::cos(0.05 * i));
  std::vector<int> p(n);
  Lapack<T>::getrf(n, a.data(), p.data());
  int swaps = 0;
  for (int i = 0; i < n; ++i) swaps += p[i] != i + 1;
  ASSERT_GT(swaps, n / 4);

  std::vector<T> lapack = b;
  Lapack<T>::getrs(n, a.data(), p.data(), lapack.data());
  double scale = 0.0;
  for (T v : lapack) scale = std::max(scale, std::fabs(static_cast<double>(v)));
  std::vector<T> one = b;
  solve_factored(a.data(), n, p.data(), one.data(), 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(one[i], lapack[i], Lapack<T>::kTol * scale) << i;
  for (const int team : {2, 3, 8}) {
    SCOPED_TRACE(team);
    std::vector<T> x = b;
    solve_factored(a.data(), n, p.data(), x.data(), team);
    EXPECT_EQ(std::memcmp(x.data(), one.data(), sizeof(T) * n), 0);
  }
}

TEST(TeamSolve, DoubleFactors) { check_team_solves<double>(); }
TEST(TeamSolve, SingleFactors) { check_team_solves<float>(); }

}  // namespace
}  // namespace tarvik

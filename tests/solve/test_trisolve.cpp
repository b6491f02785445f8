// The team solve with LU factors: a matrix that pivots, orders that are not
// a whole number of blocks (one of a few blocks, one whose updates every
// thread shares), double and single factors. The solution is that
// of LAPACK's solve to rounding and the same to the last bit on any team,
// and so is the product U x that the solve gives beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "run/blas.hpp"
#include "solve/trisolve.hpp"

namespace tarvik {
namespace {

// The factorisation and solve of LAPACK for T, and the tolerance of T.
template <class T>
using Getrf = void (*)(const int*, const int*, T*, const int*, int*, int*);
template <class T>
using Getrs = void (*)(const char*, const int*, const int*, const T*, const int*, const int*, T*, const int*,
                       int*);

template <class T>
void check_team_solves(Getrf<T> getrf, Getrs<T> getrs, int n, double tol) {
  std::vector<T> a(static_cast<std::size_t>(n) * n), b(n);
  // A matrix without a dominant diagonal: partial pivoting swaps rows.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(j) * n + i] = static_cast<T>(std::sin(0.7 * i * i + 1.3 * j + 0.1 * i * j));
  for (int i = 0; i < n; ++i) b[i] = static_cast<T>(std::cos(0.05 * i));
  std::vector<int> p(n);
  int info = 0;
  const int one = 1;
  getrf(&n, &n, a.data(), &n, p.data(), &info);
  ASSERT_EQ(info, 0);
  int swaps = 0;
  for (int i = 0; i < n; ++i) swaps += p[i] != i + 1;
  ASSERT_GT(swaps, n / 4);

  std::vector<T> lapack = b;
  getrs("N", &n, &one, a.data(), &n, p.data(), lapack.data(), &n, &info);
  ASSERT_EQ(info, 0);
  double scale = 0.0;
  for (T v : lapack) scale = std::max(scale, std::fabs(static_cast<double>(v)));
  std::vector<T> single = b, upperOne(n);
  solve_factored(a.data(), n, p.data(), single.data(), 1, upperOne.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(single[i], lapack[i], tol * scale) << i;
  // U x against the product of the upper factor and the solution, to the
  // rounding of sums of |U| |x|.
  std::vector<double> ux(n, 0.0), size(n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) {
      const double term = static_cast<double>(a[static_cast<std::size_t>(j) * n + i]) * single[j];
      ux[i] += term;
      size[i] += std::fabs(term);
    }
  for (int i = 0; i < n; ++i) EXPECT_NEAR(upperOne[i], ux[i], tol * size[i]) << i;
  // A team of more threads than a block has column groups leaves some idle.
  for (const int team : {2, 3, 8, 12}) {
    SCOPED_TRACE(testing::Message() << "n " << n << ", team " << team);
    std::vector<T> x = b, upper(n), plain = b;
    solve_factored(a.data(), n, p.data(), x.data(), team, upper.data());
    EXPECT_EQ(std::memcmp(x.data(), single.data(), sizeof(T) * n), 0);
    EXPECT_EQ(std::memcmp(upper.data(), upperOne.data(), sizeof(T) * n), 0);
    solve_factored(a.data(), n, p.data(), plain.data(), team);
    EXPECT_EQ(std::memcmp(plain.data(), single.data(), sizeof(T) * n), 0);
  }
}

TEST(TeamSolve, DoubleFactors) {
  for (const int n : {333, 1700}) check_team_solves<double>(dgetrf_, dgetrs_, n, 1e-12);
}
TEST(TeamSolve, SingleFactors) {
  for (const int n : {333, 1700}) check_team_solves<float>(sgetrf_, sgetrs_, n, 2e-4);
}

}  // namespace
}  // namespace tarvik

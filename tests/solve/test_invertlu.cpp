// Dense inversion: known inverses, the same array as input and output, the
// messages of a successful call and the stop on a singular matrix.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/invertlu.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Checks the dense and band inversion routines and the two product routines against small matrices
// whose results can be worked out by hand, and one larger matrix by multiplying back. Matrices are
// typed in row by row and turned by from_rows into arrays indexed from 1, so entry (2,3) of a 3x3
// matrix comes from position 1 * 3 + 2 = 5 of the list. Standard output is captured around the
// INVERTLU and INVERTBAND calls, as their messages are part of what is checked.
DArray from_rows(int n, const std::vector<double>& rowMajor) {
  DArray a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = rowMajor[(i - 1) * n + (j - 1)];
  return a;
}

class InvertLUTest : public test::StateTest {};

struct InverseCase {
  const char* name;
  int n;
  std::vector<double> a;     // row-major
  std::vector<double> ainv;  // row-major, exact
};

TEST_F(InvertLUTest, KnownInverses) {
  // The 3x3 matrix has determinant -24 + 40 - 15 = 1, which is why its inverse is all integers.
  // The last case has a zero as its first pivot, so elimination without a row exchange would
  // divide by zero.
  const InverseCase cases[] = {
      {"1x1", 1, {4.0}, {0.25}},
      {"3x3 integer inverse", 3, {1, 2, 3, 0, 1, 4, 5, 6, 0}, {-24, 18, 5, 20, -15, -4, -5, 4, 1}},
      {"needs pivoting", 2, {0, 1, 2, 0}, {0, 0.5, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DArray a = from_rows(c.n, c.a);
    // Kept for the comparison after the call: with separate arrays the input must come back
    // unchanged.
    const DArray a0 = a;
    DArray ainv(c.n, c.n);
    testing::internal::CaptureStdout();
    INVERTLU(c.n, a, ainv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "LU factorization done\nInversion done\n");
    const DArray expected = from_rows(c.n, c.ainv);
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) {
        EXPECT_TRUE(Approx(ainv(i, j), expected(i, j), 1e-12)) << i << "," << j;
        EXPECT_EQ(a(i, j), a0(i, j)) << "input changed at " << i << "," << j;
      }
  }
}

TEST_F(InvertLUTest, SameArrayForInputAndOutput) {
  DArray a = from_rows(3, {1, 2, 3, 0, 1, 4, 5, 6, 0});
  testing::internal::CaptureStdout();
  // Results land in the array being read, so the routine must be done with the input before it
  // overwrites it.
  INVERTLU(3, a, a);
  // The text is dropped, but the capture must still be ended, since Google Test allows one stdout
  // capture at a time.
  testing::internal::GetCapturedStdout();
  const DArray expected = from_rows(3, {-24, 18, 5, 20, -15, -4, -5, 4, 1});
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(Approx(a(i, j), expected(i, j), 1e-12)) << i << "," << j;
}

TEST_F(InvertLUTest, InverseTimesMatrixIsIdentityOnALargerMatrix) {
  const int n = 60;
  DArray a(n, n);
  // The 1/(i+j) part is symmetric positive definite, so adding 2 on the diagonal keeps every
  // eigenvalue above 2. The matrix is well conditioned, which lets the bound below be as tight as
  // 1e-13.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = 1.0 / (i + j) + (i == j ? 2.0 : 0.0);
  // Left without a size on purpose: INVERTLU has to give it one.
  DArray ainv;
  testing::internal::CaptureStdout();
  INVERTLU(n, a, ainv);
  testing::internal::GetCapturedStdout();
  double worst = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += a(i, k) * ainv(k, j);
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-13);
}

TEST_F(InvertLUTest, SingularMatrixStopsWithStatus10AndScreenOnlyText) {
  // The dense inverse and the band factors that stand for one stop alike.
  DArray a = from_rows(3, {1, 0, 3, 2, 0, 4, 5, 0, 6});  // zero second column
  // With n = 3, two diagonals on each side of the main one cover the full matrix, so the band
  // holds the same singular matrix as a.
  BandMatrix band(3, 2, 2);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) band(i, j) = a(i, j);
  const std::function<void()> inversions[] = {[&] {
                                                DArray ainv(3, 3);
                                                INVERTLU(3, a, ainv);
                                              },
                                              [&] {
                                                BandLU F;
                                                INVERTBAND(3, band, F);
                                              }};
  for (const auto& invert : inversions) {
    const auto dir = test::scratch_dir();
    // The stop writes status.dat under this directory, where the check below looks for it.
    paths.workDir = dir.string() + "/";
    ASSERT_TRUE(open_log((dir / "case.log").string()));
    testing::internal::CaptureStdout();
    EXPECT_THROW(invert(), RunStop);
    const std::string out = testing::internal::GetCapturedStdout();
    // Closed before the file is read, so that an empty case.log means the message went to the
    // screen alone.
    close_log();
    EXPECT_EQ(out, "Problem durign matrix LU factorization\n");
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    EXPECT_EQ(test::read_file(dir / "case.log"), "");
  }
}

TEST_F(InvertLUTest, InvertInfluMatInvertsTheLeadingBlockOfEachBody) {
  cfg.nBodies = 2;
  sys.bodies.allocate(2);
  const std::vector<double> blocks[2] = {{2, 1, 1, 3}, {4, 0, 0, 0.5}};
  for (int b = 1; b <= 2; ++b) {
    Body& body = sys.bodies(b);
    body.nPanels = 2;
    body.influMu.allocate(2, 4);  // two panels, four unknowns in all
    // Columns 3 and 4 hold 99 as filler; if they entered the inversion, the results would be off.
    // The first block has determinant 5, so its inverse is {3, -1, -1, 2} / 5.
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 2; ++i) body.influMu(i, j) = j <= 2 ? blocks[b - 1][(i - 1) * 2 + j - 1] : 99.0;
  }
  // Takes no arguments: it works from cfg.nBodies and sys.bodies, which must be filled first.
  INVERTINFLUMAT();
  const std::vector<double> inverses[2] = {{0.6, -0.2, -0.2, 0.4}, {0.25, 0, 0, 2}};
  for (int b = 1; b <= 2; ++b)
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        EXPECT_TRUE(Approx(sys.bodies(b).influMuInv(i, j), inverses[b - 1][(i - 1) * 2 + j - 1], 1e-14));
}

TEST_F(InvertLUTest, DenseProductsAndTheirEmptyCases) {
  const DArray a = from_rows(2, {1, 2, 3, 4});
  const DArray b = from_rows(2, {5, 6, 7, 8});
  DArray r(2, 2);
  MATPROD(a, b, r, 2, 2, 2, 2);
  const double ab[2][2] = {{19, 22}, {43, 50}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(r(i, j), ab[i - 1][j - 1]);
  // Filled with 7 so that the zeros found afterwards must have been written by the call, not left
  // over. The same is done with 5 for y below.
  r.fill(7.0);
  MATPROD(a, b, r, 2, 0, 2, 2);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r(i), 0.0) << "ca = 0 gives R = 0";

  DArray x(2), y(2);
  x(1) = 1.0;
  x(2) = -1.0;
  // Rows give 1 - 2 and 3 - 4, both -1; small integers are exact in double, so plain equality will
  // do.
  MATVECPROD(a, x, 2, 2, y);
  EXPECT_EQ(y(1), -1.0);
  EXPECT_EQ(y(2), -1.0);
  y.fill(5.0);
  MATVECPROD(a, x, 2, 0, y);
  EXPECT_EQ(y(1), 0.0);
  EXPECT_EQ(y(2), 0.0);
}

}  // namespace
}  // namespace tarvik

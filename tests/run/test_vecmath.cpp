// Vector, rotation, edge-number, quaternion and string helpers.
#include <gtest/gtest.h>

#include "run/vecmath.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Components count from 1, and each is compared on its own, so a failure names the one that is
// off.
void expect_near(const Vec3& a, const Vec3& b, double tol = 1e-14) {
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(test::Approx(a(i), b(i), tol)) << "component " << i;
}

// Angles are in degrees and turn right-handed about the axis. For "offset centre", (2,1,5) less
// the centre (1,1,5) is (1,0,0), which a quarter turn about z takes to (0,1,0); adding the centre
// back gives (1,2,5).
TEST(VecMath, RotatePoint) {
  const struct {
    const char* name;
    Vec3 p, c, axis;
    double angle;
    Vec3 expected;
  } table[] = {
      {"quarter turn about z", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 90, {0, 1, 0}},
      {"quarter turn about x", {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 90, {0, 0, 1}},
      {"quarter turn about y", {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 90, {1, 0, 0}},
      {"negative quarter turn about z", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, -90, {0, -1, 0}},
      {"half turn about x", {0, 1, 2}, {0, 0, 0}, {1, 0, 0}, 180, {0, -1, -2}},
      {"offset centre", {2, 1, 5}, {1, 1, 5}, {0, 0, 1}, 90, {1, 2, 5}},
      {"offset centre, unnormalised axis", {3, 0, 0}, {1, 0, 0}, {0, 0, 7}, 90, {1, 2, 0}},
      {"third turn about the diagonal", {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, 120, {0, 1, 0}},
      {"angle 0", {0.3, -2, 4}, {1, 2, 3}, {1, 2, 3}, 0, {0.3, -2, 4}},
      {"full turn", {0.3, -2, 4}, {1, 2, 3}, {1, 2, 3}, 360, {0.3, -2, 4}},
      {"point on the axis", {1, 1, 4}, {1, 1, 0}, {0, 0, 1}, 37, {1, 1, 4}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // ROTATEPOINT changes the axis it is given, so the constant row needs a copy.
    Vec3 axis = row.axis;
    const Vec3 r = ROTATEPOINT(row.p, row.c, axis, row.angle);
    expect_near(r, row.expected);
    expect_near(axis, row.axis / VECNORM(row.axis));  // the caller's axis comes back normalised
    EXPECT_TRUE(test::Approx(VECDIST(r, row.c), VECDIST(row.p, row.c), 1e-14));
  }
  Vec3 axis{0, 0, 2};
  ROTATEPOINT({1, 0, 0}, {0, 0, 0}, axis, 45);
  // Exact comparison holds because 2 / 2 has no rounding.
  EXPECT_EQ(axis, Vec3(0, 0, 1));
}

// A zero axis has no direction to normalise. The result is not finite, and neither is the axis
// handed back, so a caller must rule this out beforehand.
TEST(VecMath, RotatePointZeroAxisGivesNonFinite) {
  Vec3 axis{0, 0, 0};
  const Vec3 r = ROTATEPOINT({1, 0, 0}, {0, 0, 0}, axis, 30);
  EXPECT_FALSE(std::isfinite(r(1)));
  EXPECT_FALSE(std::isfinite(axis(1)));
}

// Edge k joins corners k and k + 1, and edge 4 closes the panel from 4 to 1. The order of the
// corners does not matter; a repeated corner gives its own number.
TEST(VecMath, EdgeNumbers) {
  const int table[][3] = {{1, 2, 1}, {2, 1, 1}, {2, 3, 2}, {3, 2, 2}, {3, 4, 3},
                          {4, 3, 3}, {1, 4, 4}, {4, 1, 4}, {2, 2, 2}, {4, 4, 4}};
  for (const auto& row : table) EXPECT_EQ(EDGENUMQ(row[0], row[1]), row[2]) << row[0] << "," << row[1];
}

TEST(VecMath, Products) {
  const Vec3 a{1, 2, 3}, b{-4, 5, 0.5};
  expect_near(VECCROSS(a, b), {2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4});
  // The cross product is (-14, -12.5, 13), so the sum is -14 - 25 + 39. Every term is exact in
  // binary, which allows a test for exactly zero.
  EXPECT_EQ(VECDOT(VECCROSS(a, b), a), 0.0);
  EXPECT_EQ(VECDOT(a, b), -4 + 10 + 1.5);
  EXPECT_EQ(VECDIST(a, Vec3{4, 6, 3}), 5.0);
  // 9 + 16 + 144 = 169 gives 13; reading either 100 would change the result.
  const double longer[5] = {3, 4, 12, 100, 100};
  EXPECT_EQ(VECNORM(longer), 13.0);  // the first three entries only
}

TEST(VecMath, Quaternions) {
  const Quat i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
  const Quat ij = QUATPROD(i, j);
  EXPECT_EQ(ij.w, 0.0);
  EXPECT_EQ(ij.z, 1.0);  // i j = k
  const Quat ji = QUATPROD(j, i);
  // Swapping the factors flips the sign, so this pins the order of the arguments.
  EXPECT_EQ(ji.z, -1.0);
  const Quat kk = QUATPROD(k, k);
  EXPECT_EQ(kk.w, -1.0);
  const Quat q{1, 2, -1, 3};
  // The squared norm of q is 15, so the inverse holds fifteenths that round; hence the tolerance.
  const Quat one = QUATPROD(q, QUATINV(q));
  EXPECT_TRUE(test::Approx(one.w, 1, 1e-15));
  EXPECT_TRUE(test::Approx(one.x, 0, 1e-15));
  EXPECT_TRUE(test::Approx(one.y, 0, 1e-15));
  EXPECT_TRUE(test::Approx(one.z, 0, 1e-15));
}

TEST(VecMath, StringHelpers) {
  int first = 0, last = 0;
  STRBOUNDS("   ", first, last);
  // A blank string gives 1 and 1, not an empty range.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  STRBOUNDS("  ab c  ", first, last);
  // Positions count from 1 and include both ends; the blank between b and c stays inside.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 6);
  // The result is the position of the first character outside the set, or 0 if there is none, as
  // for an empty string.
  EXPECT_EQ(STRVERIFY("12321", "123"), 0);
  EXPECT_EQ(STRVERIFY("", "123"), 0);
  EXPECT_EQ(STRVERIFY("12a3", "123"), 3);
}

}  // namespace
}  // namespace tarvik

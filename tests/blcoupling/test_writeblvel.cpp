// Velocity file of the boundary-layer solver: the stagnation panel of each
// strip, the rounded split index, the linear stretch of the arc lengths, the
// interpolated points (exact for a velocity quadratic in arc length) and the
// file layout.
#include <gtest/gtest.h>

#include <cmath>

#include "blcoupling/blfixtures.hpp"
#include "blcoupling/blstate.hpp"
#include "blcoupling/writeblvel.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

using test::Approx;

class WriteBlVelTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vyrn = test::make_solver_folder();
  }
  void allocate_state() {
    const Body& b = sys.bodies(1);
    blState.blStagStrip.allocate(b.nSpan);
    blState.blArcLen.allocate(b.nSpan, b.nChord);
    blState.blArcAligned.allocate(b.nSpan, b.nChord);
  }
  std::filesystem::path vyrn;
};

// Ten panels, the last one twice as long: L = 0.5 .. 8.5, 10, so the window
// [2.5, 7.5] holds panels 3 to 8 and both of its ends lie on panel centres.
const std::vector<double> kWindowStations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};

TEST_F(WriteBlVelTest, StagnationPanelIsLeastSpeedInsideTheMiddleHalf) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> speeds;  // panel, chordwise speed (others 5)
    double crossSpeed;                           // y velocity of the panel of least chordwise speed
    int chordwise, total;                        // expected from WRITEBLVEL and WRITEBLVEL2
  };
  const Case cases[] = {
      {"least speed outside the window", {{2, 0.0}, {6, 1.0}, {1, 0.0}}, 0.0, 6, 6},
      {"equal speeds: lower panel", {{4, 1.0}, {7, 1.0}}, 0.0, 4, 4},
      {"centre at a quarter is inside", {{3, 1.0}}, 0.0, 3, 3},
      {"centre at three quarters is inside", {{8, 1.0}}, 0.0, 8, 8},
      {"cross flow: chordwise and total speed differ", {{4, 1.0}, {6, 2.0}}, 3.0, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool total : {false, true}) {
      test::make_strip_body(1, kWindowStations, [&](double x, int) {
        const int p = static_cast<int>(x) + 1;
        double u = 5.0;
        for (auto [q, s] : c.speeds)
          if (q == p) u = s;
        return Vec3(u, p == c.speeds[0].first && c.crossSpeed > 0 ? c.crossSpeed : 0.0, 0.0);
      });
      allocate_state();
      total ? WRITEBLVEL2(1) : WRITEBLVEL(1);
      EXPECT_EQ(blState.blStagStrip(1), total ? c.total : c.chordwise);
      EXPECT_EQ(sys.bodies(1).iStag, blState.blStagStrip(1));
    }
  }
}

TEST_F(WriteBlVelTest, SplitIndexIsTheMeanRoundedHalfUp) {
  struct Case {
    const char* name;
    std::vector<int> stag;
    int k;
  };
  const Case cases[] = {{"12.5 rounds to 13", {12, 13}, 13},
                        {"12.33 rounds to 12", {12, 12, 13}, 12},
                        {"12.67 rounds to 13", {12, 13, 13}, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nS = static_cast<int>(c.stag.size());
    test::make_strip_body(nS, test::stations(30), [&](double x, int j) {
      return Vec3(std::fabs(x - (c.stag[j - 1] - 0.5)) + 0.1, 0, 0);
    });
    allocate_state();
    WRITEBLVEL(1);
    EXPECT_EQ(sys.bodies(1).iStag, c.k);
    const auto lines = test::file_lines(vyrn / "velVyrn_0001.dat");
    ASSERT_EQ(lines.size(), 2u + 29u * nS);
    EXPECT_EQ(lines[0], " Velocities on side 1 from Tarvik for Vyrn");
    EXPECT_EQ(lines[1], "  29" + std::string(4 - std::to_string(nS).size(), ' ') + std::to_string(nS));
  }
}

// Velocity quadratic in arc length with its minimum at the stagnation panel
// of each strip: three-point interpolation reproduces it exactly, so every
// written point must lie at its stretched arc length with the exact velocity.
TEST_F(WriteBlVelTest, StretchedPointsCarryTheExactVelocity) {
  const int stag[2] = {5, 7};  // mean 6 = k
  auto f = [&](double a, int j) { return 0.05 + (a - (stag[j - 1] - 0.5)) * (a - (stag[j - 1] - 0.5)); };
  test::make_strip_body(2, test::stations(12),
                        [&](double x, int j) { return Vec3(f(x, j), -2.0 * f(x, j), 0.0); });
  allocate_state();
  WRITEBLVEL(1);
  const int k = sys.bodies(1).iStag;
  ASSERT_EQ(k, 6);

  // Strip 1 (s = 5): first side L(1) = 0.5 .. L(4) = 3.5 over aligned 1..5,
  // second side L(6) = 5.5 .. L(12) = 11.5 over aligned 7..12.
  const double A1[12] = {0.5, 1.25, 2.0, 2.75, 3.5, 4.5, 5.5, 6.7, 7.9, 9.1, 10.3, 11.5};
  for (int p = 1; p <= 12; ++p) EXPECT_TRUE(Approx(blState.blArcAligned(1, p), A1[p - 1], 1e-12)) << p;
  // Strip 2 (s = 7): ends fixed, A(5) = L(6), A(6) = L(7), A(7) = L(8).
  EXPECT_DOUBLE_EQ(blState.blArcAligned(2, 1), 0.5);
  EXPECT_DOUBLE_EQ(blState.blArcAligned(2, 5), 5.5);
  EXPECT_DOUBLE_EQ(blState.blArcAligned(2, 6), 6.5);
  EXPECT_DOUBLE_EQ(blState.blArcAligned(2, 7), 7.5);
  EXPECT_DOUBLE_EQ(blState.blArcAligned(2, 12), 11.5);
  for (int p = 1; p <= 12; ++p) EXPECT_DOUBLE_EQ(blState.blArcLen(2, p), p - 0.5);

  const auto lines = test::file_lines(vyrn / "velVyrn_0001.dat");
  ASSERT_EQ(lines.size(), 2u + 2 * 11);
  for (int j = 1; j <= 2; ++j)
    for (int q = 1; q <= 11; ++q) {
      const std::string& l = lines[1 + (j - 1) * 11 + q];
      ASSERT_EQ(l.size(), 90u);
      const auto v = test::numbers_of(l);
      ASSERT_EQ(v.size(), 6u);
      const int m = q < k ? q : q + 1;  // aligned point of file point q
      const double a = blState.blArcAligned(j, m);
      SCOPED_TRACE(testing::Message() << "strip " << j << " point " << q);
      EXPECT_TRUE(Approx(v[0], a, 1e-6));  // x along the strip equals the arc length
      EXPECT_TRUE(Approx(v[1], j - 0.5, 1e-7));
      EXPECT_TRUE(Approx(v[3], f(a, j), 0, 1e-7));
      EXPECT_TRUE(Approx(v[4], -2.0 * f(a, j), 0, 1e-7));
    }
  // The first line of a strip is the centre and velocity of panel 1, as written.
  EXPECT_EQ(lines[2],
            "  0.5000000E+00  0.5000000E+00  0.0000000E+00  0.1605000E+02 -0.3210000E+02  0.0000000E+00");
}

TEST_F(WriteBlVelTest, StripWhoseStagnationIsTheSplitWritesItsOwnPanels) {
  test::make_strip_body(1, test::stations(8),
                        [](double x, int) { return Vec3(1.0 + x, 0.5 * std::fabs(x - 4.5), 0); });
  // Chordwise speed |1 + x| is least at panel 3 (x = 2.5, the first in the window).
  allocate_state();
  WRITEBLVEL(1);
  ASSERT_EQ(sys.bodies(1).iStag, 3);
  const auto lines = test::file_lines(vyrn / "velVyrn_0001.dat");
  ASSERT_EQ(lines.size(), 2u + 7);
  const int panels[7] = {1, 2, 4, 5, 6, 7, 8};
  for (int q = 0; q < 7; ++q) {
    const Panel& p = sys.bodies(1).panels(panels[q]);
    const auto v = test::numbers_of(lines[2 + q]);
    EXPECT_TRUE(Approx(v[0], p.centre.x(), 1e-7)) << q;
    EXPECT_TRUE(Approx(v[3], p.vTotal.x(), 0, 1e-7)) << q;
    EXPECT_TRUE(Approx(v[4], p.vTotal.y(), 0, 1e-7)) << q;
  }
  for (int p = 1; p <= 8; ++p) EXPECT_DOUBLE_EQ(blState.blArcAligned(1, p), blState.blArcLen(1, p));
}

TEST_F(WriteBlVelTest, TooCoarseStripStopsWithAMessage) {
  // Four panels: the split index would leave fewer than two points on a side.
  test::make_strip_body(1, test::stations(4), [](double x, int) { return Vec3(std::fabs(x - 2.0), 0, 0); });
  allocate_state();
  testing::internal::CaptureStdout();
  EXPECT_THROW(WRITEBLVEL(1), RunStop);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Refine the chordwise mesh"), std::string::npos);
}

TEST_F(WriteBlVelTest, MissingSolverFolderStops) {
  test::make_strip_body(1, test::stations(10), [](double x, int) { return Vec3(std::fabs(x - 5.0), 0, 0); });
  paths.blDir += "nowhere/";
  allocate_state();
  testing::internal::CaptureStdout();
  EXPECT_THROW(WRITEBLVEL(1), RunStop);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace tarvik

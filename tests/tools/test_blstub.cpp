// The stand-in boundary-layer solver driven through the coupling: on a strip
// in a uniform stream the shear stress and the transpiration velocity follow
// Blasius' flat-plate layer on the arc length from the stagnation point, and
// a start too close to the stagnation point fails and is retried further out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "blcoupling/blfixtures.hpp"
#include "blcoupling/blstate.hpp"
#include "blcoupling/couplebl.hpp"

namespace tarvik {
namespace {

using test::Approx;

constexpr double kU = 0.2, kNu = 1e-6, kRho = 1000.0, kH = 0.05;  // template values nu, rho; panel length

class BlStubTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vyrn = test::make_solver_folder();
    const std::filesystem::path tmpl = std::filesystem::path(TARVIK_SOURCE_DIR) / "tools" / "vyrn";
    for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux"})
      std::filesystem::copy_file(tmpl / f, vyrn / f);
    std::filesystem::copy_file(TARVIK_BLSTUB, vyrn / "intelVyrn.exe");
    cfg.blRelax = 1.0;
  }
  // Two strips of 20 panels in a uniform stream U along x, slowed to `slow`
  // on its neighbours 9 and 11 and to a tenth of that on panel 10, the
  // stagnation panel.
  void body(double slow) {
    test::make_strip_body(2, test::stations(20, 0.0, kH), [&](double x, int) {
      const int p = static_cast<int>(std::floor(x / kH)) + 1;
      return Vec3(p == 10 ? 0.1 * slow : (p == 9 || p == 11) ? slow : kU, 0, 0);
    });
  }
  std::string couple() {
    testing::internal::CaptureStdout();
    COUPLEBL();
    return testing::internal::GetCapturedStdout();
  }
  std::filesystem::path vyrn;
};

// Blasius: cf = 0.664 / sqrt(Re_s), delta* = 1.7208 s / sqrt(Re_s).
double blasius_tau(double s) { return 0.5 * kRho * kU * kU * 0.664 / std::sqrt(kU * s / kNu); }
double displacement_flux(double s) { return kU * 1.7208 * std::sqrt(kNu * s / kU); }

TEST_F(BlStubTest, UniformStreamGivesTheBlasiusLayer) {
  body(kU);
  couple();
  const Body& b = sys.bodies(1);
  ASSERT_EQ(b.iStag, 10);
  EXPECT_EQ(blState.blFailP1 + blState.blFailP2, 0);
  for (int j = 1; j <= 2; ++j)
    for (int p = 1; p <= 20; ++p) {
      SCOPED_TRACE(testing::Message() << "strip " << j << " panel " << p);
      const Panel& pan = b.panels((j - 1) * 20 + p);
      // Arc length from the stagnation point, midway between panels 9 and 11.
      const double s = std::abs(p - 10) * kH;
      if (p <= 9 || p >= 12) {
        EXPECT_TRUE(Approx(pan.tauViscX, blasius_tau(s), 0, 1e-6));
      } else {
        EXPECT_EQ(pan.tauViscX, 0.0);
      }
      EXPECT_EQ(pan.tauViscY, 0.0);
      if (p <= 8 || p >= 12) {
        // d(U delta*)/ds between this point and the one nearer the stagnation point.
        const double vt = (displacement_flux(s) - displacement_flux(s - kH)) / kH;
        EXPECT_TRUE(Approx(pan.sigmaBL, vt, 0, 1e-6));
        EXPECT_GT(pan.sigmaBL, 0.0);
      } else {
        EXPECT_EQ(pan.sigmaBL, 0.0);
      }
    }
  EXPECT_TRUE(std::filesystem::exists(vyrn / "outVyrn_0001_part2.txt"));
}

TEST_F(BlStubTest, StartNextToTheStagnationPointFailsAndIsRetriedFurtherOut) {
  body(0.005);  // the first computed points of both halves are too slow
  const std::string out = couple();
  EXPECT_NE(out.find("The boundary layer solver failed, iteration of stagnation point 1"), std::string::npos);
  EXPECT_EQ(out.find("iteration of stagnation point 2"), std::string::npos);
  EXPECT_EQ(blState.blStagShiftP1, 1);
  EXPECT_EQ(blState.blStagShiftP2, 1);
  EXPECT_EQ(blState.blFailP1 + blState.blFailP2, 0);
  // The layers now start one point further out.
  const Panel& p7 = sys.bodies(1).panels(7);
  EXPECT_GT(p7.tauViscX, 0.0);
  EXPECT_GT(p7.sigmaBL, 0.0);
}

}  // namespace
}  // namespace tarvik

// The stand-in boundary-layer solver driven through the coupling: on a strip
// in a uniform stream the shear stress and the transpiration velocity follow
// Blasius' flat-plate layer on the arc length from the stagnation point, and
// a start too close to the stagnation point fails and is retried further out.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

// Flow leaving the stagnation panel 10 both ways, too slow on panels 9 and 11
// to start a layer: after the retry each layer starts one point further out,
// at its arc length from the stagnation point (two panels), not half a panel.
TEST_F(BlStubTest, RetriedLayerStartsAtItsDistanceFromTheStagnationPoint) {
  test::make_strip_body(2, test::stations(20, 0.0, kH), [&](double x, int) {
    const int p = static_cast<int>(std::floor(x / kH)) + 1;
    const double u = p == 10 ? 0.0005 : (p == 9 || p == 11) ? 0.005 : kU;
    return Vec3(p < 10 ? -u : u, 0, 0);
  });
  couple();
  ASSERT_EQ(sys.bodies(1).iStag, 10);
  EXPECT_EQ(blState.blStagShiftP1, 1);
  EXPECT_EQ(blState.blStagShiftP2, 1);
  for (int p : {1, 5, 8, 13, 15, 20}) {  // 8 and 13: the first points with a retained stress
    SCOPED_TRACE(p);
    const Panel& pan = sys.bodies(1).panels(p);
    EXPECT_TRUE(Approx(std::fabs(pan.tauViscX), blasius_tau(std::abs(p - 10) * kH), 0, 1e-6));
  }
}

// The request list closes the deck wherever the template ends: a template of
// 60 lines gives decks of 74, and the stresses are those of a 73-line one.
TEST_F(BlStubTest, DeckTemplateOfAnotherLength) {
  const auto lines = test::file_lines(vyrn / "generic_ec_file.ec");
  std::string text;
  for (int n = 0; n < 60; ++n) text += lines[n] + "\n";
  test::write_file(vyrn / "generic_ec_file.ec", text);
  body(kU);
  couple();
  EXPECT_EQ(test::file_lines(vyrn / "part1_body_0001.ec").size(), 74u);
  for (int p : {2, 8, 13, 19}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(Approx(sys.bodies(1).panels(p).tauViscX, blasius_tau(std::abs(p - 10) * kH), 0, 1e-6));
  }
}

// A deck the stand-in cannot use is refused on standard error with exit status 1.
TEST(BlStub, RefusesDecksItCannotRead) {
  const auto dir = test::scratch_dir();
  std::string good;
  for (int n = 1; n <= 72; ++n) good += "   1 line " + std::to_string(n) + "\n";
  struct Row {
    const char* name;
    std::string deck;
    const char* message;
  } rows[] = {
      {"short deck", "   1\n   2\n", "blstub: deck of 2 lines: its lines 1 to 59 must come from the template"},
      {"no closing dashes", good + "          25\n", "blstub: deck has no closing line of dashes"},
      {"no request", good + "---------------------------------\n", "blstub: deck requests no result variable"},
      {"unknown request", good + "          99\n---------------------------------\n",
       "blstub: deck requests variable 99, which the stand-in does not compute"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::write_file(dir / "deck.ec", r.deck);
    const std::string cmd =
        "cd '" + dir.string() + "' && '" + TARVIK_BLSTUB + "' < deck.ec 2>&1";  // fixed by the test
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    EXPECT_EQ(out.rfind(r.message, 0), 0u) << out;
  }
}

}  // namespace
}  // namespace tarvik

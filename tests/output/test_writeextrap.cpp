// Trailing-edge extrapolation files: on a uniform plate with a doublet
// strength quadratic along the chord and across the span, the three-point
// stencils are exact, so the extrapolated doublet, its derivatives and the
// trailing-edge velocity (onset plus source plus doublet gradient) are known.
#include "exportfixtures.hpp"
#include "output/writeextrap.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

double mu_of(const Vec3& p) {
  return 0.3 + 0.4 * p.x() - 0.05 * p.x() * p.x() + 0.2 * p.y() + 0.1 * p.y() * p.y();
}
Vec3 grad_mu(const Vec3& p) { return {0.4 - 0.1 * p.x(), 0.2 + 0.2 * p.y(), 0.0}; }

// Runs the test body in a scratch folder as the current folder of the process.
class ExtrapTest : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    old_ = std::filesystem::current_path();
    dir_ = test::scratch_dir();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    test::StateTest::TearDown();
  }
  std::filesystem::path old_, dir_;
};

TEST_F(ExtrapTest, QuadraticDoubletOnAUniformPlate) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  test::make_plate_body(1, 4, 5, 0);  // strips 0.5 wide, panels 0.6 long; edges at x = 3 and x = 0
  Body& b = sys.bodies(1);
  const Vec3 vOnset(1.0, 0.2, 0.0);
  for (int i = 1; i <= b.nPanels; ++i) {
    Panel& p = b.panels(i);
    p.mu = mu_of(p.centre);
    p.vOnset = vOnset;
    p.sigma = 0.05;
    p.vTotal = vOnset + p.sigma * p.normal + grad_mu(p.centre);
  }
  DArray out(4);
  WRITEEXTRAP(1, 4, out);

  const auto v1 = test::file_lines(dir_ / "vit_jk1.dat");
  const auto v2 = test::file_lines(dir_ / "vit_jk2.dat");
  ASSERT_EQ(v1.size(), 5u);
  ASSERT_EQ(v2.size(), 5u);
  EXPECT_EQ(v1[0], " VARIABLES=x,y,z,Vx,Vy,Vz");
  for (int j = 1; j <= 4; ++j) {
    SCOPED_TRACE(j);
    const double y = -1.0 + 0.5 * (j - 0.5);
    const Vec3 te1(3.0, y, 0.0), te2(0.0, y, 0.0);
    const Vec3 vb = vOnset + 0.05 * Vec3(0, 0, 1);
    const Vec3 V1 = vb + grad_mu(te1), V2 = vb + grad_mu(te2);
    const auto r1 = test::numbers(v1[static_cast<std::size_t>(j)]);
    const auto r2 = test::numbers(v2[static_cast<std::size_t>(j)]);
    for (int d = 0; d < 3; ++d) {
      EXPECT_NEAR(r1[d], te1[d], 1e-4);  // both files give the point of side 1
      EXPECT_NEAR(r2[d], te1[d], 1e-4);
      EXPECT_NEAR(r1[3 + d], V1[d], 1e-4);
      EXPECT_NEAR(r2[3 + d], V2[d], 1e-4);
    }
    // |V2|^2 - |V1|^2 and the spanwise terms of both sides (Vb . e2 = 0.2).
    const double expected =
        VECDOT(V2, V2) - VECDOT(V1, V1) - 2 * 0.2 * grad_mu(te1).y() + 2 * 0.2 * grad_mu(te2).y();
    EXPECT_NEAR(out(j), expected, 1e-12);

    // Side 1: panels 3, 2, 1 of the strip, then the edge 1.5 panel lengths past the middle centre.
    const auto e1 = test::file_lines(dir_ / ("extrapolation_i_   " + std::to_string(j) + "_jk1.dat"));
    ASSERT_EQ(e1.size(), 5u);
    EXPECT_EQ(e1[0], " VARIABLES=x,y,z,dscurv,phi,v");
    const auto p2 = test::numbers(e1[1]), p0 = test::numbers(e1[3]), t1 = test::numbers(e1[4]);
    EXPECT_NEAR(p2[3], -0.6, 1e-10);
    EXPECT_NEAR(p0[3], 0.6, 1e-10);
    EXPECT_NEAR(p0[0], 2.7, 1e-10);
    EXPECT_NEAR(p0[5], grad_mu(Vec3(2.7, y, 0)).x(), 1e-10);  // doublet velocity along e1
    EXPECT_NEAR(t1[3], 0.9, 1e-10);
    EXPECT_NEAR(t1[4], mu_of(te1), 1e-10);
    EXPECT_NEAR(t1[5], grad_mu(te1).x(), 1e-10);
    // Side 2: the edge record first, at x = 0.
    const auto e2 = test::file_lines(dir_ / ("extrapolation_i_   " + std::to_string(j) + "_jk2.dat"));
    ASSERT_EQ(e2.size(), 5u);
    const auto t2 = test::numbers(e2[1]);
    EXPECT_NEAR(t2[0], 0.0, 1e-10);
    EXPECT_NEAR(t2[3], -0.9, 1e-10);
    EXPECT_NEAR(t2[4], mu_of(te2), 1e-10);
    EXPECT_NEAR(t2[5], grad_mu(te2).x(), 1e-10);
  }
}

TEST_F(ExtrapTest, BodyTooSmallForTheStencilsIsRefused) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  test::make_plate_body(1, 2, 5, 0);
  DArray out(2);
  testing::internal::CaptureStdout();
  EXPECT_THROW(WRITEEXTRAP(1, 2, out), RunStop);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace tarvik

// Dynamic positioning: flat-plate force derivatives of foils of known
// orientation and area, the increments they give, the rotation of body 1 and
// its wake (rake before leeway), the messages, the gating of the secant
// correction and the singular system of a single flat foil.
#include <array>
#include <cmath>
#include <vector>

#include "output/compdynpos.hpp"
#include "panels/comppanelprop.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

using Quad = std::array<Vec3, 4>;
constexpr double kPi = 3.141592653589793;

// Both faces of a flat L x W foil through o, spanned by x and by the unit
// direction t = (0, cos th, -sin th): the faces' normals are +-(0, sin th, cos th).
void add_foil(std::vector<Quad>& q, const Vec3& o, double th, double L, double W) {
  const Vec3 x(L, 0, 0), t = W * Vec3(0, std::cos(th), -std::sin(th));
  q.push_back({o, o + x, o + x + t, o + t});
  q.push_back({o, o + t, o + x + t, o + x});
}

void fill_panels(Array<Panel>& panels, const std::vector<Quad>& quads) {
  panels.allocate(static_cast<std::int64_t>(quads.size()));
  for (std::size_t i = 0; i < quads.size(); ++i)
    for (int c = 1; c <= 4; ++c) panels(static_cast<std::int64_t>(i) + 1).corner(c) = quads[i][c - 1];
  COMPPANELPROP(static_cast<int>(quads.size()), panels);
}

// Body 1 from quads (one strip) with one wake panel; body 2 a far plate.
void make_bodies(const std::vector<Quad>& quads) {
  cfg.nBodies = 2;
  sys.bodies.allocate(2);
  Body& b = sys.bodies(1);
  fill_panels(b.panels, quads);
  b.nPanels = static_cast<int>(quads.size());
  b.nChord = b.nPanels;
  b.nSpan = 1;
  const Vec3 w(3, 0, 0);
  fill_panels(b.wakePanels, {{w, w + Vec3(1, 0, 0), w + Vec3(1, 1, 0), w + Vec3(0, 1, 0)}});
  b.nWakeRows = b.nWakePanels = 1;
  std::vector<Quad> far;
  add_foil(far, Vec3(0, 10, 0), 0.0, 1, 1);
  fill_panels(sys.bodies(2).panels, far);
  sys.bodies(2).nPanels = 2;
}

// Rz(leeway) Ry(rake) about c, with explicit rotation matrices.
Vec3 rake_then_leeway(const Vec3& p, const Vec3& c, double rake, double leeway) {
  const Vec3 d = p - c;
  const Vec3 r(d.x() * std::cos(rake) + d.z() * std::sin(rake), d.y(),
               -d.x() * std::sin(rake) + d.z() * std::cos(rake));
  return c + Vec3(r.x() * std::cos(leeway) - r.y() * std::sin(leeway),
                  r.x() * std::sin(leeway) + r.y() * std::cos(leeway), r.z());
}

class DynPosTest : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    cfg.vInf = Vec3(2, 0, 0);
    cfg.rho = 1000;
    cfg.dpRefPoint = Vec3(0.3, 0.1, -0.2);
  }
  double K() const { return kPi * 1000 * 4; }

  // A vertical foil (planform 0.5) and a horizontal foil (planform 2) in a cross.
  void make_cross() {
    std::vector<Quad> q;
    add_foil(q, Vec3(0, 0, 0), kPi / 2, 1.0, 0.5);  // normals +-y
    add_foil(q, Vec3(0, -1, 0), 0.0, 1.0, 2.0);     // normals +-z
    make_bodies(q);
  }
};

TEST_F(DynPosTest, CrossOfFoilsTrimsEachForceWithOneAngle) {
  make_cross();
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(1));
  EXPECT_TRUE(test::Approx(D.yl, -K() * 0.5, 1e-9, 1e-12));
  EXPECT_TRUE(test::Approx(D.zr, K() * 2.0, 1e-9, 1e-12));
  EXPECT_TRUE(test::Approx(D.yr, 0.0, 1e-9 * K()));
  EXPECT_TRUE(test::Approx(D.zl, 0.0, 1e-9 * K()));

  const Body before = sys.bodies(1);
  const Body other = sys.bodies(2);
  double dphiy = 0, dphiz = 0;
  testing::internal::CaptureStdout();
  COMPDYNPOS(1, 120.0, -40.0, 20.0, 60.0, dphiy, dphiz, 1);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(test::Approx(dphiz, (20.0 - 120.0) / (-K() * 0.5), 0, 1e-9));
  EXPECT_TRUE(test::Approx(dphiy, (60.0 + 40.0) / (K() * 2.0), 0, 1e-9));

  // Every corner of body 1 and of its wake turns, rake first; body 2 stays.
  const Body& after = sys.bodies(1);
  for (int i = 1; i <= before.nPanels; ++i)
    for (int c = 1; c <= 4; ++c) {
      const Vec3 e = rake_then_leeway(before.panels(i).corner(c), cfg.dpRefPoint, dphiy, dphiz);
      EXPECT_NEAR(VECDIST(after.panels(i).corner(c), e), 0.0, 1e-14);
    }
  for (int c = 1; c <= 4; ++c) {
    const Vec3 e = rake_then_leeway(before.wakePanels(1).corner(c), cfg.dpRefPoint, dphiy, dphiz);
    EXPECT_NEAR(VECDIST(after.wakePanels(1).corner(c), e), 0.0, 1e-14);
  }
  for (int i = 1; i <= other.nPanels; ++i)
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(sys.bodies(2).panels(i).corner(c) == other.panels(i).corner(c));

  // The order matters: leeway before rake would put the corners elsewhere.
  const Vec3 p = before.panels(1).corner(3) - cfg.dpRefPoint;
  const Vec3 zFirst(p.x() * std::cos(dphiz) - p.y() * std::sin(dphiz),
                    p.x() * std::sin(dphiz) + p.y() * std::cos(dphiz), p.z());
  const Vec3 wrong =
      cfg.dpRefPoint + Vec3(zFirst.x() * std::cos(dphiy) + zFirst.z() * std::sin(dphiy), zFirst.y(),
                            -zFirst.x() * std::sin(dphiy) + zFirst.z() * std::cos(dphiy));
  EXPECT_GT(VECDIST(after.panels(1).corner(3), wrong), 1e-7);
  EXPECT_NE(out.find(" leeway angle : "), std::string::npos);
}

// The older form scales the derivative rows by the caller's factors and keeps no memory.
TEST_F(DynPosTest, OlderFormScalesTheRowsByTheGivenFactors) {
  make_cross();
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(1));
  double dphiy = 0, dphiz = 0;
  testing::internal::CaptureStdout();
  COMPDYNPOS2(1, 0.0, 0.0, 30.0, 40.0, dphiy, dphiz, 2.0, 0.5);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(test::Approx(dphiz, 30.0 / (2.0 * D.yl), 0, 1e-9));
  EXPECT_TRUE(test::Approx(dphiy, 40.0 / (0.5 * D.zr), 0, 1e-9));
  EXPECT_EQ(state.dpMemory.nCalls, 0);
}

TEST_F(DynPosTest, AngleLinesInDegreesPaddedToTheMessageLine) {
  make_cross();
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(1));
  // Targets chosen so that the leeway increment is 1 degree and the rake -2.5 degrees.
  const double Ty = D.yl * kPi / 180, Tz = D.zr * (-2.5 * kPi / 180);
  double dphiy = 0, dphiz = 0;
  testing::internal::CaptureStdout();
  COMPDYNPOS(1, 0.0, 0.0, Ty, Tz, dphiy, dphiz, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, msg_line(" leeway angle :     1.0000 degrees ") + "\n" +
                     msg_line(" rake angle :    -2.5000 degrees ") + "\n");
}

TEST_F(DynPosTest, SingleFlatFoilLeavesTheBodyUnturned) {
  std::vector<Quad> q;
  add_foil(q, Vec3(0, 0, 0), 0.0, 1.0, 2.0);
  make_bodies(q);
  const Body before = sys.bodies(1);
  double dphiy = 7, dphiz = 7;
  testing::internal::CaptureStdout();
  COMPDYNPOS(1, 0.0, 0.0, 100.0, 100.0, dphiy, dphiz, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dphiy, 0.0);
  EXPECT_EQ(dphiz, 0.0);
  EXPECT_NE(out.find("Singular system of force derivatives"), std::string::npos);
  EXPECT_EQ(out.find("angle :"), std::string::npos);
  for (int i = 1; i <= before.nPanels; ++i)
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(sys.bodies(1).panels(i).corner(c) == before.panels(i).corner(c));
  EXPECT_TRUE(sys.bodies(1).wakePanels(1).corner(1) == before.wakePanels(1).corner(1));
  EXPECT_EQ(state.dpMemory.nCalls, 0);  // no history of a call that did not turn

  // A still stream gives zero derivatives: singular too.
  cfg.vInf = Vec3(0, 0, 0);
  make_cross();
  testing::internal::CaptureStdout();
  COMPDYNPOS(1, 0.0, 0.0, 100.0, 100.0, dphiy, dphiz, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dphiz, 0.0);
}

// The secant factors apply only with acceleration on, from the third due
// step, with two earlier turning calls, a force off by more than 10 % of its
// target, and finite non-zero factors.
TEST(DynPosSecant, Gating) {
  const DpDerivatives D{-3.0, 1.0, -0.5, 4.0}, Dp{-2.8, 1.1, -0.6, 3.9};
  DynPosMemory full;
  full.nCalls = 2;
  full.l1 = 0.02, full.r1 = 0.01, full.l2 = 0.03, full.r2 = -0.02;
  full.Fy1 = 60, full.Fz1 = 30, full.Fy2 = 20, full.Fz2 = 10;
  DynPosMemory noSteps = full;  // the call before the last had zero increments
  noSteps.l2 = noSteps.r2 = 0;
  DynPosMemory still = full;  // forces that did not move
  still.Fy1 = still.Fy2 = 80;
  still.Fz1 = still.Fz2 = 40;
  DynPosMemory oneCall = full;
  oneCall.nCalls = 1;
  struct Row {
    const char* name;
    int accel, nDue;
    const DynPosMemory* m;
    double Fy, Fz;  // targets are 100 and 50
    bool rowY, rowZ;
  } rows[] = {
      {"applied", 1, 3, &full, 80, 40, true, true},
      {"accelerate off", 0, 3, &full, 80, 40, false, false},
      {"second due step", 1, 2, &full, 80, 40, false, false},
      {"first due step", 1, 1, &full, 80, 40, false, false},
      {"one earlier call only", 1, 5, &oneCall, 80, 40, false, false},
      {"both within 10 %", 1, 3, &full, 95, 46, false, false},
      {"vertical force alone off", 1, 3, &full, 95, 40, true, true},
      {"exactly 10 % off is within", 1, 3, &full, 90, 45, false, false},
      {"zero increments two calls back", 1, 3, &noSteps, 80, 40, false, false},
      {"forces that did not move", 1, 3, &still, 80, 40, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    cfg.dpAccel = r.accel;
    const DpSecant f = dp_secant_factors(D, Dp, *r.m, r.Fy, r.Fz, 100, 50, r.nDue);
    EXPECT_EQ(f.rowY, r.rowY);
    EXPECT_EQ(f.rowZ, r.rowZ);
    for (double v : {f.fa, f.fb, f.fc, f.fd}) EXPECT_TRUE(std::isfinite(v));
    if (!f.rowY) {
      EXPECT_TRUE(f.fa == 1 && f.fb == 1);
    }
    if (!f.rowZ) {
      EXPECT_TRUE(f.fc == 1 && f.fd == 1);
    }
    if (f.rowY) {
      // The scaled rows reproduce the force changes of the last two corrections.
      const DynPosMemory& m = *r.m;
      EXPECT_NEAR(f.fa * D.yl * m.l1 + f.fb * D.yr * m.r1, r.Fy - m.Fy1, 1e-9);
      EXPECT_NEAR(f.fa * Dp.yl * m.l2 + f.fb * Dp.yr * m.r2, m.Fy1 - m.Fy2, 1e-9);
      EXPECT_NEAR(f.fc * D.zl * m.l1 + f.fd * D.zr * m.r1, r.Fz - m.Fz1, 1e-9);
      EXPECT_NEAR(f.fc * Dp.zl * m.l2 + f.fd * Dp.zr * m.r2, m.Fz1 - m.Fz2, 1e-9);
    }
  }
}

// A body whose true force slopes are 50 to 80 % of the flat-plate estimates
// (as for foils of finite aspect ratio): the plain iteration closes part of
// the error per call, the secant one learns the slopes from the two previous
// corrections and converges much faster.
TEST_F(DynPosTest, SecantCorrectionSpeedsUpTheTrim) {
  auto trim = [this](int accel) {
    reset_state();
    SetUp();
    cfg.dpAccel = accel;
    std::vector<Quad> q;
    add_foil(q, Vec3(0, 0, 0), kPi / 6, 2.0, 1.0);
    add_foil(q, Vec3(0, 0, 0), -kPi / 3, 1.0, 1.0);
    make_bodies(q);
    const DpDerivatives J0 = dp_flat_plate_derivatives(sys.bodies(1));
    const double Ty = 300, Tz = 500;
    double phiy = 0, phiz = 0, Fy = 0, Fz = 0;
    testing::internal::CaptureStdout();
    for (int call = 1; call <= 5; ++call) {
      double dphiy = 0, dphiz = 0;
      COMPDYNPOS(1, Fy, Fz, Ty, Tz, dphiy, dphiz, call);
      phiy += dphiy;
      phiz += dphiz;
      Fy = 0.6 * J0.yl * phiz + 0.8 * J0.yr * phiy;
      Fz = 0.7 * J0.zl * phiz + 0.5 * J0.zr * phiy;
    }
    testing::internal::GetCapturedStdout();
    return std::hypot(Fy - Ty, Fz - Tz);
  };
  const double plain = trim(0), secant = trim(1);
  EXPECT_LT(secant, 0.1 * plain) << plain;
}

// The history of a wing trimmed to its lift while its side force sits on its
// zero target (values of a run): the leeway increments and the changes of Fy
// are round-off, and so are the leeway column of the Fz row and the whole Fy
// row. Learning from them gave factors up to 1e30, a singular scaled system,
// and a trim that stopped for good 11 % short of its lift. Both rows keep 1.
TEST(DynPosSecant, RoundOffHistoryKeepsThePlainEstimate) {
  reset_state();
  cfg.dpAccel = 1;
  const DpDerivatives D{-11127.987976831266, -1.7069059819832966e-11, 1.7069059819832966e-11, 1279945.7498654721};
  const DpDerivatives Dp{-11118.405178475454, -2.1692816644150774e-11, 2.1692816644150774e-11, 1281346.3924409626};
  DynPosMemory m;
  m.nCalls = 2;
  m.l1 = -1.931046918820666e-17, m.r1 = 0.018904915838375204;
  m.l2 = -1.9338191277201583e-16, m.r2 = 0.047940866105260334;
  m.Fy1 = 1.9539925233402755e-13, m.Fz1 = 37276.254291097917;
  m.Fy2 = 1.2787548797632553e-12, m.Fz2 = 2.2351720474489412e-10;
  const DpSecant f = dp_secant_factors(D, Dp, m, 2.009753474752074e-12, 53438.955868381861, 0.0, 61500.0, 3);
  EXPECT_FALSE(f.rowY);
  EXPECT_FALSE(f.rowZ);
  EXPECT_TRUE(f.fa == 1 && f.fb == 1 && f.fc == 1 && f.fd == 1);
}

// Secant factors that make the scaled system singular (fb chosen so that
// fa fd yl zr = fb fc yr zl): the correction falls back on the plain estimate
// and turns the body, instead of turning nothing now and at every later call.
TEST_F(DynPosTest, SingularScaledSystemFallsBackOnThePlainEstimate) {
  cfg.dpAccel = 1;
  std::vector<Quad> q;
  add_foil(q, Vec3(0, 0, 0), kPi / 6, 2.0, 1.0);
  add_foil(q, Vec3(0, 0, 0), -kPi / 3, 1.0, 1.0);
  make_bodies(q);
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(1));
  const double fb = D.yl * D.zr / (D.yr * D.zl);
  DynPosMemory& m = state.dpMemory;
  m.nCalls = 2;
  m.D = D;
  m.l1 = 0.02, m.r1 = 0.01, m.l2 = 0.03, m.r2 = -0.02;
  m.Fy2 = 0, m.Fz2 = 0;
  m.Fy1 = D.yl * m.l2 + fb * D.yr * m.r2;
  m.Fz1 = D.zl * m.l2 + D.zr * m.r2;
  const double Fy = m.Fy1 + D.yl * m.l1 + fb * D.yr * m.r1;
  const double Fz = m.Fz1 + D.zl * m.l1 + D.zr * m.r1;
  const double Ty = 10 * std::fabs(Fy) + 100, Tz = 10 * std::fabs(Fz) + 100;
  const DpSecant f = dp_secant_factors(D, D, m, Fy, Fz, Ty, Tz, 3);
  ASSERT_TRUE(f.rowY && f.rowZ);
  EXPECT_NEAR(f.fb, fb, 1e-6 * std::fabs(fb));

  double dphiy = 0, dphiz = 0;
  testing::internal::CaptureStdout();
  COMPDYNPOS(1, Fy, Fz, Ty, Tz, dphiy, dphiz, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Singular system"), std::string::npos);
  const double det = D.yl * D.zr - D.yr * D.zl;
  EXPECT_NEAR(dphiz, (D.zr * (Ty - Fy) - D.yr * (Tz - Fz)) / det, 1e-9);
  EXPECT_NEAR(dphiy, (D.yl * (Tz - Fz) - D.zl * (Ty - Fy)) / det, 1e-9);
  EXPECT_EQ(m.nCalls, 3);
}

}  // namespace
}  // namespace tarvik

// Lifting wings run through the executable as a user runs them: a symmetric
// wing at zero incidence, the steady lift of an aspect-ratio-6 wing against
// lifting-surface theory, the growth of the lift after an impulsive start
// with the rows of the residual file, wings refined towards closed and open
// tips, a Kutta residual that does not fall with one iteration per step, and
// wings whose meshes the Kutta condition cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "flowcase.hpp"
#include "output/resultfixtures.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;

using test::box;
using test::number_rows;

// Rectangular NACA 0012 wing, chord 1 m, span 6 m (aspect ratio 6), strips
// clustered towards the tips, pitched nose up about the quarter chord, in a
// 1 m/s stream along x of water of density 1000.
class LiftingWingRun : public ::testing::Test {
 protected:
  static constexpr double kSpan = 6.0, kRho = 1000.0;
  void SetUp() override { dir = test::scratch_dir(); }

  int run(int nSpan, int nChord, double alphaDeg, int nSteps, double dt, bool steady, std::string* out,
          const std::string& extra = "", bool closedTips = false) {
    return run(naca_wing_mesh("0012", kSpan, 1.0, nSpan, nChord, true, closedTips), alphaDeg, nSteps, dt,
               steady, out, extra);
  }
  int run(const BodyMesh& mesh, double alphaDeg, int nSteps, double dt, bool steady, std::string* out,
          const std::string& extra = "") {
    write_mesh_file(dir / "wing.dat", mesh);
    test::write_file(dir / "flow.dat",
                     box("Name", "wing") + box("No. bodies", "1") + box("No. cores ", "2") +
                         box("Body 1: Mesh", "wing.dat") +
                         box("Body 1: Mesh: Rotations", "0. " + std::to_string(alphaDeg) + " 0.") +
                         box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
                         box("Free stream velocities", "1. 0. 0.") + box("Fluid density", "1000.") +
                         box("Number of time steps", std::to_string(nSteps)) +
                         box("Time step value", std::to_string(dt)) + box("Steady ?", steady ? "1" : "0") +
                         box("Reference point", "0.25 0. 0.") + extra);
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), out);
  }

  // Several bodies in the steady stream of the runs above: entries of body b
  // (its mesh file, lifting or not, pitched 5 degrees when lifting, translated).
  static std::string body_entries(int b, const std::string& mesh, bool lifting, const std::string& shift) {
    const std::string key = "Body " + std::to_string(b) + ": ";
    std::string e = box(key + "Mesh", mesh) + box(key + "Lifting", lifting ? "1" : "0") +
                    box(key + "Mesh: Translations", shift);
    if (lifting)
      e += box(key + "Mesh: Rotations", "0. 5. 0.") + box(key + "Mesh: Center of rotations", "0.25 0. 0.");
    return e;
  }
  int run_bodies(int nBodies, const std::string& entries, std::string* out) {
    write_mesh_file(dir / "wing.dat", naca_wing_mesh("0012", kSpan, 1.0, 12, 16, true));
    write_mesh_file(dir / "sphere.dat", sphere_mesh(0.5, 8, 8));
    test::write_file(dir / "flow.dat", box("Name", "bodies") + box("No. bodies", std::to_string(nBodies)) +
                                           entries + box("No. cores ", "2") +
                                           box("Free stream velocities", "1. 0. 0.") +
                                           box("Fluid density", "1000.") + box("Number of time steps", "20") +
                                           box("Time step value", "0.5") + box("Steady ?", "1") +
                                           box("Reference point", "0.25 0. 0."));
    return test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), out);
  }
  // Last lift coefficient of body b (20 steps).
  double last_lift(int b) {
    const auto rows = number_rows(dir / ("forces_body_000" + std::to_string(b) + "_Tarvik.dat"));
    EXPECT_EQ(rows.size(), 20u);
    return rows.empty() ? 0.0 : rows.back().at(3) / (0.5 * kRho * kSpan);
  }

  // Lift coefficient of every step: Fz over 0.5 rho U^2 S, S = span x chord.
  std::vector<double> lift_coefficients() {
    std::vector<double> cl;
    for (const auto& r : number_rows(dir / "forces_body_0001_Tarvik.dat"))
      cl.push_back(r.at(3) / (0.5 * kRho * kSpan));
    return cl;
  }
  fs::path dir;
};

// At zero incidence a symmetric section carries no lift and sheds no
// circulation: every wake doublet stays zero.
TEST_F(LiftingWingRun, SymmetricWingAtZeroIncidence) {
  std::string out;
  ASSERT_EQ(run(6, 12, 0.0, 5, 0.1, false, &out), 0) << out;
  for (double cl : lift_coefficients()) EXPECT_LT(std::fabs(cl), 1e-10);
  const auto wake = test::read_tecplot(dir / "Wake_body_0001_last_Tarvik.dat");
  ASSERT_EQ(wake.size(), 1u);
  ASSERT_EQ(wake[0].variables.at(3), "doublet");
  ASSERT_EQ(wake[0].values.at(3).size(), 6u * 5u);
  for (double mu : wake[0].values[3]) EXPECT_LT(std::fabs(mu), 1e-10);
}

// Reference: Helmbold's lifting-surface formula for the lift slope of an
// unswept wing, a = 2 pi A / (2 + sqrt(A^2 + 4)) per radian (the form used by
// the USAF DATCOM, sect. 4.1.3.2, with a section slope of 2 pi): 4.529 for
// A = 6, so CL = 0.3952 at 5 degrees. The steady mode (no time terms, every
// wake row carrying the trailing-edge doublets) with long steps reaches the
// steady state in a few steps, whether the pressures are equalled at the
// trailing edge itself or at the centres of its two panels.
TEST_F(LiftingWingRun, SteadyLiftOfAnAspectRatioSixWing) {
  const double A = 6.0, alpha = 5.0 * std::numbers::pi / 180.0;
  const double reference = 2 * std::numbers::pi * A / (2 + std::sqrt(A * A + 4)) * alpha;
  ASSERT_TRUE(Approx(reference, 0.3952, 1e-4));
  for (const char* kutta : {"0", "1"}) {
    SCOPED_TRACE(std::string("Kutta condition ") + kutta);
    std::string out;
    ASSERT_EQ(run(12, 16, 5.0, 20, 0.5, true, &out, box("Kutta condition", kutta)), 0) << out;
    const std::vector<double> cl = lift_coefficients();
    ASSERT_EQ(cl.size(), 20u);
    EXPECT_TRUE(Approx(cl.back(), reference, 0.0, 0.05)) << cl.back();
    EXPECT_TRUE(Approx(cl.back(), cl[cl.size() - 2], 0.0, 0.002)) << "not steady";
  }
}

// Bodies 1 and 3 lift, body 2 does not: the Kutta rows of body 3 follow
// those of body 1, their columns after the panels of bodies 1 and 2. Wings
// 30 m apart and a sphere between them barely feel one another, so each wing
// carries the lift of the wing alone and the sphere none.
TEST_F(LiftingWingRun, KuttaRowsOfWingsOnEitherSideOfANonLiftingBody) {
  std::string out;
  ASSERT_EQ(run_bodies(3,
                       body_entries(1, "wing.dat", true, "0. -15. 0.") +
                           body_entries(2, "sphere.dat", false, "0. 0. 0.") +
                           body_entries(3, "wing.dat", true, "0. 15. 0."),
                       &out),
            0)
      << out;
  const double cl1 = last_lift(1);
  EXPECT_TRUE(Approx(cl1, 0.3952, 0.0, 0.05)) << cl1;
  EXPECT_TRUE(Approx(last_lift(3), cl1, 0.0, 0.01)) << last_lift(3);
  EXPECT_LT(std::fabs(last_lift(2)), 0.01);
}

// Tandem wings, the second three chords behind and 0.3 above the first, in
// the downwash of the first: it lifts less. With body vortex cores the wake
// panels of the first wing that pass through the box of the second act
// through cored vortex rings on the onset velocity instead of through the
// matrix; those panels lie far from the second wing's centres compared with
// the core radius, so the lifts stay those of the plain wake.
TEST_F(LiftingWingRun, TandemWingsWithBodyVortexCores) {
  const std::string tandem =
      body_entries(1, "wing.dat", true, "0. 0. 0.") + body_entries(2, "wing.dat", true, "3. 0. 0.3");
  std::string out;
  ASSERT_EQ(run_bodies(2, tandem, &out), 0) << out;
  const double plain[2] = {last_lift(1), last_lift(2)};
  EXPECT_LT(plain[1], 0.8 * plain[0]);
  ASSERT_EQ(
      run_bodies(2, tandem + box("Body: vortex core ?", "1") + box("Body: vortex radius ?", "0.05"), &out), 0)
      << out;
  EXPECT_TRUE(Approx(last_lift(1), plain[0], 0.0, 0.002)) << last_lift(1);
  EXPECT_TRUE(Approx(last_lift(2), plain[1], 0.0, 0.005)) << last_lift(2);
  // Some panels of the first wake were flagged inside the second wing's box.
  const auto wake = test::read_tecplot(dir / "Wake_body_0001_last_Tarvik.dat");
  ASSERT_EQ(wake.size(), 1u);
  ASSERT_EQ(wake[0].variables.at(4), "isbox");
  double flagged = 0.0;
  for (double f : wake[0].values[4]) flagged += f;
  EXPECT_GE(flagged, 4.0);
}

// After an impulsive start the lift jumps with the added-mass impulse of the
// first two steps (the backward time difference of the doublets), then grows
// monotonically towards its steady value, as the Wagner function does while
// the starting vortex moves away. Every non-linear iteration appends one row
// to "residuals_Tarvik.dat", numbered across the whole run.
TEST_F(LiftingWingRun, LiftGrowthAfterAnImpulsiveStart) {
  const double steady = 0.3952;  // the reference of the steady test
  std::string out;
  ASSERT_EQ(run(8, 12, 5.0, 30, 0.1, false, &out), 0) << out;
  const std::vector<double> cl = lift_coefficients();
  ASSERT_EQ(cl.size(), 30u);
  for (std::size_t i = 3; i < cl.size(); ++i) EXPECT_GT(cl[i], cl[i - 1]) << "step " << i + 1;
  EXPECT_GT(cl[2], 0.4 * steady);
  EXPECT_LT(cl.back(), steady);
  EXPECT_GT(cl.back(), 0.8 * steady);

  const std::string res = test::read_file(dir / "residuals_Tarvik.dat");
  EXPECT_EQ(res.substr(0, res.find('\n')), " VARIABLES=iter,reskutta");
  const auto rows = number_rows(dir / "residuals_Tarvik.dat");
  std::size_t iterations = 0;
  for (std::size_t p = out.find("  iteration"); p != std::string::npos; p = out.find("  iteration", p + 1))
    ++iterations;
  ASSERT_EQ(rows.size(), iterations);
  ASSERT_GT(rows.size(), 30u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 2u);
    EXPECT_EQ(rows[i][0], static_cast<double>(i + 1));
  }
}

// Number of non-linear iterations of every step, from the "  iteration"
// messages (the count restarts at 1 with each step).
std::vector<int> iterations_per_step(const std::string& out) {
  std::vector<int> n;
  for (std::size_t p = out.find("  iteration"); p != std::string::npos; p = out.find("  iteration", p + 1)) {
    const int i = std::stoi(out.substr(p + 11, 2));
    if (i == 1) n.push_back(0);
    n.back() = i;
  }
  return n;
}

// A wing refined towards closed tips, as a user meshes it: 31 strips under
// cosine spacing make end strips of a thousandth of the span, whose
// trailing-edge flow turns around the tip edge. Shedding the newest row along
// that flow skewed and folded it, and the fold fed back through the next
// solution until the Kutta iteration diverged (at step 12 here). Shed with
// the onset flow, every step meets its tolerance in a few iterations and the
// lift settles near the lifting-surface value 0.3952 of the test above.
TEST_F(LiftingWingRun, RefinedTipsConvergeAtEveryStep) {
  std::string out;
  ASSERT_EQ(run(31, 40, 5.0, 15, 1.0, true, &out, "", true), 0) << out;
  const std::vector<int> iters = iterations_per_step(out);
  ASSERT_EQ(iters.size(), 15u);
  for (std::size_t k = 0; k < iters.size(); ++k) {
    EXPECT_GE(iters[k], 2) << "step " << k + 1;
    EXPECT_LE(iters[k], 7) << "step " << k + 1;
  }
  const std::vector<double> cl = lift_coefficients();
  ASSERT_EQ(cl.size(), 15u);
  EXPECT_TRUE(Approx(cl.back(), 0.3952, 0.0, 0.03)) << cl.back();
  // the lift grows as the wake lengthens, by less and less
  for (std::size_t k = 2; k < cl.size(); ++k) EXPECT_GT(cl[k], cl[k - 1]) << "step " << k + 1;
  EXPECT_TRUE(Approx(cl.back(), cl[cl.size() - 2], 5e-4)) << "not steady";
}

// With "NL max. iter" 1 the ratio of a step's one iteration is always 1, so
// each step says that it ended above the tolerance. At 40 degrees no doublets
// give equal pressures at the trailing edge of the tip strips: their Kutta
// residual stops falling from step to step, the log names them, and they keep
// the linear condition for the rest of the run (on either linear solver).
// The residual then falls from step to step, the run ends normally, and the
// steady lift is within 1 % of the run iterated to "NL conv order" at every
// step (one iteration a step may hold the next strips linear too). At 5
// degrees nothing is switched.
TEST_F(LiftingWingRun, TipStripsWithNoRootKeepTheLinearCondition) {
  struct Row {
    const char* name;
    double alpha;
    const char* solver;
    const char* maxIter;
    bool switched;
  } rows[] = {{"40 degrees, Schur", 40.0, "0", "1", true},
              {"40 degrees, GMRES", 40.0, "1", "1", true},
              {"40 degrees, iterated", 40.0, "0", "40", true},
              {"5 degrees, Schur", 5.0, "0", "1", false}};
  std::vector<double> last;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string out;
    const std::string extra = box("NL max. iter", r.maxIter) + box("Linear solver", r.solver);
    ASSERT_EQ(run(12, 20, r.alpha, 25, 1.0, true, &out, extra, true), 0) << out;
    EXPECT_EQ(std::stoi(test::read_file(dir / "status.dat")), 0);
    const std::vector<double> cl = lift_coefficients();
    ASSERT_EQ(cl.size(), 25u);
    last.push_back(cl.back());
    EXPECT_EQ(out.find("Error !"), std::string::npos);
    const std::size_t said = out.find(
        "the Kutta condition finds no equal trailing-edge pressures at strips 1,12 "
        "of body 1");
    EXPECT_EQ(said != std::string::npos, r.switched) << out;
    if (r.switched)
      EXPECT_NE(
          out.find("these strips keep its linear part for the rest of the run, and the step is solved again.",
                   said),
          std::string::npos);
    if (std::string(r.maxIter) == "1") {
      EXPECT_NE(out.find("Warning ! Step 25 ended at \"NL max. iter\" with the Kutta residual"),
                std::string::npos);
      EXPECT_NE(out.find("Warning ! 25 of the 25 steps ended at \"NL max. iter\" above \"NL conv order\""),
                std::string::npos);
    }
    const auto res = number_rows(dir / "residuals_Tarvik.dat");
    EXPECT_LT(res.back().at(1), 1e-4 * res.front().at(1));
  }
  ASSERT_EQ(last.size(), 4u);
  EXPECT_TRUE(Approx(last[0], last[2], 0.0, 0.01)) << last[0] << " " << last[2];
  EXPECT_TRUE(Approx(last[1], last[2], 0.0, 0.01)) << last[1] << " " << last[2];
  EXPECT_GT(last[2], 2.0 * last[3]);
}

// The Kutta rows need three panels from the trailing edge on a strip.
TEST_F(LiftingWingRun, StripsTooShortForTheKuttaConditionAreRefused) {
  std::string out;
  EXPECT_EQ(run(4, 2, 5.0, 2, 0.1, false, &out), 10);
  EXPECT_NE(
      out.find("Error ! Lifting body   1 has   2 panels per strip: the Kutta condition needs at least 3."),
      std::string::npos)
      << out;
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  EXPECT_FALSE(fs::exists(dir / "time_per_step.dat"));
}

// The wing refined towards open tips as a user refines it, 60 cosine strips
// of 20 panels: end strips of 0.004 chord, a sixth of the trailing-edge
// panels' length, whose Kutta condition as such has no root (the run stopped
// at step 1). Their strips are held by groups and their non-linear terms
// faded at the tip edges: every step converges in two iterations without a
// warning, and the lift is that of 30 uniform strips within 1 %.
TEST_F(LiftingWingRun, StripsNarrowerThanTheTrailingEdgePanelsConverge) {
  std::string out;
  const auto uniform = naca_wing_mesh("0012", kSpan, 1.0, 30, 20, false, false);
  ASSERT_EQ(run(uniform, 5.0, 6, 0.25, false, &out), 0) << out;
  const std::vector<double> ref = lift_coefficients();
  const auto refined = naca_wing_mesh("0012", kSpan, 1.0, 60, 20, true, false);
  ASSERT_EQ(run(refined, 5.0, 6, 0.25, false, &out), 0) << out;
  for (int n : iterations_per_step(out)) EXPECT_LE(n, 3);
  EXPECT_EQ(out.find("Warning ! Step"), std::string::npos) << out;
  const std::vector<double> cl = lift_coefficients();
  ASSERT_EQ(cl.size(), ref.size());
  for (std::size_t k = 2; k < cl.size(); ++k)
    EXPECT_TRUE(Approx(cl[k], ref[k], 0.0, 0.01)) << "step " << k + 1;
}

// An elliptic wing of aspect ratio 6 (root chord 1 m) under cosine strips of
// 32 panels at 4 degrees, as a user meshes it: its tip strips close to a
// point and their trailing edges run within 20 to 40 degrees of the strips.
// Their quadratic terms had no root there (40 strips at U dt = 0.1 c0
// stopped at step 2) or let the wake doublets grow from step to step (20
// strips at 0.05 c0 diverged at step 15). Held by the linear condition at
// the pointed ends and faded on the skewed edges, every step converges in
// two or three iterations without a warning and the lift grows smoothly.
TEST_F(LiftingWingRun, EllipticWingRunsAtEveryStripCountAndStep) {
  struct Case {
    const char* name;
    int nSpan, nSteps;
    double dt;
  } cases[] = {{"40 strips, U dt 0.1 c0", 40, 12, 0.1}, {"20 strips, U dt 0.05 c0", 20, 30, 0.05}};
  WingPlanform elliptic;
  elliptic.elliptic = true;
  const double span = 1.5 * std::numbers::pi, area = 0.25 * std::numbers::pi * span;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const BodyMesh mesh = naca_wing_mesh("0012", span, 1.0, c.nSpan, 32, true, false, elliptic);
    ASSERT_EQ(run(mesh, 4.0, c.nSteps, c.dt, false, &out), 0) << out;
    for (int n : iterations_per_step(out)) EXPECT_LE(n, 3);
    EXPECT_EQ(out.find("Warning ! Step"), std::string::npos) << out;
    std::vector<double> cl;
    for (const auto& r : number_rows(dir / "forces_body_0001_Tarvik.dat"))
      cl.push_back(r.at(3) / (0.5 * kRho * area));
    ASSERT_EQ(cl.size(), static_cast<std::size_t>(c.nSteps));
    for (std::size_t k = 3; k < cl.size(); ++k) {
      EXPECT_GT(cl[k], cl[k - 1]) << "step " << k + 1;
      if (k > 4) EXPECT_LT(std::fabs(cl[k] - 2.0 * cl[k - 1] + cl[k - 2]), 2e-3) << "step " << k + 1;
    }
    // R.T. Jones' indicial lift gives 0.86 (U t = 1.2 c0) and 0.89 (1.5 c0)
    // of the final lift, which lies a little under the lifting line's
    // 2 pi alpha / (1 + 2 / 6) = 0.329.
    const double ll = 2.0 * std::numbers::pi * 4.0 * std::numbers::pi / 180.0 / (1.0 + 2.0 / 6.0);
    EXPECT_GT(cl.back(), 0.8 * ll) << cl.back();
    EXPECT_LT(cl.back(), 0.92 * ll) << cl.back();
  }
}

// A mesh whose normals point into the wing, and one whose strips start at the
// leading edge, are refused at set-up, each with the fault named.
TEST_F(LiftingWingRun, WrongMeshConventionsAreRefused) {
  const BodyMesh good = naca_wing_mesh("0012", kSpan, 1.0, 6, 8, true, false);
  BodyMesh inward = good, fromLE = good;
  for (auto& c : inward.panels) std::swap(c[1], c[3]);
  const int nc = good.nChord;
  for (int j = 0; j < good.nSpan; ++j)
    for (int i = 0; i < nc; ++i) fromLE.panels[j * nc + i] = good.panels[j * nc + (i + nc / 2) % nc];
  struct Row {
    const char* name;
    const BodyMesh& mesh;
    const char* message;
  } rows[] = {
      {"inward normals", inward, "Error ! The panel normals of body 1 point into the body"},
      {"strips from the leading edge", fromLE,
       "Error ! 6 of the 6 strips of lifting body 1 (the first: strip 1) do not start at the trailing edge"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string out;
    EXPECT_EQ(run(r.mesh, 5.0, 2, 0.25, false, &out), 10);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_TRUE(number_rows(dir / "forces_body_0001_Tarvik.dat").empty());
  }
}

// Kutta condition 2 has no resolution: the first solve of a lifting body
// stops the run with status 10 and a message, before any force is written.
TEST_F(LiftingWingRun, KuttaTypeTwoStopsAtTheFirstSolve) {
  std::string out;
  EXPECT_EQ(run(4, 4, 5.0, 3, 0.1, false, &out, box("Kutta condition", "2")), 10) << out;
  EXPECT_EQ(out.find("Normal end of Tarvik"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Kutta condition\" 2 cannot be used"), std::string::npos) << out;
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  EXPECT_TRUE(number_rows(dir / "forces_body_0001_Tarvik.dat").empty());
  EXPECT_TRUE(number_rows(dir / "time_per_step.dat").empty());
}

}  // namespace
}  // namespace tarvik

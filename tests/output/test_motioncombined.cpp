// The velocity ramp and the dynamic positioning together with the other
// capabilities: a lifting wing and a submerged body under the free-surface
// models started with a ramp, against the same cases started impulsively;
// positioning of a planar wing whose derivative system is singular, of a
// wing with its image body, and of wings under the double-body and folded
// free-surface models, against a fresh set-up of the turned geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "exportfixtures.hpp"
#include "output/resultfixtures.hpp"
#include "run/flowcase.hpp"
#include "run/mainprog.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::Approx;
using test::box;

fs::path run_case(const fs::path& d, const std::string& flow) {
  fs::create_directories(d);
  test::write_file(d / "flow.dat", flow);
  std::string out;
  EXPECT_EQ(test::run_tarvik(d, "flow=" + (d / "flow.dat").string(), &out), 0) << out;
  EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  return d;
}

std::vector<std::vector<double>> forces(const fs::path& d) {
  return test::number_rows(d / "forces_body_0001_Tarvik.dat");
}

// A NACA 0012 wing of span 4 and chord 1, 6 strips of 12 panels, with
// dihedral degrees of dihedral on each side (0: planar).
BodyMesh wing_mesh(double dihedral) {
  BodyMesh m = naca_wing_mesh("0012", 4.0, 1.0, 6, 12);
  const double t = std::tan(dihedral * std::numbers::pi / 180.0);
  for (Vec3& n : m.nodes) n[2] += std::fabs(n[1]) * t;
  return m;
}

// The wing at 5 degrees of incidence in a 10 m/s stream of water.
std::string wing_flow(const std::string& extra) {
  return box("Name", "wing") + box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
         box("Body 1: Mesh: Rotations", "0. 5. 0.") + box("Body 1: Mesh: Center of rotations", "0.25 0. 0.") +
         box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1025.") +
         box("Time step value", "0.025") + box("Reference point", "0.25 0. 0.") + extra;
}

// Positioning due at steps 3 and 5, without the secant correction.
std::string positioning(const std::string& targets) {
  return box("Dynamic positioning ?", "1") + box("Dynamic positioning: start", "3") +
         box("Dynamic positioning: frequency", "2") +
         box("Dynamic positioning: reference point", "0.25 0. 0.") +
         box("Dynamic positioning: target forces", targets) + box("Dynamic positioning: accelerate ?", "0");
}

// A stream at rest at the first ramp step gives zero doublets; the lift then
// builds up to that of the impulsive start. A ramp spreads the start over its
// duration T, so from a few ramp times on the ramped run at t + T/2 has the
// lift of the impulsive one at t, with either Kutta condition and either
// solver. The sinusoidal ramp of 20 steps starts at a stream of 0.6 % of the
// reference: with the new wake row shed at that stream its doublets
// alternated in sign from step to step and the lift swung between -17 and
// +35 kN during the ramp (a wing of 10 x 16 panels at dt 0.1 s diverged). A
// smooth ramp at positive incidence raises the lift step after step until it
// ends.
TEST(RampWithOtherCapabilities, LiftingWingReachesTheLiftOfTheImpulsiveStart) {
  const fs::path dir = test::scratch_dir();
  constexpr int kSteps = 40;  // of the impulsive run
  struct Ramp {
    const char* name;
    const char* type;
    int duration;  // steps of 0.025 s
    const char* solver;
  } ramps[] = {{"linear", "1", 4, "0"}, {"sinusoidal", "2", 20, "0"}, {"sinusoidal, GMRES", "2", 20, "1"}};
  for (const char* kutta : {"0", "1"}) {
    SCOPED_TRACE(std::string("Kutta condition ") + kutta);
    const std::string k = box("Kutta condition", kutta);
    const fs::path a = dir / (std::string("impulsive") + kutta);
    fs::create_directories(a);
    write_mesh_file(a / "wing.dat", wing_mesh(0.0));
    const auto fa = forces(run_case(a, wing_flow(k + box("Number of time steps", std::to_string(kSteps)))));
    ASSERT_EQ(fa.size(), static_cast<std::size_t>(kSteps));
    const double lift = fa.back()[3];
    EXPECT_GT(lift, 1e4);
    for (const Ramp& r : ramps) {
      SCOPED_TRACE(r.name);
      const fs::path d = dir / (std::string("ramp") + kutta + "_" + r.type + r.solver);
      fs::create_directories(d);
      write_mesh_file(d / "wing.dat", wing_mesh(0.0));
      const int n = kSteps + r.duration / 2;
      const auto fb =
          forces(run_case(d, wing_flow(k + box("Number of time steps", std::to_string(n)) +
                                       box("Linear solver", r.solver) + box("Velocity ramp", r.type) +
                                       box("Velocity ramp: duration", std::to_string(0.025 * r.duration)))));
      ASSERT_EQ(fb.size(), static_cast<std::size_t>(n));
      EXPECT_TRUE(Approx(fb.back()[3], lift, 0.0, 0.01)) << "lift T/2 after the impulsive run's last step";
      if (std::string(r.type) != "2") continue;
      for (int it = 2; it <= r.duration; ++it) {
        EXPECT_GT(fb[it - 1][3], 0.0) << "step " << it;
        EXPECT_GT(fb[it - 1][3], fb[it - 2][3] - 0.01 * lift) << "step " << it;
      }
    }
  }
}

// A spheroid of half-length 1 and radius 0.2 with its axis 0.5 m below the
// free surface in a 2 m/s stream (Kelvin wavelength 2 pi U^2 / g = 2.56 m),
// started impulsively or over a ramp of T = 0.4 s. A linear ramp is the
// impulsive start spread evenly over T, so after it the ramped run lags the
// impulsive one by T / 2: its wave resistance at t is the other's at
// t - T / 2 (from five ramp times on), and the waves have the same length. Seen before: operators kept
// from the last ramp step advect with too slow a stream (crests 2.0 m
// apart instead of 2.5 m), an operator built in the stream at rest of the
// first step advects nothing (no wave resistance).
TEST(RampWithOtherCapabilities, SubmergedBodyMakesTheWavesOfTheImpulsiveStart) {
  const fs::path dir = test::scratch_dir();
  constexpr int kNx = 24, kNy = 12, kSteps = 50, kLag = 2;  // T / 2 in steps of 0.1 s
  for (const char* isFS : {"1", "4"}) {
    SCOPED_TRACE(std::string("isFS ") + isFS);
    std::vector<std::vector<double>> drag;
    std::vector<double> crestGap;
    for (const char* ramp : {"0", "1"}) {
      const fs::path d = dir / (std::string("fs") + isFS + "_ramp" + ramp);
      fs::create_directories(d);
      write_mesh_file(d / "spheroid.dat", spheroid_mesh(1.0, 0.2, 8, 12));
      run_case(d, box("Name", "spheroid") + box("No. bodies", "1") + box("Body 1: Mesh", "spheroid.dat") +
                      box("Body 1: Lifting", "0") + box("Body 1: Mesh: Translations", "0. 0. -0.5") +
                      box("Free stream velocities", "2. 0. 0.") + box("Fluid density", "1000.") +
                      box("Number of time steps", std::to_string(kSteps)) + box("Time step value", "0.1") +
                      box("NL max. iter", "3") + box("Free Surface ?", isFS) +
                      box("Free Surface: initial position", "0.") + box("Free Surface: no. panels", "24 12") +
                      box("Free Surface: boundaries", "-3. 6. -2.5 2.5") + box("Velocity ramp", ramp) +
                      box("Velocity ramp: duration", "0.4"));
      std::vector<double> fx;
      for (const auto& row : forces(d)) fx.push_back(row[1]);
      ASSERT_EQ(fx.size(), static_cast<std::size_t>(kSteps));
      drag.push_back(fx);

      // Crests behind the middle of the body on the centre line: of the
      // elevation, or of the potential under the non-linear model, which
      // leaves the elevation at rest (its first crest stands over the tail).
      const auto zones = test::read_tecplot(d / "free_surface_last_Tarvik.dat");
      ASSERT_EQ(zones.size(), 1u);
      const std::vector<double>& w = zones[0].values[std::string(isFS) == "1" ? 3 : 4];
      ASSERT_EQ(w.size(), static_cast<std::size_t>(kNx * kNy));
      auto centre = [&](int c) { return 0.5 * (w[c * kNy + kNy / 2 - 1] + w[c * kNy + kNy / 2]); };
      auto x = [](int c) { return -3.0 + (c + 0.5) * 9.0 / kNx; };
      std::vector<double> crests;
      for (int c = 1; c < kNx - 1; ++c)
        if (x(c) > 0.0 && centre(c) > centre(c - 1) && centre(c) >= centre(c + 1)) crests.push_back(x(c));
      ASSERT_GE(crests.size(), 2u);
      crestGap.push_back(crests[1] - crests[0]);
    }
    for (int k = 21; k <= kSteps; ++k) {
      EXPECT_GT(drag[0][k - 1 - kLag], 5.0);
      EXPECT_TRUE(Approx(drag[1][k - 1], drag[0][k - 1 - kLag], 0.0, 0.02)) << "wave resistance, step " << k;
    }
    EXPECT_EQ(crestGap[1], crestGap[0]);
    EXPECT_TRUE(Approx(crestGap[0], 2.0 * std::numbers::pi * 4.0 / 9.81, 0.0, 0.2));
  }
}

// The wing at 5 degrees with its image body 0.5 m above (the mirror plane of
// a symmetric flow), started impulsively or over a linear ramp of 0.21 s that
// ends between two steps of 0.025 s. After the ramp the lift lags that of the
// impulsive start by half the ramp (between its steps, linearly), and
// the image body is the mirror of the wing: the same sources and pressures
// (seen: a ramp that ended between steps left the image's sources those of
// the last ramp step, 5 % short, and its pressures 0.14 off).
TEST(RampWithOtherCapabilities, ImageBodyMirrorsTheWingAfterARampEndingBetweenSteps) {
  const fs::path dir = test::scratch_dir();
  constexpr int kSteps = 40;
  constexpr double kDt = 0.025, kRamp = 0.21;
  const std::string common = box("Number of time steps", std::to_string(kSteps)) + box("Double body ?", "1") +
                             box("Free Surface: initial position", "0.5");
  std::vector<std::vector<std::vector<double>>> lift;
  for (const char* ramp : {"0", "1"}) {
    const fs::path d = dir / (std::string("ramp") + ramp);
    fs::create_directories(d);
    write_mesh_file(d / "wing.dat", wing_mesh(0.0));
    run_case(d, wing_flow(common + box("Velocity ramp", ramp) + box("Velocity ramp: duration", "0.21")));
    lift.push_back(forces(d));
    ASSERT_EQ(lift.back().size(), static_cast<std::size_t>(kSteps));

    const auto body = test::read_tecplot(d / "Cp_body_0001_last_Tarvik.dat");
    const auto image = test::read_tecplot(d / "Cp_body_sym_0001_last_Tarvik.dat");
    ASSERT_EQ(body.size(), 1u);
    ASSERT_EQ(image.size(), 1u);
    for (int v : {3, 7}) {  // Cp, source
      SCOPED_TRACE(std::string("ramp ") + ramp + ", " + body[0].variables[v]);
      ASSERT_EQ(image[0].values[v].size(), body[0].values[v].size());
      for (std::size_t k = 0; k < body[0].values[v].size(); ++k)
        ASSERT_TRUE(Approx(image[0].values[v][k], body[0].values[v][k], 1e-9)) << "panel " << k + 1;
    }
  }
  // lift of the impulsive start at t - T / 2, between its steps
  auto impulsive = [&](double t) {
    const double s = t / kDt;
    const int k = static_cast<int>(s);
    return lift[0][k - 1][3] + (s - k) * (lift[0][k][3] - lift[0][k - 1][3]);
  };
  for (int it = 32; it <= kSteps; ++it)  // from four ramp times on
    EXPECT_TRUE(Approx(lift[1][it - 1][3], impulsive(it * kDt - 0.5 * kRamp), 0.0, 0.003)) << "step " << it;
}

// All the panels of a planar wing share one orientation about x, so its
// flat-plate derivative system is singular and positioning turns nothing:
// every later force is that of the run without positioning, bit for bit,
// with either Kutta condition (the gradient weights are not computed again
// on stencil entries that the first computation rewrote). The APAME export
// lists across each edge only a panel that shares it.
TEST(PositioningWithOtherCapabilities, SingularDerivativesLeaveTheRunAsItIs) {
  const fs::path dir = test::scratch_dir();
  for (const char* kutta : {"0", "1"}) {
    SCOPED_TRACE(std::string("Kutta condition ") + kutta);
    const std::string common = box("Number of time steps", "7") + box("Kutta condition", kutta);
    const fs::path a = dir / (std::string("fixed") + kutta), b = dir / (std::string("positioned") + kutta);
    const BodyMesh mesh = wing_mesh(0.0);
    for (const fs::path& d : {a, b}) {
      fs::create_directories(d);
      write_mesh_file(d / "wing.dat", mesh);
    }
    run_case(a, wing_flow(common));
    run_case(b, wing_flow(common + positioning("500. 20000.") + box("Output APAME ?", "1")));
    EXPECT_EQ(test::read_file(b / "forces_body_0001_Tarvik.dat"),
              test::read_file(a / "forces_body_0001_Tarvik.dat"));
    const auto rows = test::number_rows(b / "dynPos_results.dat");
    ASSERT_EQ(rows.size(), 3u);  // steps 3, 5 and 7: corrections due, none made
    for (const auto& r : rows) EXPECT_EQ(r[1] * r[1] + r[2] * r[2], 0.0);

    // Node 4 (i - 1) + c is corner c of panel i; a neighbour shares two corners.
    const auto L = test::file_lines(b / "geometry_body_0001_apame.dat");
    const int nP = 6 * 12;
    std::vector<Vec3> nodes;
    for (int n = 1; n <= 4 * nP; ++n) {
      const auto v = test::numbers(L[static_cast<std::size_t>(n)]);
      nodes.emplace_back(v[0], v[1], v[2]);
    }
    const auto nodesLine = test::numbers(L[0].substr(5));
    const std::size_t panelsLine = static_cast<std::size_t>(nodesLine[0]) + 1;
    for (int i = 1; i <= nP; ++i) {
      const auto v = test::numbers(L[panelsLine + static_cast<std::size_t>(i)]);
      for (int e = 1; e <= 4; ++e) {
        const int nb = static_cast<int>(v[4 + e]);
        if (nb == 0) continue;
        int common = 0;
        for (int c = 0; c < 4; ++c)
          for (int q = 0; q < 4; ++q)
            common += VECDIST(nodes[static_cast<std::size_t>(4 * (i - 1) + c)],
                              nodes[static_cast<std::size_t>(4 * (nb - 1) + q)]) < 1e-9;
        EXPECT_GE(common, 2) << "panel " << i << " edge " << e << " lists panel " << nb;
      }
    }
    // The trailing edge (edge 1 of the first panel of each strip, edge 3 of
    // the last) has no panel across it.
    for (int j = 1; j <= 6; ++j) {
      EXPECT_EQ(test::numbers(L[panelsLine + static_cast<std::size_t>((j - 1) * 12 + 1)])[5], 0);
      EXPECT_EQ(test::numbers(L[panelsLine + static_cast<std::size_t>(j * 12)])[7], 0);
    }
  }
}

// A V-wing (20 degrees of dihedral each side) 1.5 m below the mirror plane
// z = 0 of its image body, turned at steps 3 and 5: after every move the
// nodes of the image are the mirrors (x, y, -z) of the wing's nodes (seen
// before: the image stayed where the wing had been, 0.13 m off).
TEST(PositioningWithOtherCapabilities, ImageBodyIsTheMirrorOfTheTurnedBody) {
  const fs::path d = test::scratch_dir();
  write_mesh_file(d / "wing.dat", wing_mesh(20.0));
  run_case(d, wing_flow(box("Number of time steps", "6") + box("Body 1: Mesh: Translations", "0. 0. -1.5") +
                        box("Double body ?", "1") + box("Free Surface: initial position", "0.") +
                        box("Probes interval", "1") + positioning("-2000. 15000.")));
  const auto rows = test::number_rows(d / "dynPos_results.dat");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) EXPECT_GT(std::fabs(r[1]) + std::fabs(r[2]), 0.01) << "a turn of the wing";

  const auto body = test::read_tecplot(d / "Cp_body_0001_Tarvik.dat");
  const auto image = test::read_tecplot(d / "Cp_body_sym_0001_Tarvik.dat");
  ASSERT_EQ(body.size(), 6u);  // steps 0 to 5
  ASSERT_EQ(image.size(), body.size());
  auto nodes = [](const test::TecZone& z, double zSign) {
    std::vector<Vec3> v;
    for (std::size_t n = 0; n < z.values[0].size(); ++n)
      v.emplace_back(z.values[0][n], z.values[1][n], zSign * z.values[2][n]);
    return v;
  };
  for (std::size_t k = 0; k < body.size(); ++k) {
    SCOPED_TRACE("zone " + std::to_string(k));
    const std::vector<Vec3> mirrored = nodes(body[k], -1.0), img = nodes(image[k], 1.0);
    ASSERT_EQ(img.size(), mirrored.size());
    double worst = 0.0;
    for (const Vec3& p : img) {
      double nearest = 1e30;
      for (const Vec3& q : mirrored) nearest = std::min(nearest, VECDIST(p, q));
      worst = std::max(worst, nearest);
    }
    EXPECT_LT(worst, 1e-12);
  }
  EXPECT_GT(VECDIST(nodes(body[0], 1.0)[0], nodes(body.back(), 1.0)[0]), 1e-3) << "the wing has turned";
}

// The V-wing of the positioning run test (dihedral 20 degrees each side,
// 8 x 12 panels, steady mode), trimmed to a side force of -2 kN and a lift of
// 20 kN from step 4 every 3 steps, while a ramp of 1 s brings the stream up.
// The targets belong to the reference stream: corrections taken on the
// forces of the ramp turned the wing by hundreds of degrees and the run
// stopped at step 4 or 13. They now wait for the first step after the ramp
// and trim the wing as in the run without a ramp.
TEST(PositioningWithOtherCapabilities, CorrectionsWaitForTheEndOfTheRamp) {
  const fs::path dir = test::scratch_dir();
  BodyMesh m = naca_wing_mesh("0012", 4.0, 1.0, 8, 12);
  const double tanG = std::tan(20.0 * std::numbers::pi / 180.0);
  for (Vec3& n : m.nodes) n[2] += std::fabs(n[1]) * tanG;
  constexpr int kSteps = 40;
  constexpr double kRamp = 1.0;
  for (const char* ramp : {"1", "2"}) {
    SCOPED_TRACE(std::string("Velocity ramp ") + ramp);
    const fs::path d = dir / (std::string("ramp") + ramp);
    fs::create_directories(d);
    write_mesh_file(d / "vwing.dat", m);
    run_case(d, box("Name", "vwing") + box("No. bodies", "1") + box("Body 1: Mesh", "vwing.dat") +
                    box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1000.") +
                    box("Number of time steps", std::to_string(kSteps)) + box("Time step value", "0.1") +
                    box("Steady ?", "1") + box("Reference point", "0.25 0. 0.") + box("Velocity ramp", ramp) +
                    box("Velocity ramp: duration", std::to_string(kRamp)) +
                    box("Dynamic positioning ?", "1") + box("Dynamic positioning: start", "4") +
                    box("Dynamic positioning: frequency", "3") +
                    box("Dynamic positioning: reference point", "0.25 0. 0.") +
                    box("Dynamic positioning: target forces", "-2000. 20000.") +
                    box("Dynamic positioning: tolerance", "0.02"));
    const auto rows = test::number_rows(d / "dynPos_results.dat");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_GE(rows.front()[0], kRamp) << "first correction at t";
    EXPECT_NE(test::read_file(d / "vwing.log")
                  .find("Dynamic positioning put off until the end of the velocity ramp"),
              std::string::npos);
    const auto f = forces(d);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(kSteps));
    EXPECT_TRUE(Approx(f.back()[2], -2000.0, 0.0, 0.02)) << "side force";
    EXPECT_TRUE(Approx(f.back()[3], 20000.0, 0.0, 0.02)) << "lift";
  }
}

// The set-up of a case from its flow file in this process, with body 1
// turned before the set-up (a fresh set-up of the turned geometry) or after
// it (the set-up after a move), as the positioning turns it: rake about y,
// then leeway about z, through the reference point.
class TurnedSetUp : public test::StateTest {
 protected:
  void TearDown() override {
    reset_main_state();
    test::StateTest::TearDown();
  }
  static void turn(Body& b, const Vec3& centre, double rakeDeg, double leewayDeg) {
    for (int i = 1; i <= b.nPanels; ++i)
      for (int c = 1; c <= 4; ++c) {
        Vec3 y(0, 1, 0), z(0, 0, 1);
        b.panels(i).corner(c) =
            ROTATEPOINT(ROTATEPOINT(b.panels(i).corner(c), centre, y, rakeDeg), centre, z, leewayDeg);
      }
  }
  void set_up(const fs::path& flow, bool turnFirst) {
    reset_main_state();
    reset_state();
    std::string a0 = "tarvik", a1 = "flow=" + flow.string();
    char* argv[] = {a0.data(), a1.data()};
    ::testing::internal::CaptureStdout();
    startup(2, argv);
    enable_ftz_daz();  // the threads of the test process predate the run
    const Vec3 centre(0.25, 0.0, 0.0);
    if (turnFirst) turn(sys.bodies(1), centre, 3.0, -4.0);
    setup_data_model();
    if (!turnFirst) {
      turn(sys.bodies(1), centre, 3.0, -4.0);
      setup_after_move(1);
    }
    ::testing::internal::GetCapturedStdout();
  }
};

// |A - B| against the largest entry of B.
::testing::AssertionResult same_matrix(const DArray& A, const DArray& B, double tol) {
  if (A.rows() != B.rows() || A.cols() != B.cols()) return ::testing::AssertionFailure() << "extents";
  double big = 0.0, diff = 0.0;
  for (int j = 1; j <= B.cols(); ++j)
    for (int i = 1; i <= B.rows(); ++i) {
      big = std::max(big, std::fabs(B(i, j)));
      diff = std::max(diff, std::fabs(A(i, j) - B(i, j)));
    }
  if (diff <= tol * big) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "largest difference " << diff << " of " << big;
}

// A V-wing 0.8 m below the free surface positioned under the double-body
// model (isFS 2) and the folded model (isFS 5): the run goes to its end, and
// after a move the double-body copy, its matrix factors, the folded
// coupling and the global matrix factors are those of a fresh set-up of
// the turned wing (seen before: the set-up's double-body inverse was used
// against the turned wing's right-hand side).
TEST_F(TurnedSetUp, DoubleBodyAndFoldedModelsFollowTheMove) {
  for (const char* isFS : {"2", "5"}) {
    SCOPED_TRACE(std::string("isFS ") + isFS);
    const fs::path d = test::scratch_dir() / isFS;
    fs::create_directories(d);
    write_mesh_file(d / "wing.dat", wing_mesh(20.0));
    const std::string flow =
        wing_flow(box("Number of time steps", "5") + box("Body 1: Mesh: Translations", "0. 0. -0.8") +
                  box("Free Surface ?", isFS) + box("Free Surface: initial position", "0.") +
                  box("Free Surface: no. panels", "12 8") + box("Free Surface: boundaries", "-2. 4. -3. 3.") +
                  positioning("-2000. 15000."));
    run_case(d, flow);
    const auto rows = test::number_rows(d / "dynPos_results.dat");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(std::fabs(rows[0][1]) + std::fabs(rows[0][2]), 0.01) << "a turn of the wing";

    set_up(d / "flow.dat", true);
    const SystemArrays fresh = sys;
    set_up(d / "flow.dat", false);
    // The direct solver keeps the global matrix as its LU factors only.
    ASSERT_TRUE(sys.globMatLU.factored());
    EXPECT_TRUE(same_matrix(sys.globMatLU.lu, fresh.globMatLU.lu, 1e-10));
    EXPECT_EQ(sys.globMatLU.pivots, fresh.globMatLU.pivots);
    for (int i = 1; i <= sys.bodies(1).nPanels; ++i) {
      const Panel &p = sys.bodies(1).panels(i), &q = fresh.bodies(1).panels(i);
      EXPECT_LT(VECDIST(p.gradCoef, q.gradCoef), 1e-10 * (1 + VECNORM(q.gradCoef))) << "panel " << i;
      EXPECT_TRUE(Approx(p.sigma, q.sigma, 1e-10));
    }
    if (std::string(isFS) == "2") {
      ASSERT_TRUE(sys.dbMatLU.factored());
      EXPECT_TRUE(same_matrix(sys.dbMatLU.lu, fresh.dbMatLU.lu, 1e-10));
      EXPECT_EQ(sys.dbMatLU.pivots, fresh.dbMatLU.pivots);
      const Body &c = sys.dbBodies(1), &f = fresh.dbBodies(1);
      for (int i = 1; i <= c.nPanels; ++i) {
        for (int k = 1; k <= 4; ++k) EXPECT_LT(VECDIST(c.panels(i).corner(k), f.panels(i).corner(k)), 1e-10);
        EXPECT_LT(VECDIST(c.panels(i).normal, f.panels(i).normal), 1e-10);
        EXPECT_TRUE(Approx(c.panels(i).sigma, f.panels(i).sigma, 1e-10));
      }
    } else {
      // fs5Mat lies in the free-surface columns of the surfaces' influMu.
      for (int s = 1; s <= sys.bodies.size(); ++s)
        EXPECT_TRUE(same_matrix(sys.bodies(s).influMu, fresh.bodies(s).influMu, 1e-10)) << "surface " << s;
    }
  }
}

}  // namespace
}  // namespace tarvik

// Values derived at the end of the flow file (the free-surface grid widened by
// whole panels for the damping layers, the result period, the flags) and the
// case summary, compared line by line, with the dynamic-positioning targets.
#include <sstream>
#include <vector>

#include "flowcase.hpp"

namespace tarvik {
namespace {

using test::box;
using test::FlowRun;
using test::minimal_flow;

// Feeds small flow files, put together from labelled boxes, to the reader and checks both results:
// the values left in the global cfg and the summary printed on the screen. Each test passes its
// text through read, whose FlowRun tells whether the reader stopped, with which message, and what
// it printed. The helpers build the input and split or pad the expected output. Tests with several
// cases call reset_state before each read, so that no setting carries over from one case to the
// next.
class FlowSummary : public test::StateTest {
 protected:
  FlowRun read(const std::string& text) { return test::read_flow_text(test::scratch_dir(), text); }
};

// Formatted parts of the summary are filled with blanks to 100 characters, and the tests compare
// those blanks too. s may hold at most 100 characters, because the unsigned difference would
// otherwise wrap to a huge count.
std::string pad(const std::string& s) { return s + std::string(100 - s.size(), ' '); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline gives no extra empty entry after a final newline, so the number of entries is the
  // number of printed lines.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The boundaries are x min, x max, y min, y max, and the four damping distances follow the same
// order of sides. The strengths are 1 on every side, so only the distances decide how far the grid
// grows.
std::string fs_case(const std::string& bounds, const std::string& panels, const std::string& dist) {
  return minimal_flow() + box("Free Surface ?", "1") + box("Free Surface: initial position", "0") +
         box("Free Surface: boundaries", bounds) + box("Free Surface: no. panels", panels) +
         box("Free Surface: damping layers ? ", "1") + box("Free Surface: damping distances ", dist) +
         box("Free Surface: damping strength ", "1 1 1 1");
}

TEST_F(FlowSummary, DampingLayersAddWholePanels) {
  struct Row {
    const char* name;
    std::string bounds, panels, dist;
    int nDamp[4];
    int nx, ny;
    // Each distance is rounded up to whole panels of the undamped grid. In the first row a panel
    // is 10 / 20 = 0.5 m long, so 1.2 m takes 3 panels, x min moves to -1.5 and nx becomes 23. In
    // the second row exact multiples gain no extra panel, 1.0 m giving 2, whereas 0.25 m still
    // takes a whole one: y min moves to -0.5 and ny becomes 9.
    double b[4];
  } rows[] = {
      {"1.2 m on 0.5 m panels", "0 10 -2 2", "20 8", "1.2 0 0 0", {3, 0, 0, 0}, 23, 8, {-1.5, 10, -2, 2}},
      {"exact multiples", "0 10 0 4", "20 8", "1.0 0.5 0.25 0", {2, 1, 1, 0}, 23, 9, {-1, 10.5, -0.5, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    const FlowRun run = read(fs_case(r.bounds, r.panels, r.dist));
    // A stopped read leaves cfg incomplete, so the values are compared only after a full one.
    ASSERT_FALSE(run.stopped) << run.message;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(cfg.nDamp[k], r.nDamp[k]) << k;
      // Exact comparison is possible because all these bounds are multiples of 0.5, which binary
      // doubles hold without rounding.
      EXPECT_EQ(cfg.fsBounds[k], r.b[k]) << k;
    }
    EXPECT_EQ(cfg.fsNPanels[0], r.nx);
    EXPECT_EQ(cfg.fsNPanels[1], r.ny);
  }
  // without damping layers the grid stays as read
  reset_state();
  // The damping switch occurs twice in this text, and the later entry decides. The distances are
  // still given, yet they must not widen the grid.
  ASSERT_FALSE(
      read(fs_case("0 10 -2 2", "20 8", "1.2 0 0 0") + box("Free Surface: damping layers ? ", "0")).stopped);
  EXPECT_EQ(cfg.fsNPanels[0], 20);
  EXPECT_EQ(cfg.fsBounds[0], 0.0);
  EXPECT_EQ(cfg.nDamp[0], 0);
}

TEST_F(FlowSummary, FullCaseLineByLine) {
  // Body 2 has no rotation entry, so its rotation lines must be missing while its translation is
  // printed. The damping distances 1.2 and 0.5 on 0.5 m panels add 3 panels at x min and 1 at y
  // min, hence the bounds -1.5 and -2.5 and the 23 by 9 panels below.
  const std::string text =
      box("No. bodies", "2") + box("Free Surface ?", "1") + box("No. cores", "4") + box("Name", "full") +
      box("Restart", "12") + box("Free stream velocities", "1.5 -0.25 0") + box("Fluid density", "1025") +
      box("Number of time steps", "200") + box("Time step value", "0.01") + box("Kutta condition", "1") +
      box("Body 1: Mesh", "a.dat") + box("Body 1: Mesh: Rotations", "0 5 -90") +
      box("Body 1: Mesh: Center of rotations", "0.25 0 0") + box("Body 1: Mesh: Translations", "0 0 -1") +
      box("Body 2: Mesh", "b.dat") + box("Body 2: Mesh: Translations", "0 3 -1.5") +
      box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "10000") +
      box("Body: vortex core ?", "2") + box("Body: vortex radius ?", "0.05") +
      box("Wake: vortex core ?", "4") + box("Wake: vortex radius ?", "0.01") +
      box("Free Surface: initial position", "0") + box("Free Surface: boundaries", "0 10 -2 2") +
      box("Free Surface: no. panels", "20 8") + box("Free Surface: damping layers ? ", "1") +
      box("Free Surface: damping distances ", "1.2 0 0.5 0") +
      box("Free Surface: damping strength ", "1 0 0.5 0") + box("Velocity ramp", "2") +
      box("Velocity ramp: duration", "1.5") + box("Expert: gradient method", "0") +
      box("Probes interval", "0") + box("Save results", "10") + box("Boundary layer ?", "1") +
      box("Dynamic positioning ?", "1") + box("Dynamic positioning: target forces", "100 -50");
  const FlowRun run = read(text);
  ASSERT_FALSE(run.stopped) << run.message;
  // Where pad covers only the end of a line, the label stands outside the 100 characters. The wake
  // limit of 10000 has five digits for a field of four, which prints as asterisks, the Fortran way
  // of showing an overflow. The time step 0.01 appears as 0.1000E-01, with its mantissa below 1.
  const std::vector<std::string> expected = {
      "++++++++++++++++++++++++++++++ Start reading input file flow.dat +++++++++++++++++++++++++++++++",
      " ",
      "++++++++++++++++++++++++++++++ Summary of flow input parameters  +++++++++++++++++++++++++++++++",
      " ",
      "!!! Warning : This is restart from previous computation at time step number    12",
      " ",
      "- Number of bodies :" + pad("  2"),
      pad("    body   1 is rotated with angles      0.000     5.000   -90.000 (degrees)"),
      pad("    around center      0.250     0.000     0.000"),
      pad("    body   1 is tranlated with vector      0.000     0.000    -1.000 (m)"),
      pad("    body   2 is tranlated with vector      0.000     3.000    -1.500 (m)"),
      " ",
      "- Free stream velocity in m/s (Ux, Uy, Uz):" + pad("    1.5000    -0.2500     0.0000   (in m/s)"),
      pad("    A sinusoidal ramp is used for the velocity with duration     1.5000 s"),
      " ",
      "- Fluid density is set to " + pad(" 1025.0000  kg/m3"),
      " ",
      "- Number of time step to do: " + pad("  200"),
      " ",
      "- Time step value: " + pad("  0.1000E-01 s"),
      " ",
      "- Free surface is located at position : " + pad("      0.0000 m"),
      "    with boundaries : " + pad("   -1.5000   10.0000   -2.5000    2.0000 (m)"),
      "    and discretised using : " +
          pad("  23 panels in the x-direction and    9 panel in the y-direction"),
      "    The Neumann-Kelvin linearisation is used for the free surface.",
      "    Damping layers are used with thicknesses in each direction:" +
          pad("    1.2000    0.0000    0.5000    0.0000 (m)"),
      "    and strengthes:" + pad("    1.0000    0.0000    0.5000    0.0000 (m)"),
      " ",
      pad("- The number of wake lines is limited to ****"),
      " ",
      "- Gradients are computed using the Stokes formula.",
      " ",
      "- Kutta condition is imposed at the trailing edge cells centers.",
      "- A Lamb-Oseen vortex core formulation is used around bodies.",
      "- A Vatistas vortex core formulation is used for the wake.",
      " ",
      pad("- Results are saved every  10 time steps"),
      " ",
      pad("-   4 cores are used"),
      " ",
      " Coupling with boundary layer code is active ! ",
      " ",
      " Dynamic positioning is active ! ",
  };
  const std::vector<std::string> got = lines_of(run.screen);
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(got.size(), expected.size()) << run.screen;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
  // An interval of 0 in the input is replaced by nSteps + 10, here 200 + 10, and no probe line
  // appears in the summary.
  EXPECT_EQ(cfg.probeInterval, 210);
  EXPECT_EQ(cfg.simName, "full");
  EXPECT_TRUE(cfg.isBL);
  // The velocity ramp leaves the reference velocity at its full value.
  EXPECT_EQ(cfg.vRef, Vec3(1.5, -0.25, 0));
}

TEST_F(FlowSummary, LinesThatDependOnTheCase) {
  // Each row appends its extra boxes to a common minimal case. Strings in present must reach the
  // end of a printed line, trailing blanks included; those in absent may not occur anywhere on the
  // screen, so short fragments are enough.
  struct Row {
    const char* name;
    std::string extra;
    std::vector<std::string> present, absent;
  } rows[] = {
      {"minimal case",
       "",
       {"Computation starts from scratch (no restart)",
        "- Gradients are computed using a parabolic formulation.",
        "- Kutta condition is extrapolated to the trailing edge.",
        pad("- Probes are saved every 110 time steps")},
       {"- Free surface is located at position : ", "Double body", "ramp", "vortex core", "is rotated",
        "is tranlated"}},
      {"isFS 5 has no model line",
       box("Free Surface ?", "5") + box("Free Surface: initial position", "0.5") +
           box("Free Surface: boundaries", "-1 1 -1 1") + box("Free Surface: no. panels", "4 4"),
       {"- Free surface is located at position : " + pad("      0.5000 m")},
       {"linearisation", "non-linear"}},
      {"Kutta type 2 prints no Kutta line", box("Kutta condition", "2"), {}, {"- Kutta condition"}},
      {"translation only",
       box("Body 1: Mesh: Translations", "0 0 1"),
       {pad("    body   1 is tranlated with vector      0.000     0.000     1.000 (m)")},
       {"is rotated"}},
      {"too many steps for the field",
       box("Number of time steps", "100000"),
       {"- Number of time step to do: " + pad("*****")},
       {}},
      {"antisymmetric image bodies and a linear ramp",
       box("Double body ?", "2") + box("Free Surface: initial position", "0") + box("Velocity ramp", "1") +
           box("Velocity ramp: duration", "2"),
       {"- Double body formulation is used with antisymetric potential field.",
        pad("    A linear ramp is used for the velocity with duration      2.000 s")},
       {}},
      {"probes every 5 steps",
       box("Probes interval", "5"),
       {pad("- Probes are saved every   5 time steps")},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    // The interval of 110 makes the probe line predictable for the minimal case. It stands before
    // r.extra so that a row can replace it: the last row's 5 comes later and wins.
    const FlowRun run = read(minimal_flow() + box("Probes interval", "110") + r.extra);
    ASSERT_FALSE(run.stopped) << run.message;
    // The added newline ties the match to the line end, so text following the expected string is
    // noticed.
    for (const std::string& s : r.present) EXPECT_NE(run.screen.find(s + "\n"), std::string::npos) << s;
    for (const std::string& s : r.absent) EXPECT_EQ(run.screen.find(s), std::string::npos) << s;
  }
}

TEST_F(FlowSummary, PositioningNeedsBothTargets) {
  const std::string stop =
      " Error: target forces (Fy and Fz) for dynamic positioning should be provided --> +++ Target forces "
      "+++ ";
  // In the targets a slash ends the list and a leading comma skips a value, as in Fortran
  // list-directed input. "100 /" thus leaves the second target unset and ", -50" the first, and
  // either gap alone must stop the run.
  struct Row {
    const char* name;
    const char* targets;  // nullptr: no entry
    bool stops;
  } rows[] = {
      {"no entry", nullptr, true},
      {"only the side force", "100 /", true},
      {"only the vertical force", ", -50", true},
      {"both", "100 -50", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    std::string text = minimal_flow() + box("Dynamic positioning ?", "1");
    // A null pointer leaves the whole entry out, which differs from an entry with a value missing.
    if (r.targets) text += box("Dynamic positioning: target forces", r.targets);
    const FlowRun run = read(text);
    EXPECT_EQ(run.stopped, r.stops);
    // The complete pair gives no stop message to compare.
    if (!r.stops) continue;
    EXPECT_EQ(run.message, stop);
    // the whole summary comes first
    EXPECT_NE(run.screen.find(pad("-   2 cores are used") + "\n \n Dynamic positioning is active ! \n" +
                              stop + "\n"),
              std::string::npos)
        << run.screen;
  }
}

// Without a probe interval, none of the steps 1..nSteps-1 is a probe step,
// also for step counts near 2^31 (where nSteps + 10 would overflow).
TEST_F(FlowSummary, NoProbeIntervalGivesNoProbeStep) {
  // 2147483637 is the largest count for which nSteps + 10 still fits an int, giving exactly
  // 2147483647. For 2147483647 itself the sum would overflow, so the interval is held at that
  // limit.
  for (int steps : {100, 2147483637, 2147483647}) {
    SCOPED_TRACE(steps);
    reset_state();
    const FlowRun run = read(box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                             box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1025.") +
                             box("Number of time steps", std::to_string(steps)) + box("Time step value", "1e-9"));
    ASSERT_FALSE(run.stopped) << run.message;
    // The first multiple of the interval is the interval itself, so a value of at least nSteps
    // keeps steps 1 to nSteps - 1 free of probes. At the upper limit interval and step count are
    // equal, which is still enough.
    EXPECT_GE(cfg.probeInterval, steps);
    EXPECT_EQ(cfg.probeInterval, steps == 100 ? 110 : 2147483647);
  }
}

}  // namespace
}  // namespace tarvik

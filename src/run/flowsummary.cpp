// Values derived from the flow file once it is read (default case name, the
// free-surface grid widened by whole panels for the damping layers, the
// reference velocity, the result-writing period, the flags) and the summary
// of the case printed to the screen and the log.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "run/flowreader.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

// complete_flow_input compares with == and no tolerance, so the mark works only while dpTarget
// starts out as exactly this double.
const double notGiven = -123456789.0;  // dpTarget until the file gives it

void blank() { WRITEMSG(" "); }

// Joins n values of v as Fw.d fields, with sep between fields but not at the ends. With an empty
// sep, only the padding inside each field keeps the numbers apart, and a value too wide for w
// prints as asterisks. The caller must pass at least n values.
std::string reals(const double* v, int n, int w, int d, const std::string& sep = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? sep : "") + ff::F(v[i], w, d);
  return s;
}

// The damping layers add whole panels of the grid as read on each side. Done
// only on a grid with panels and extents, the one the grid builders accept.
// Layers so thick for their panels that a side of the grid could no longer
// be counted stop the run.
void widen_for_damping() {
  // Both pointers lead into cfg, so the updates below change the grid itself.
  int* n = cfg.fsNPanels;
  double* b = cfg.fsBounds;
  // The bounds are tested as !(b > a) so that a NaN bound also returns here. The divisions below
  // rely on panel counts of at least 1.
  if (n[0] < 1 || n[1] < 1 || !(b[1] > b[0]) || !(b[3] > b[2])) return;
  const double lx = b[1] - b[0], ly = b[3] - b[2];
  const double dx = lx / n[0], dy = ly / n[1];
  // Each thickness is rounded up to whole panels, in the order low x, high x, low y, high y. With
  // 40 panels over 20 m, dx is 0.5 m, and a 1.2 m layer gives ceil(2.4) = 3 panels.
  const double layers[4] = {std::ceil(cfg.dampDist[0] / dx), std::ceil(cfg.dampDist[1] / dx),
                            std::ceil(cfg.dampDist[2] / dy), std::ceil(cfg.dampDist[3] / dy)};
  // The sums are made in double, where they cannot overflow as int sums could, and the negated
  // test also stops on NaN.
  if (!(n[0] + layers[0] + layers[1] <= INT_MAX && n[1] + layers[2] + layers[3] <= INT_MAX))
    stop_run(
        "Error ! The damping layers are too thick for the free-surface panels: they would give a side of "
        "the grid more than 2147483647 panels.");
  // The old counts are kept because n changes before the bounds are moved, and the panel size must
  // still come from the grid as read.
  const int nxOld = n[0], nyOld = n[1];
  for (int k = 0; k < 4; ++k) cfg.nDamp[k] = static_cast<int>(layers[k]);
  n[0] += cfg.nDamp[0] + cfg.nDamp[1];
  n[1] += cfg.nDamp[2] + cfg.nDamp[3];
  // Each bound moves by whole panels of the old size, which leaves the panel size unchanged: 3
  // panels of a 20 m side with 40 panels move it by 3 * 20 / 40 = 1.5 m. lx and ly were taken
  // earlier, so moving one bound does not affect the next.
  b[0] -= (cfg.nDamp[0] * lx) / nxOld;
  b[1] += (cfg.nDamp[1] * lx) / nxOld;
  b[2] -= (cfg.nDamp[2] * ly) / nyOld;
  b[3] += (cfg.nDamp[3] * ly) / nyOld;
}

void summary_bodies() {
  blank();
  WRITEMSG("- Number of bodies :", 0);
  WRITEMSGLINE(ff::I(cfg.nBodies, 3));
  for (int j = 1; j <= cfg.nBodies; ++j) {
    const Body& b = sys.bodies(j);
    // The rotation center is printed only along with a rotation, since it has no effect on a body
    // that is not turned.
    if (!(b.rotation == Vec3())) {
      WRITEMSGLINE("    body " + ff::I(j, 3) + " is rotated with angles " +
                   reals(b.rotation.data(), 3, 10, 3) + " (degrees)");
      WRITEMSGLINE("    around center " + reals(b.rotationCenter.data(), 3, 10, 3));
    }
    if (!(b.translation == Vec3()))
      WRITEMSGLINE("    body " + ff::I(j, 3) + " is tranlated with vector " +
                   reals(b.translation.data(), 3, 10, 3) + " (m)");
  }
}

void summary_stream_and_time() {
  blank();
  WRITEMSG("- Free stream velocity in m/s (Ux, Uy, Uz):", 0);
  WRITEMSGLINE(reals(cfg.vInf.data(), 3, 10, 4, " ") + "   (in m/s)");
  if (cfg.rampType == 1)
    WRITEMSGLINE("    A linear ramp is used for the velocity with duration " + ff::F(cfg.rampTime, 10, 3) +
                 " s");
  if (cfg.rampType == 2)
    WRITEMSGLINE("    A sinusoidal ramp is used for the velocity with duration " +
                 ff::F(cfg.rampTime, 10, 4) + " s");
  blank();
  WRITEMSG("- Fluid density is set to ", 0);
  WRITEMSGLINE(ff::F(cfg.rho, 10, 4) + "  kg/m3");
  blank();
  WRITEMSG("- Number of time step to do: ", 0);
  WRITEMSGLINE(ff::I(cfg.nSteps, 5));
  blank();
  WRITEMSG("- Time step value: ", 0);
  WRITEMSGLINE(ff::E(cfg.dt, 12, 4) + " s");
}

void summary_free_surface() {
  // When damping has widened the grid, the bounds and panel counts printed here already include
  // the layers.
  if (cfg.isFS != 0) {
    blank();
    WRITEMSG("- Free surface is located at position : ", 0);
    WRITEMSGLINE(ff::F(cfg.zFS, 12, 4) + " m");
    WRITEMSG("    with boundaries : ", 0);
    WRITEMSGLINE(reals(cfg.fsBounds, 4, 10, 4) + " (m)");
    WRITEMSG("    and discretised using : ", 0);
    WRITEMSGLINE(ff::I(cfg.fsNPanels[0], 4) + " panels in the x-direction and " + ff::I(cfg.fsNPanels[1], 4) +
                 " panel in the y-direction");
    // The empty first entry lets isFS index the table directly. A nonzero isFS outside 1 to 4
    // still prints the position and grid, but no model line.
    static const char* const model[] = {
        "",
        "    The Neumann-Kelvin linearisation is used for the free surface.",
        "    The linearisation around the symetric problem is used for the free surface.",
        "    The linearisation around the antisymetric problem is used for the free surface.",
        "    The non-linear equation is used for the free surface.",
    };
    if (cfg.isFS >= 1 && cfg.isFS <= 4) WRITEMSG(model[cfg.isFS]);
    // These are the thicknesses as read, not rounded to panels, so a 1.2 m layer prints as 1.2
    // even where the grid grew by 1.5 m.
    if (cfg.isDamping == 1) {
      WRITEMSG("    Damping layers are used with thicknesses in each direction:", 0);
      WRITEMSGLINE(reals(cfg.dampDist, 4, 10, 4) + " (m)");
      WRITEMSG("    and strengthes:", 0);
      WRITEMSGLINE(reals(cfg.dampStrength, 4, 10, 4) + " (m)");
    }
  }
  if (cfg.isDB == 1) {
    blank();
    WRITEMSG(cfg.isAntiSym == 0 ? "- Double body formulation is used with symetric potential field."
                                : "- Double body formulation is used with antisymetric potential field.");
  }
}

void summary_numerics() {
  if (cfg.wakeLimit == 1) {
    blank();
    WRITEMSGLINE("- The number of wake lines is limited to " + ff::I(cfg.maxWakeRows, 4));
  }
  blank();
  if (cfg.gradMethod == 0) WRITEMSG("- Gradients are computed using the Stokes formula.");
  if (cfg.gradMethod == 1) WRITEMSG("- Gradients are computed using a parabolic formulation.");
  blank();
  if (cfg.kuttaType == 0) WRITEMSG("- Kutta condition is extrapolated to the trailing edge.");
  if (cfg.kuttaType == 1) WRITEMSG("- Kutta condition is imposed at the trailing edge cells centers.");
  // One table serves both bodies and wake, indexed from 1; the range tests keep any other model
  // number from reading outside it.
  static const char* const core[] = {"", "Rankine", "Lamb-Oseen", "Politis", "Vatistas"};
  if (cfg.isBodyCore == 1 && cfg.coreModel >= 1 && cfg.coreModel <= 4)
    WRITEMSG(std::string("- A ") + core[cfg.coreModel] + " vortex core formulation is used around bodies.");
  if (cfg.wakeCoreModel >= 1 && cfg.wakeCoreModel <= 4)
    WRITEMSG(std::string("- A ") + core[cfg.wakeCoreModel] +
             " vortex core formulation is used for the wake.");
}

void summary_output() {
  // An interval of 0 means no probes, and the other branch replaces it in cfg: with 100 steps it
  // becomes 110. The sum is made in 64 bits and capped, so a huge nSteps cannot overflow. Printing
  // the summary therefore also changes the settings.
  if (cfg.probeInterval != 0) {
    blank();
    WRITEMSGLINE("- Probes are saved every " + ff::I(cfg.probeInterval, 3) + " time steps");
  } else {
    // No step of the run is a multiple of it (the last step, which is never a
    // probe step, may be when nSteps is the largest integer).
    cfg.probeInterval = static_cast<int>(std::min<std::int64_t>(std::int64_t{cfg.nSteps} + 10, INT_MAX));
  }
  blank();
  WRITEMSGLINE("- Results are saved every " + ff::I(cfg.saveInterval, 3) + " time steps");
  blank();
  WRITEMSGLINE("- " + ff::I(cfg.nCores, 3) + " cores are used");
  blank();
}

void print_summary() {
  blank();
  WRITEMSG(
      "++++++++++++++++++++++++++++++ Summary of flow input parameters  +++++++++++++++++++++++++++++++");
  blank();
  if (cfg.restartStep != 0) {
    WRITEMSG("!!! Warning : This is restart from previous computation at time step number ", 0);
    WRITEMSG(ff::I(cfg.restartStep, 5));
  } else {
    WRITEMSG("Computation starts from scratch (no restart)");
  }
  summary_bodies();
  summary_stream_and_time();
  summary_free_surface();
  summary_numerics();
  summary_output();
}

}  // namespace

// The order matters: the name and the widened grid must be set before the summary prints them.
// Call it once per reading, because a second call would add the damping panels again to the grid
// already widened.
void complete_flow_input(const FlowReader& r) {
  if (r.given.count("Name") == 0) cfg.simName = "Computation_1";
  if (cfg.isDamping == 1) widen_for_damping();
  cfg.vRef = cfg.vInf;
  print_summary();
  // Any value other than 1, including the 0 left when the entry is absent, gives an unsteady run.
  cfg.isSteady = r.steadyValue == 1;
  cfg.checkConv = cfg.convWindow > 0;
  if (r.blValue == 1) {
    cfg.isBL = true;
    WRITEMSG(" Coupling with boundary layer code is active ! ");
    blank();
  }
  // This check comes after the summary, so the case is already printed when the run stops. One
  // missing component is enough to stop it.
  if (cfg.isDP == 1) {
    WRITEMSG(" Dynamic positioning is active ! ");
    // both target forces are needed, not only the side force
    if (cfg.dpTarget[0] == notGiven || cfg.dpTarget[1] == notGiven)
      stop_run(
          " Error: target forces (Fy and Fz) for dynamic positioning should be provided --> +++ Target "
          "forces +++ ");
  }
}

}  // namespace tarvik

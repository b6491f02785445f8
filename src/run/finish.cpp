// Histories kept up to date step by step (forces and moments of every body,
// image body and double-body copy, per-step timing), the force convergence
// test that may end a run early, and the end of a normal run with its timing
// report.
#include <cmath>
#include <string>
#include <vector>

#include "output/writeapame.hpp"
#include "output/writebeam.hpp"
#include "output/writeplanevel.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

// Opens a history file for the row of step it: appended to on a restart and
// after step 1, started anew with its header at step 1 of a fresh run. A file
// that cannot be opened stops the run with a message (status 10).
void open_history(TextFile& f, const std::string& name, int it, const std::string& header) {
  const std::string path = paths.workDir + name;
  if (cfg.restartStep == 0 && it == 1) {
    f.open(path, TextFile::Mode::Replace);
    f.lines((ff::FreeRecord() << header).lines());
  } else {
    f.open(path, TextFile::Mode::Append);
  }
}

// One fixed-point row: simTime, then the three components of each history at step it.
std::string fixed_row(int it, const std::vector<const DArray*>& histories) {
  std::string row = ff::F_field(state.simTime, 15, 7);
  for (const DArray* h : histories)
    for (int c = 1; c <= 3; ++c) row += ff::F_field((*h)(it, c), 15, 7);
  return row;
}

void write_fixed_history(const std::string& name, int it, const std::string& header,
                         const std::vector<const DArray*>& histories) {
  TextFile f;
  open_history(f, name, it, header);
  f.line(fixed_row(it, histories));
  f.close();
}

// simTime and a history row as one free-format record (its fourth value
// continues on a line of its own).
void write_free_history(const std::string& name, int it, const DArray& h) {
  TextFile f;
  open_history(f, name, it, "VARIABLES=t,Fx,Fy,Fz");
  f.lines((ff::FreeRecord() << state.simTime << h(it, 1) << h(it, 2) << h(it, 3)).lines());
  f.close();
}

std::string force_header(const char* F) {
  const std::string f(F);
  std::string h = "VARIABLES=t," + f + "x," + f + "y," + f + "z," + f + "xPres," + f + "yPres," + f + "zPres";
  if (cfg.isBL) h += "," + f + "xVisc," + f + "yVisc," + f + "zVisc";
  return h;
}

std::vector<const DArray*> force_rows(const Body& b) {
  if (cfg.isBL) return {&b.F, &b.FPres, &b.FVisc};
  return {&b.F, &b.FPres};
}

std::vector<const DArray*> moment_rows(const Body& b) {
  if (cfg.isBL) return {&b.M, &b.MPres, &b.MVisc};
  return {&b.M, &b.MPres};
}

// Percentage of T, rounded to the nearest integer, halves away from zero.
long percent_of(double phase, double T) { return T > 0.0 ? std::lround(100.0 * phase / T) : 0L; }

void timing_report(double T) {
  struct Line {
    double time;
    const char* text;
    bool shown;
  };
  const Line lines[] = {
      {timers.t3 - timers.t0, "% of time spent for initialization", true},
      {timers.t2 - timers.t1, "% of time spent for inversion", true},
      {timers.wakeConv, "% of time spent to convect wake panels", true},
      {timers.wakeInflu, "% of time spent to compute influence wake panels", true},
      {timers.rhs, "% of time spent to compute RHS", true},
      {timers.kutta, "% of time spent to compute terms for Kutta condition", true},
      {timers.solve, "% of time spent to solve the system", true},
      {timers.position, "% of time spent to update the position", cfg.isDP == 1},
      {timers.output, "% of time spent to write probes", true},
  };
  for (const Line& l : lines)
    if (l.shown)
      WRITEMSGLINE((ff::FreeRecord() << static_cast<std::int64_t>(percent_of(l.time, T)) << l.text).str());
}

// The count of steps left above their tolerance, once more at the end.
void report_short_steps() {
  if (state.nlShortSteps < 1) return;
  WRITEMSG(" ");
  WRITEMSG("Warning ! " + std::to_string(state.nlShortSteps) + " of the " + std::to_string(state.nlSteps) +
           " steps ended at \"NL max. iter\" above \"NL conv order\" (their warnings are in the log).");
}

}  // namespace

void write_force_histories(int it) {
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    const std::string num = ff::I4z(i);
    write_fixed_history("forces_body_" + num + "_Tarvik.dat", it, force_header("F"), force_rows(b));
    write_fixed_history("moments_body_" + num + "_Tarvik.dat", it, force_header("M"), moment_rows(b));
    if (cfg.save2D == 1) write_free_history("forces_body_" + num + "_Tarvik_2D.dat", it, b.F2D);
  }
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k)
      write_fixed_history("forces_body_sym_" + ff::I4z(k - state.firstImage + 1) + "_Tarvik.dat", it,
                          force_header("F"), force_rows(sys.bodies(k)));
}

void write_db_force_histories(int it) {
  for (int i = 1; i <= cfg.nBodies; ++i)
    write_free_history("forces_body_DB_" + ff::I4z(i) + "_Tarvik.dat", it, sys.dbBodies(i).FDB);
}

bool forces_converged(int it) {
  if (!cfg.checkConv) return false;
  const int W = cfg.convWindow;
  if (it <= W) return false;
  if (!cfg.isSteady && it <= std::lround(cfg.nSteps / 10.0)) return false;
  // Every force of the window lies within convTol times the magnitude of the
  // window mean, on either side of it.
  for (int b = 1; b <= cfg.nBodies; ++b) {
    const DArray& F = sys.bodies(b).FPres;
    for (int c = 1; c <= 3; ++c) {
      double sum = 0.0;
      for (int k = it - W + 1; k <= it; ++k) sum += F(k, c);
      const double m = sum / W;
      for (int k = it - W + 1; k <= it; ++k)
        if (!(std::fabs(F(k, c) - m) <= cfg.convTol * std::fabs(m))) return false;
    }
  }
  return true;
}

void write_step_time(int it, double seconds) {
  WRITEMSGLINE("Time use for this iteration = " + ff::F(seconds, 6, 3) + " seconds");
  WRITEMSG(" ");
  mainLoop.timePerStep.lines((ff::FreeRecord() << it << seconds).lines());
}

void finish_run() {
  mainLoop.timePerStep.close();
  mainLoop.dynPos.close();

  // Geometry and structural exports of the final state.
  if (cfg.outApame == 1) WRITEAPAME(state.nLift);
  if (cfg.outPressVel == 1) WRITEPRESSVEL();
  if (cfg.outBeam == 1) WRITEBEAM();
  check_finite_output();
  report_short_steps();
  // A stop that came during the last step or the exports is a stop still.
  check_stop_signal();

  const double T = wall_seconds() - timers.t0;
  timers.total = T;
  timers.setup = timers.t3 - timers.t0;
  WRITEMSGLINE("Elapsed time = " + ff::F(T / 60.0, 6, 3) + " minuts.");
  WRITEMSG(" ");
  timing_report(T);

  WRITEMSG(" ");
  WRITEMSG(" ");
  WRITEMSG("Normal end of Tarvik");
  WRITEMSG(" ");
  if (!close_log()) stop_run("Error ! Cannot write to the file " + paths.logFile + ".");
  WRITESTATUS(0);
}

}  // namespace tarvik

// One time step of the run: user-stop check, dynamic positioning, the clock,
// wake convection and influence, right-hand side, Kutta rows, the resolution
// of the doublet strengths, surface velocities, pressures and forces with
// their history files, the convergence test, result files, the shift of the
// time histories held in the panels and the step's timing.
#include "run/timestep.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "blcoupling/couplebl.hpp"
#include "freesurface/compcfl.hpp"
#include "freesurface/competafsdb.hpp"
#include "output/compdynpos.hpp"
#include "output/comppressdb.hpp"
#include "output/comppressforces.hpp"
#include "output/compvelramp.hpp"
#include "output/writeparaview.hpp"
#include "output/writeparaviewsym.hpp"
#include "output/writetecplot.hpp"
#include "output/writetecplotdb.hpp"
#include "output/writetecplotsym.hpp"
#include "panels/compindvel.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/compsurfvel.hpp"
#include "panels/convwake.hpp"
#include "panels/influmatwake.hpp"
#include "panels/mirrorwake.hpp"
#include "panels/sigma.hpp"
#include "run/blasthreads.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "solve/comprhs.hpp"
#include "solve/kuttacell.hpp"
#include "solve/kuttaext.hpp"
#include "solve/nlsteps.hpp"
#include "solve/solvedirect.hpp"
#include "solve/solvenonlin.hpp"
#include "solve/solveschur.hpp"
#include "solve/solveschurdb.hpp"

namespace tarvik {

namespace {

bool double_body_flow() { return cfg.isFS == 2 || cfg.isFS == 3; }

void banner(const std::string& title) {
  const std::string stars(32, '*');
  WRITEMSG(stars);
  WRITEMSG(title);
  WRITEMSG(stars);
  WRITEMSG(" ");
}

// Adds the wall-clock time since start to a phase total; returns the new start.
double add_phase(double& total, double start) {
  const double now = wall_seconds();
  total += now - start;
  return now;
}

// Step 2.
void step_banner(int it) {
  const std::string plus(70, '+');
  WRITEMSG(plus);
  WRITEMSGLINE((ff::FreeRecord() << "                               Time iteration " << it).str());
  WRITEMSG(plus);
}

// Step 3.4: the correction of the attitude of body 1 and everything that
// depends on its geometry.
void correct_position(double Fy, double Fz, double Ty, double Tz) {
  WRITEMSG(" ");
  WRITEMSG("+ + + Dynamic positioning + + +");
  WRITEMSG("Compute leeaway and rake angles to apply:");
  COMPDYNPOS(1, Fy, Fz, Ty, Tz, mainLoop.dphiy, mainLoop.dphiz, mainLoop.dpCount);
  mainLoop.phiy += mainLoop.dphiy;
  mainLoop.phiz += mainLoop.dphiz;
  // A body that has not turned keeps every matrix it has.
  if (mainLoop.dphiy != 0.0 || mainLoop.dphiz != 0.0) {
    WRITEMSG(" ");
    WRITEMSG("Update matrices and geometric quantities");
    setup_after_move(1);
  }
  WRITEMSG("+ + + End of dynamic positioning + + +");
}

// Step 3: positioning of body 1 on the forces of the previous step, with one
// row of "dynPos_results.dat" per due step. The targets are forces in the
// reference stream: while a velocity ramp runs, the forces are those of a
// slower stream and of its acceleration, and a flat-plate correction taken
// on them turns the body by hundreds of degrees. A correction due then is
// put off to the first step whose previous step ran in the reference stream.
void dynamic_positioning(int it) {
  if (!dynpos_due(it) && !mainLoop.dpPutOff) return;
  if (!(cfg.vInf == cfg.vRef)) {
    if (!mainLoop.dpPutOff) WRITEMSG("Dynamic positioning put off until the end of the velocity ramp");
    mainLoop.dpPutOff = true;
    return;
  }
  mainLoop.dpPutOff = false;
  mainLoop.dpCount += 1;
  const Body& b1 = sys.bodies(1);
  const double Fy = b1.F(it - 1, 2), Fz = b1.F(it - 1, 3);
  const double Ty = cfg.dpTarget[0], Tz = cfg.dpTarget[1];
  const double dFy = Ty - Fy, dFz = Tz - Fz;
  if (dynpos_needs_correction(Fy, Fz, Ty, Tz)) correct_position(Fy, Fz, Ty, Tz);
  const double deg = 180.0 / M_PI;
  std::string row;
  for (double v : {state.simTime, mainLoop.dphiy * deg, mainLoop.dphiz * deg, mainLoop.phiy * deg,
                   mainLoop.phiz * deg, Fy, Fz, dFy, dFz})
    row += ff::F_field(v, 15, 7);
  mainLoop.dynPos.line(row);
}

// Step 17 for a stream at rest: zero doublets, newest wake rows and
// free-surface sources, on the images too.
void rest_solution() {
  nonlin::store_solution(state.Nb, std::vector<double>(static_cast<std::size_t>(state.Nw), 0.0),
                         std::vector<double>(static_cast<std::size_t>(state.N), 0.0));
  nonlin::mirror_images();
}

// Step 16 for a stream at rest: zero double-body doublets on the bodies,
// their copies and their newest wake rows.
void rest_solution_db() {
  auto clear = [](Body& b) {
    for (int j = 1; j <= b.nPanels; ++j) b.panels(j).muDB = 0.0;
    if (b.isLifting == 1)
      for (int l = 1; l <= b.nSpan; ++l) b.wakePanels(l).muDB = 0.0;
  };
  for (int i = 1; i <= cfg.nBodies; ++i) {
    clear(sys.bodies(i));
    clear(sys.dbBodies(i));
  }
}

// Steps 9 to 11: the wakes of the image bodies and copies, the geometry of
// the wake panels in use and the wake influence on every surface.
void wake_influence(int it) {
  banner("Convect the wake panels");
  double t = wall_seconds();
  CONVWAKE4(it);
  if (cfg.isDB == 1)
    for (int i = 1; i <= cfg.nBodies; ++i) MIRRORWAKESYM(i);
  t = add_phase(timers.wakeConv, t);

  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) MIRRORWAKEDB(i);
  auto wake_geometry = [](Body& b) {
    if (b.isLifting == 1) COMPPANELPROP(b.nWakePanels, b.wakePanels);
  };
  for (int i = 1; i <= cfg.nBodies; ++i) wake_geometry(sys.bodies(i));
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) wake_geometry(sys.bodies(k));
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) wake_geometry(sys.dbBodies(i));
  state.nWakeTot = 0;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) state.nWakeTot += sys.bodies(i).nWakePanels;
  if (cfg.isBodyCore == 1) RESETONSETVEL();

  banner("Compute influence of the wake");
  for (int i = 1; i <= cfg.nBodies; ++i) INFLUMATWAKE(cfg.nBodies, i);
  if (cfg.isFS != 0) INFLUMATWAKE(cfg.nBodies, cfg.nBodies + 1);
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) INFLUMATWAKEDB(cfg.nBodies, i);
  add_phase(timers.wakeInflu, t);

  // Step 12: sources and velocities again once the cored wake rings have
  // changed the onset velocities (in no timing phase).
  if (cfg.isBodyCore == 1) {
    for (int i = 1; i <= cfg.nBodies; ++i) COMPSIGMA(i);
    if (cfg.isDB == 1)
      for (int k = state.firstImage; k <= state.lastImage; ++k) COMPSIGMA(k);
    COMPSURFVEL();
  }
}

// Step 14: the Kutta rows of the lifting bodies stacked in the order of the
// Kutta unknowns; the columns follow the body panels of the principal order.
void stack_kutta_rows(int it) {
  banner("Compute Kutta condition");
  sys.globKuttaMat.fill(0.0);
  sys.globKuttaRHS.fill(0.0);
  const double t = wall_seconds();
  int r = 0, c = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    if (b.isLifting == 1) {
      if (cfg.kuttaType == 0) COMPKUTTAEXT(i, state.Nw, it);
      if (cfg.kuttaType == 1) COMPKUTTACELL(i, state.Nw, it);
      for (int k = 1; k <= b.nSpan; ++k) sys.globKuttaRHS(r + k) = b.kuttaRHS(k);
      for (int j = 1; j <= b.nPanels; ++j)
        for (int k = 1; k <= b.nSpan; ++k) sys.globKuttaMat(r + k, c + j) = b.kuttaMat(k, j);
      r += b.nSpan;
    }
    c += b.nPanels;
  }
  if (double_body_flow()) {
    sys.dbKuttaRHS.fill(0.0);
    int q = 0;
    for (int i = 1; i <= cfg.nBodies; ++i) {
      const Body& b = sys.bodies(i);
      if (b.isLifting != 1) continue;
      for (int k = 1; k <= b.nSpan; ++k) sys.dbKuttaRHS(q + k) = b.kuttaRHSDB(k);
      q += b.nSpan;
    }
  }
  add_phase(timers.kutta, t);
}

// Step 17: the resolution of the doublet strengths.
void solve_doublets(int it) {
  const double t = wall_seconds();
  // A free surface is stepped by the iterations of the non-linear resolution
  // even when no body lifts: the direct product alone would leave the
  // free-surface potentials at their start values for the whole run.
  const bool fsStepped = cfg.isFS >= 1 && cfg.isFS <= 5;
  if (stream_at_rest()) {
    rest_solution();
  } else if (state.nLift < 1 && !fsStepped) {
    SOLVEDIRECT(state.N, state.Nb, sys.globMatLU, sys.rhs);
  } else if (state.nLift >= 1 && cfg.kuttaType == 2) {
    stop_run(
        R"(Error ! "Kutta condition" 2 cannot be used: no resolution of the doublet strengths knows it. )"
        "Use 0 or 1.");
  } else if (cfg.linSolver != 0 && state.nLift >= 1) {
    SOLVENONLIN(state.N, state.Nb, state.Nw, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs, sys.globKuttaRHS,
                sys.globMat, it);
  } else {
    // Without lifting bodies the stored factors exist whatever the solver.
    SOLVESCHUR(state.N, state.Nb, state.Nw, sys.globMatLU, sys.wakeRowInflu, sys.globKuttaMat, sys.rhs,
               sys.globKuttaRHS, it);
  }
  add_phase(timers.solve, t);
}

// Step 16: the double-body base flow of isFS 2 and 3 (in no timing phase):
// its doublets, surface velocities and pressures, its velocity at the
// free-surface panel centres for the free-surface conditions, and the
// double-body force files.
void double_body_base_flow(int it) {
  if (stream_at_rest())
    rest_solution_db();
  else
    SOLVESCHURDB(state.Nb, state.Nw, sys.dbMatLU, sys.dbWakeRowInflu, sys.globKuttaMat, sys.dbRHS,
                 sys.dbKuttaRHS);
  COMPSURFVELDB();
  COMPPRESSDB(it);
  Body& fs = sys.bodies(cfg.nBodies + 1);
  for (int p = 1; p <= fs.nPanels; ++p) {
    Panel& q = fs.panels(p);
    Vec3 v;
    COMPINDVELDB(q.centre.x(), q.centre.y(), q.centre.z(), v);
    q.vPertDB = v;
  }
  write_db_force_histories(it);
}

// Step 23: each level of the panel histories moves back one step, the oldest first.
void shift_histories() {
  auto shift_mu = [](Body& b) {
    for (int j = 1; j <= b.nPanels; ++j) {
      Panel& p = b.panels(j);
      p.muOld2 = p.muOld1;
      p.muOld1 = p.mu;
    }
  };
  auto shift_mu_db = [](Body& b) {
    for (int j = 1; j <= b.nPanels; ++j) {
      Panel& p = b.panels(j);
      p.muDBOld2 = p.muDBOld1;
      p.muDBOld1 = p.muDB;
    }
  };
  for (int i = 1; i <= cfg.nBodies; ++i) shift_mu(sys.bodies(i));
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) shift_mu(sys.bodies(k));
  if (double_body_flow()) {
    for (int i = 1; i <= cfg.nBodies; ++i) shift_mu_db(sys.bodies(i));
    for (int i = 1; i <= cfg.nBodies; ++i) shift_mu_db(sys.dbBodies(i));
  }
  if (cfg.isFS >= 1 && cfg.isFS <= 5) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int j = 1; j <= fs.nPanels; ++j) {
      Panel& p = fs.panels(j);
      p.vPertOld2 = p.vPertOld1;
      p.vPertOld1 = p.vPert;
      p.etaOld3 = p.etaOld2;
      p.etaOld2 = p.etaOld1;
      p.etaOld1 = p.etaFS;
      p.muOld3 = p.muOld2;
      p.muOld2 = p.muOld1;
      p.muOld1 = p.mu;
      p.sigmaOld1 = p.sigma;
      p.vPertDBOld1 = p.vPertDB;
    }
  }
}

// Whatever the input checks let through (a mesh whose panels overflow, a
// resolution that diverges) shows in the forces: a step whose forces or
// moments are not finite ends the run here instead of writing its histories
// and result files.
void check_finite_loads(int it) {
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    for (int k = 1; k <= 3; ++k)
      if (!std::isfinite(b.F(it, k)) || !std::isfinite(b.M(it, k)))
        stop_run("Error ! The forces or moments of body" + ff::I(i, 5) + " are not finite at time step" +
                 ff::I(it, 7) + ". Check the mesh and the flow file.");
  }
}

}  // namespace

bool stream_at_rest() { return cfg.vInf == Vec3{}; }

void velocity_ramp() {
  if (cfg.rampType == 0) return;
  if (state.simTime < cfg.rampTime) {
    COMPVELRAMP();
  } else if (!(cfg.vInf == cfg.vRef)) {
    // At the step where the ramp ends the bodies get the onset flow of vRef:
    // setting vInf alone would leave them in the stream of the last ramp step
    // for the rest of the run.
    cfg.vInf = cfg.vRef;
    refresh_onset_flow();
  }
}

bool dynpos_due(int it) {
  if (it < 2 || it < cfg.dpStart) return false;
  if (cfg.dpFreq < 1) return it == cfg.dpStart;
  return (it - cfg.dpStart) % cfg.dpFreq == 0;
}

bool dynpos_needs_correction(double Fy, double Fz, double Ty, double Tz) {
  return std::fabs(Ty - Fy) > cfg.dpTol * std::fabs(Ty) || std::fabs(Tz - Fz) > cfg.dpTol * std::fabs(Tz);
}

bool bl_coupling_due(int it) { return cfg.isBL && it % cfg.blFreq == 0 && it > cfg.blStart; }

bool is_probe_step(int it) {
  return cfg.probeInterval > 0 && it % cfg.probeInterval == 0 && it != cfg.nSteps;
}

void write_step_results(int it, int nLift) {
  const bool paraview = cfg.resultsFormat == 1;
  if (paraview)
    WRITEPARAVIEW(it, nLift);
  else
    WRITETECPLOT(it, nLift);
  if (cfg.isDB == 1) {
    if (paraview)
      WRITEPARAVIEWSYM(it, nLift, sys.dbfsGrid);
    else
      WRITETECPLOTSYM(it, nLift, sys.dbfsGrid);
  }
  // The double-body solution exists from step 1 on.
  if (double_body_flow() && it > 0) WRITETECPLOTDB(it, nLift);
}

bool time_step(int it) {
  // 1-2. A stop signal, a number that is not finite in the files written so
  // far, the user stop, the step banner.
  check_stop_signal();
  check_finite_output();
  CHECKSTATUS(it, state.nLift);
  step_banner(it);

  // 3-8. Positioning, boundary-layer sources, the clock.
  if (cfg.isDP == 1) {
    const double t = wall_seconds();
    dynamic_positioning(it);
    add_phase(timers.position, t);
  }
  if (cfg.isBL)
    for (int i = 1; i <= cfg.nBodies; ++i) COMPSIGMA(i);
  velocity_ramp();  // sees the time of the previous step
  state.simTime += cfg.dt;
  if (cfg.isFS != 0) COMPCFL();
  mainLoop.stepStart = wall_seconds();

  // 9-12. Wake convection and influence.
  wake_influence(it);

  // 13-17 hold no parallel loop of the program's own: their BLAS calls run
  // on one thread unless a call is large enough to gain from more.
  std::optional<BlasThreads> serialBlas(std::in_place, 1);

  // 13. Right-hand side.
  banner("Compute RHS");
  double t = wall_seconds();
  COMPRHS(state.N, state.Nb, state.nWakeTot, sys.rhs, sys.wakeRowInflu, state.Nw);
  if (double_body_flow())
    COMPRHSDB(state.Nb, state.Nb, state.nWakeTot, sys.dbRHS, sys.dbWakeRowInflu, state.Nw);
  add_phase(timers.rhs, t);

  // 14-17. Kutta rows and the resolution.
  stack_kutta_rows(it);
  banner("Solve doublets strengths");
  if (double_body_flow()) double_body_base_flow(it);
  solve_doublets(it);
  serialBlas.reset();

  // 18-19. Surface velocities, pressures, forces and their files.
  COMPSURFVEL();
  if (cfg.isDB == 1 && cfg.isDBFS == 1) COMPETAFSDB(sys.dbfsGrid);
  banner("Compute pressure and forces");
  COMPPRESSFORCES(it);
  check_finite_loads(it);
  write_force_histories(it);

  // 20. Boundary-layer coupling: transpiration velocities for the next
  // step's sources, shear stresses for the next force computations.
  if (bl_coupling_due(it)) COUPLEBL();

  // 21-22. Convergence test and result files.
  t = wall_seconds();
  mainLoop.isConverged = forces_converged(it);
  if (is_probe_step(it)) {
    banner("Write probes file");
    write_step_results(it, state.nLift);
  } else if (it == cfg.nSteps) {
    write_step_results(it, state.nLift);
  }
  add_phase(timers.output, t);

  // 23-24. History shift and the step's time.
  shift_histories();
  write_step_time(it, wall_seconds() - mainLoop.stepStart);

  // 25. Converged forces end the run with the final result files; a run that
  // converges at its last step has written them already.
  if (!mainLoop.isConverged) return false;
  if (it != cfg.nSteps) write_step_results(cfg.nSteps, state.nLift);
  WRITEMSG("Convergence of forces !");
  return true;
}

}  // namespace tarvik

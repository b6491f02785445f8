// Set-up of the data model before the time loop: the per-body arrays, image
// bodies and double-body copies, panel geometry, neighbours, influence
// matrices, gradient weights, the global matrix and its factors, the system
// arrays, onset velocities, wakes and source strengths; then the files that
// the time loop appends to and the result files of step 0.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "freesurface/buildfsmesh.hpp"
#include "freesurface/compfsoper.hpp"
#include "panels/allocwake.hpp"
#include "panels/compgradcoeff.hpp"
#include "panels/comppanelprop.hpp"
#include "panels/findneighbours.hpp"
#include "panels/influmat.hpp"
#include "panels/mirrorbody.hpp"
#include "panels/sigma.hpp"
#include "run/blasthreads.hpp"
#include "run/fortfmt.hpp"
#include "run/mainprog.hpp"
#include "run/memcheck.hpp"
#include "run/meshchecks.hpp"
#include "run/messages.hpp"
#include "run/readmesh.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/buildglobalmat.hpp"
#include "solve/factorlu.hpp"

namespace tarvik {

namespace {

bool with_free_surface() { return cfg.isFS >= 1 && cfg.isFS <= 5; }
bool double_body_flow() { return cfg.isFS == 2 || cfg.isFS == 3; }

int largest_body_panels() {
  int n = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) n = std::max(n, sys.bodies(i).nPanels);
  return n;
}

void allocate_histories(Body& b) {
  for (DArray* h : {&b.F, &b.F2D, &b.FPres, &b.FVisc, &b.M, &b.MPres, &b.MVisc}) h->allocate(cfg.nSteps, 3);
}

// The Kutta rows extrapolate each side of a strip from its three panels
// nearest the trailing edge, and the wake sheds from the strip ends: a
// lifting body needs strips of at least three panels.
void check_lifting_strips() {
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    if (b.isLifting == 1 && b.nSpan >= 1 && b.nChord < 3)
      stop_run("Error ! Lifting body" + ff::I(i, 4) + " has" + ff::I(b.nChord, 4) +
               " panels per strip: the Kutta condition needs at least 3.");
  }
}

// Set-up step 3: the per-body components, made before the image bodies so
// that the images copy them.
void create_body_components() {
  std::int64_t spanLifting = 0;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) spanLifting += sys.bodies(i).nSpan;
  state.nWakeMax = static_cast<std::int64_t>(cfg.nSteps) * spanLifting;
  // The wake terms of every surface: the columns of the newest rows and the
  // potential of the older ones (INFLUMATWAKE); nothing grows with the run.
  const auto wake_terms = [spanLifting](DArray& newest, DArray& phi, std::int64_t n) {
    newest.allocate(n, spanLifting);
    phi.allocate(n);
  };
  for (int i = 1; i <= cfg.nBodies; ++i) {
    Body& b = sys.bodies(i);
    wake_terms(b.influWake, b.phiWake, b.nPanels);
    allocate_histories(b);
    if (b.isLifting == 1) {
      b.kuttaMat.allocate(b.nSpan, b.nPanels);
      b.kuttaRHS.allocate(b.nSpan);
    }
    if (double_body_flow()) {
      wake_terms(b.influWakeDB, b.phiWakeDB, b.nPanels);
      b.kuttaRHSDB.allocate(b.nSpan);
      b.FDB.allocate(cfg.nSteps, 3);
    }
  }
  if (cfg.isFS != 0) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    wake_terms(fs.influWake, fs.phiWake, state.nfs);
    allocate_histories(fs);
  }
}

// Set-up steps 4 to 6: image bodies and double-body copies.
void build_mirror_surfaces() {
  state.firstImage = state.lastImage = cfg.nBodies + 2;
  if (cfg.isDB == 1) {
    sys.imagePanel.allocate(cfg.nBodies, largest_body_panels());
    for (int i = 1; i <= cfg.nBodies; ++i) MIRRORBODYSYM(i);
    state.firstImage = cfg.isFS != 0 ? cfg.nBodies + 2 : cfg.nBodies + 1;
    state.lastImage = cfg.isFS != 0 ? 2 * cfg.nBodies + 1 : 2 * cfg.nBodies;
  }
  if (double_body_flow()) {
    sys.imagePanel.allocate(cfg.nBodies, largest_body_panels());
    sys.dbBodies.allocate(cfg.nBodies);
    for (int i = 1; i <= cfg.nBodies; ++i) MIRRORBODYDB(i);
  }
}

// Set-up step 7.
void compute_panel_geometry() {
  WRITEMSG(" ");
  WRITEMSG("+++++++++++++++++++++++++++++ Computing geometrical quantities ++++++++++++++++++++++++++++++");
  for (int i = 1; i <= cfg.nBodies; ++i) {
    COMPPANELPROP(sys.bodies(i).nPanels, sys.bodies(i).panels);
    WRITEMSGLINE("Panels properties computation done for body " + ff::I(i, 4));
  }
  if (with_free_surface()) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    COMPPANELPROP(fs.nPanels, fs.panels);
    WRITEMSG("Panels properties computation done for FS");
  }
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k)
      COMPPANELPROP(sys.bodies(k).nPanels, sys.bodies(k).panels);
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) COMPPANELPROP(sys.dbBodies(i).nPanels, sys.dbBodies(i).panels);
  if (cfg.isDB == 1 && cfg.isDBFS == 1) COMPPANELPROP(sys.dbfsGrid.nPanels, sys.dbfsGrid.panels);
}

// Set-up step 8.
void find_neighbours() {
  WRITEMSG(" ");
  WRITEMSG("Finding neighbours");
  for (int i = 1; i <= cfg.nBodies; ++i) FINDNEIGHBOURS(sys.bodies(i).nPanels, sys.bodies(i).panels, i);
  if (cfg.isFS != 0) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    FINDNEIGHBOURS(fs.nPanels, fs.panels, cfg.nBodies + 1);
  }
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k)
      FINDNEIGHBOURS(sys.bodies(k).nPanels, sys.bodies(k).panels, k);
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) FINDNEIGHBOURS(sys.dbBodies(i).nPanels, sys.dbBodies(i).panels, i);
  WRITEMSG("Done");
}

// Set-up step 10.
void compute_gradient_coefficients() {
  WRITEMSG(" ");
  WRITEMSG("Computing gradient coefficients");
  for (int i = 1; i <= cfg.nBodies; ++i) COMPGRADCOEFF(i, sys.bodies(i));
  if (cfg.isFS != 0) COMPGRADCOEFF(cfg.nBodies + 1, sys.bodies(cfg.nBodies + 1));
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) COMPGRADCOEFF(k, sys.bodies(k));
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) COMPGRADCOEFF(i, sys.dbBodies(i));
  WRITEMSG("Done");
}

// Single-precision factors cost half the double ones (N^3 / 3 operations
// saved), but a solve refined with them reads the double matrix two or three
// times where the double factors read their storage once: they pay while the
// run solves fewer right-hand sides than about N / kUnknownsPerSolve. Without
// a free surface a run solves one a step. (One core: a solve 15 ms slower and
// the factorisation 0.09 s faster at N = 2,240.) They need room beside the
// matrix, which only a run that keeps no source matrix has.
constexpr double kUnknownsPerSolve = 360.0;

LUPrecision global_factor_precision() {
  if (!sources_fixed()) return LUPrecision::Double;
  return cfg.nSteps * kUnknownsPerSolve < state.N ? LUPrecision::Mixed : LUPrecision::Double;
}

// The double-body matrix of isFS 2 and 3 and its LU factors, with which the
// base flow is solved at every step.
void build_and_factor_double_body_matrix() {
  BUILDGLOBALMATDB(state.Nb, sys.dbMat);
  factor_lu(sys.dbMat, sys.dbMatLU);
}

// Set-up steps 13 and 14: the global matrix and the LU factors that the
// resolutions of the case solve with. The direct solver factorises it; with
// GMRES a case without lifting bodies (solved directly) still needs the
// factors, and the double-body models always solve their base flow with the
// factors of the double-body matrix.
void build_and_factor_global_matrix() {
  const int N = state.N, Nb = state.Nb;
  sys.dbRHS.allocate(Nb);
  WRITEMSG(" ");
  WRITEMSG("Building global influence matrix");
  BUILDGLOBALMAT(N, sys.globMat);
  if (global_inverse_needed()) {
    WRITEMSG("Done");
    WRITEMSGLINE("Size of influence matrix " + ff::I(N, 4) + "," + ff::I(N, 4));
    WRITEMSG(" ");
    WRITEMSG("Inverting global influence matrix");
    factor_global_matrix();
    WRITEMSG("Done");
  }
  if (double_body_flow()) {
    build_and_factor_double_body_matrix();
  }
}

// Set-up steps 16 to 20.
void create_system_arrays() {
  const int N = state.N, Nb = state.Nb;
  sys.rhs.allocate(N);
  state.Nw = 0;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) state.Nw += sys.bodies(i).nSpan;
  const int Nw = state.Nw;
  sys.globKuttaRHS.allocate(Nw);
  sys.globKuttaMat.allocate(Nw, N);
  sys.wakeRowInflu.allocate(N, Nw);
  if (double_body_flow()) {
    sys.dbWakeRowInflu.allocate(Nb, Nw);
    sys.dbKuttaRHS.allocate(Nw);
  }

  RESETONSETVEL();
  ALLOCWAKE();
  for (int i = 1; i <= cfg.nBodies; ++i) COMPSIGMA(i);
  if (cfg.isDB == 1)
    for (int k = state.firstImage; k <= state.lastImage; ++k) COMPSIGMA(k);

  state.nLift = 0;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) ++state.nLift;  // any other value does not lift

  if (cfg.isDB == 1 || double_body_flow()) {
    int wakeCols = 0;
    for (int i = 1; i <= cfg.nBodies; ++i) wakeCols = std::max(wakeCols, cfg.nSteps * sys.bodies(i).nSpan);
    sys.imageWakePanel.allocate(cfg.nBodies, wakeCols);
  }
}

// Set-up steps 21 to 25: the per-step timing file, the residual files and
// the dynamic-positioning file.
void open_step_files() {
  WRITEMSG("Start time loop");
  mainLoop.timePerStep.open(paths.workDir + "time_per_step.dat", TextFile::Mode::Replace);
  timers.t3 = wall_seconds();

  TextFile res(paths.workDir + "residuals_Tarvik.dat", TextFile::Mode::Replace);
  const bool fsColumns = cfg.isFS >= 1 && cfg.isFS <= 4;
  res.lines(
      (ff::FreeRecord() << (fsColumns ? "VARIABLES=iter,reskutta,reseta,resphi" : "VARIABLES=iter,reskutta"))
          .lines());
  res.close();
  // The double-body residuals of this run only: an earlier run's rows go.
  if (double_body_flow())
    TextFile(paths.workDir + "residuals_Tarvik_DB.dat", TextFile::Mode::Replace).close();

  if (cfg.isDP == 1) {
    mainLoop.dynPos.open(paths.workDir + "dynPos_results.dat", TextFile::Mode::Replace);
    mainLoop.dynPos.lines((ff::FreeRecord() << "VARIABLES=t,dphiy,dphiz,phiy,phiz,Fy,Fz,dFy,dFz").lines());
  }
}

}  // namespace

bool sources_fixed() {
  return cfg.isFS == 0 && cfg.rampType == 0 && !cfg.isBL && cfg.isBodyCore != 1 && cfg.isDP != 1 &&
         global_inverse_needed();
}

void compute_influence_matrices() {
  if (cfg.isFS != 0) {
    for (int i = 1; i <= cfg.nBodies + 1; ++i) INFLUMAT(state.Nb + state.nfs, cfg.nBodies + 1, i);
  } else if (sources_fixed()) {
    // The sources as the set-up will make them (onset velocities, then
    // strengths: the same calls again later give the same values), so that
    // the source influence goes straight into its product with them.
    RESETONSETVEL();
    for (int i = 1; i <= cfg.nBodies; ++i) COMPSIGMA(i);
    sys.sourceSigma.allocate(state.Nb);
    std::int64_t c = 0;
    for (int i = 1; i <= cfg.nBodies; ++i)
      for (int j = 1; j <= sys.bodies(i).nPanels; ++j) sys.sourceSigma(++c) = sys.bodies(i).panels(j).sigma;
    for (int i = 1; i <= cfg.nBodies; ++i) INFLUMAT(state.Nb, cfg.nBodies, i, sys.sourceSigma.data());
  } else {
    for (int i = 1; i <= cfg.nBodies; ++i) INFLUMAT(state.Nb, cfg.nBodies, i);
  }
  if (double_body_flow())
    for (int i = 1; i <= cfg.nBodies; ++i) INFLUMATDOUBLE(state.Nb, cfg.nBodies, i);
}

void factor_global_matrix() {
  // The factors take the matrix's storage: the two are never held at once.
  factor_lu(sys.globMat, sys.globMatLU, global_factor_precision());
}

bool global_inverse_needed() {
  if (cfg.linSolver == 0) return true;
  for (int i = 1; i <= cfg.nBodies; ++i)
    if (sys.bodies(i).isLifting == 1) return false;
  return true;
}

void setup_after_move(int k) {
  Body& b = sys.bodies(k);
  // 1. Geometry of the moved body and of its mirrors: the image body of the
  // double-body formulation and the copy of the double-body base flow.
  COMPPANELPROP(b.nPanels, b.panels);
  derive_extent(b, cfg.vRef);
  if (cfg.isDB == 1) {
    Body& img = sys.bodies(state.firstImage + k - 1);
    mirror_body_geometry(k, img);
    COMPPANELPROP(img.nPanels, img.panels);
  }
  if (double_body_flow()) {
    Body& copy = sys.dbBodies(k);
    mirror_body_geometry(k, copy);
    COMPPANELPROP(copy.nPanels, copy.panels);
  }

  // 2. Every influence matrix, as at set-up; the old factors go first, so
  // that they are never held beside the new matrices.
  sys.globMatLU = LUFactors();
  sys.dbMatLU = LUFactors();
  compute_influence_matrices();

  // 3. Gradient weights of the moved surfaces, from the neighbours across
  // their edges (the mesh does not change, only its position).
  recompute_gradient_coefficients(k, b);
  if (cfg.isDB == 1) {
    const int m = state.firstImage + k - 1;
    recompute_gradient_coefficients(m, sys.bodies(m));
  }
  if (double_body_flow()) recompute_gradient_coefficients(k, sys.dbBodies(k));

  // 4. The folded free-surface coupling reads the influence of every surface.
  if (cfg.isFS == 5) COMPFSOPER(state.N, state.nfs, state.Nb);

  // 5. The global matrix and the double-body matrix with their factors.
  BUILDGLOBALMAT(state.N, sys.globMat);
  if (global_inverse_needed()) {
    WRITEMSG("New influence matrix inversion ");
    factor_global_matrix();
  }
  if (double_body_flow()) build_and_factor_double_body_matrix();

  // 6. Source strengths of the turned panels (and of the copy's, in COMPSIGMA).
  COMPSIGMA(k);
  if (cfg.isDB == 1) COMPSIGMA(state.firstImage + k - 1);
}

void setup_data_model() {
  check_lifting_strips();

  // 1-2. The free-surface grid and the double-body output grid, once their
  // panel counts are known to fit in 32 bits and the memory of the case,
  // grids included, is known to suffice.
  if (cfg.isFS != 0 || cfg.isDBFS == 1) {
    const int panels = fs_grid_panels(cfg.fsNPanels);
    state.nfs = cfg.isFS != 0 ? panels : 0;
    if (std::int64_t{state.Nb} + state.nfs > INT_MAX)
      stop_run("Error ! The bodies and the free surface have " +
               std::to_string(std::int64_t{state.Nb} + state.nfs) +
               " panels; a case holds at most 2147483647.");
  }
  check_memory_fits();
  if (cfg.isFS != 0) {
    WRITEMSG(" Creating free surface mesh");
    BUILDFSMESH(cfg.fsBounds, cfg.fsNPanels, cfg.zFS, cfg.fsDistrib);
  }
  if (cfg.isDBFS == 1) BUILDFSMESHDB(cfg.fsBounds, cfg.fsNPanels, cfg.zFS, cfg.fsDistrib, sys.dbfsGrid);

  // 3-6. Per-body arrays, image bodies, double-body copies.
  state.nfs = cfg.isFS != 0 ? sys.bodies(cfg.nBodies + 1).nPanels : 0;
  create_body_components();
  build_mirror_surfaces();

  // 7-10. Geometry, neighbours, influence matrices, gradient weights.
  compute_panel_geometry();
  check_mesh_conventions();
  check_stop_signal();
  find_neighbours();
  WRITEMSG(" ");
  WRITEMSG("Computing influence matrix for each body");
  compute_influence_matrices();
  WRITEMSG("Done");
  check_stop_signal();
  compute_gradient_coefficients();

  // 11-15. Global matrix and its factors, timed as the inversion phase.
  timers.t1 = wall_seconds();
  state.N = cfg.isFS != 0 ? state.Nb + state.nfs : state.Nb;
  if (cfg.isFS == 5) COMPFSOPER(state.N, state.nfs, state.Nb);
  build_and_factor_global_matrix();
  check_stop_signal();
  timers.t2 = wall_seconds();

  // 16-20. System arrays, onset velocities, wakes, source strengths.
  create_system_arrays();
  check_stop_signal();

  // 21-26. Files of the time loop and the results of step 0.
  open_step_files();
  write_step_results(0, 0);
}

}  // namespace tarvik

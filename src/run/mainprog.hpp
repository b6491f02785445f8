// Stages of the main program RUNCASE and the state they share: start-up
// (command line, flow file, meshes), set-up of the data model, the time loop,
// and the end of the run with its timing report.
#pragma once

#include <cstdint>

#include "run/textfile.hpp"

namespace tarvik {

// Elapsed-time accumulators of the run, seconds from a 64-bit steady clock.
struct MainTimers {
  double total = 0;  // whole run, start of the process to the timing report
  double setup = 0;  // initialisation: t3 - t0
  double t0 = 0;     // start of the process (RUNCASE)
  double t1 = 0;     // after the gradient coefficients
  double t2 = 0;     // after the inversion of the global matrix
  double t3 = 0;     // after "time_per_step.dat" is opened
  // Per-step phases, summed over the steps.
  double position = 0;   // dynamic positioning, due or not
  double wakeConv = 0;   // wake convection and image-wake mirroring
  double wakeInflu = 0;  // wake panel properties and wake influence
  double rhs = 0;        // right-hand side
  double kutta = 0;      // Kutta rows and their stacking
  double solve = 0;      // resolution of the doublet strengths
  double output = 0;     // convergence test and result files
};
extern MainTimers timers;

// Locals of the time loop of RUNCASE shared by its stages.
struct MainLoop {
  int dpCount = 0;           // due dynamic-positioning steps so far
  double dphiy = 0;          // leeway increment of the latest correction, rad
  double dphiz = 0;          // rake increment of the latest correction, rad
  double phiy = 0;           // sum of the leeway increments, rad
  double phiz = 0;           // sum of the rake increments, rad
  bool isConverged = false;  // set by the force convergence test
  bool dpPutOff = false;     // a positioning step fell while the stream ramped
  double stepStart = 0;      // wall clock at the start of the timed part of the step
  TextFile timePerStep;      // "time_per_step.dat", open from the set-up to the end
  TextFile dynPos;           // "dynPos_results.dat", open when isDP is 1
};
extern MainLoop mainLoop;

// Restores timers and mainLoop to their start values (closes the files).
void reset_main_state();

// Seconds since an arbitrary fixed origin (monotonic, 64-bit).
double wall_seconds();

// Sets flush-to-zero and denormals-are-zero on the calling thread and on every
// OpenMP thread of the current count: for a run started in a process whose
// threads exist already (tests, benchmarks); RUNCASE sets them on the main
// thread before any other exists.
void enable_ftz_daz();

void startup(int argc, char** argv);  // command line, status -1, banner, flow file, meshes
void setup_data_model();              // surfaces, geometry, influence matrices, system arrays
void run_time_loop();                 // the nSteps time steps
void finish_run();                    // exports, timing report, normal end, status 0

// Influence matrices of every body and of the free surface (INFLUMAT), and of
// the double-body problem for isFS 2 and 3 (INFLUMATDOUBLE).
void compute_influence_matrices();

// Set-up again of what derives from the geometry of body k after it has
// turned (dynamic positioning): its panel properties, box and length, the
// geometry of its image body (isDB 1) and double-body copy (isFS 2, 3),
// every influence matrix, the gradient weights of the moved surfaces, the
// folded free-surface coupling (isFS 5), the global matrix and the
// double-body matrix with the LU factors the resolutions use, and the source
// strengths of the moved surfaces. Calls the same steps as the set-up.
void setup_after_move(int k);

// True when the body sources stay as the set-up makes them for the whole run:
// no free surface (whose source columns enter the global matrix), no velocity
// ramp, no boundary-layer transpiration, no body vortex cores (whose onset
// velocities take the wake's) and no positioning move; and the resolutions
// solve with the LU factors (GMRES iterates to its tolerance only, and is
// kept to the sources of its own products). Then the source
// influence is kept only as its product with the sources (Body.sourceTerm),
// which leaves room for the single-precision factors beside the global matrix.
bool sources_fixed();

// True when the resolutions of the case solve with the stored LU factors of
// the global matrix: always with the direct solver ("Linear solver" 0), and
// with GMRES when no body lifts (the direct solution).
bool global_inverse_needed();

// The LU factors of the global matrix just built, into sys.globMatLU; the
// matrix's storage passes to the factors (double factors in place, or the
// matrix kept beside single-precision factors when the sources are fixed),
// and sys.globMat is left unallocated ("LU factorization done"; a singular
// matrix stops the run).
void factor_global_matrix();

// One time step; returns true when the loop is to end after it (converged forces).
bool time_step(int it);

// The result writers of the chosen format for step it, followed by those of
// the image bodies when isDB is 1 (with dbfsGrid). Step 0 before the loop,
// probe steps, the last step, converged forces and a user's save and stop.
void write_step_results(int it, int nLift);

// Histories and the convergence test (finish.cpp).
void write_force_histories(int it);            // forces, moments, 2-D and image-body files of step it
void write_db_force_histories(int it);         // double-body force files of step it (isFS 2, 3)
bool forces_converged(int it);                 // the convergence test of the pressure forces
void write_step_time(int it, double seconds);  // "Time use for this iteration" and its file row

}  // namespace tarvik

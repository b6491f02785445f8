// Module state of a run: the configuration read from the flow file, the
// paths, the run state with its constants and sizes, and the global system
// arrays with the body arrays. One instance of each; reset_state() restores
// the start values (tests call it in SetUp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run/array.hpp"
#include "run/bandmat.hpp"
#include "run/records.hpp"
#include "solve/factorlu.hpp"

namespace tarvik {

// Configuration from the flow file (keys in the comments). Written by READFLOW
// only, except vInf (ramp, main program), nSteps (user stop), nlMaxIter
// (double-body solve) and the values READFLOW derives at its end.
struct Config {
  // pass 1
  int nBodies = 0;    // "No. bodies", >= 1, required
  int isFS = 0;       // "Free Surface ?" 0..5
  int nCores = 2;     // "No. cores "
  int isDB = 0;       // "Double body ?" 1 or 2 -> 1
  int isAntiSym = 0;  // "Double body ?" 2
  // case, stream and time
  std::string simName;  // "Name"
  int restartStep = 0;  // "Restart"
  Vec3 vInf;            // "Free stream velocities", m/s (current value during a ramp)
  double rho = 0;       // "Fluid density", kg/m3
  int nSteps = 0;       // "Number of time steps" >= 1
  double dt = 0;        // "Time step value" >= 0, s
  int kuttaType = 0;    // "Kutta condition" 0, 1 (2 stops)
  // wake and vortex cores
  int wakeLimit = 0;          // "Wake: limitation method ?"
  int maxWakeRows = 1000000;  // "Wake: limitation: value"
  int wakeCoreModel = 0;      // "Wake: vortex core ?" 0 none, 1 Rankine, 2 Lamb-Oseen, 3 Politis, 4 Vatistas
  double wakeCoreRadius = 0;  // "Wake: vortex radius ?", m
  int coreModel = 0;          // "Body: vortex core ?"
  int isBodyCore = 0;         // 1 when coreModel is 1..4
  double coreRadius = 0;      // "Body: vortex radius ?", m
  // free surface
  double zFS = 0;                         // "Free Surface: initial position", m
  double fsBounds[4] = {0, 0, 0, 0};      // "Free Surface: boundaries" xmin, xmax, ymin, ymax (widened)
  int fsNPanels[2] = {0, 0};              // "Free Surface: no. panels" nx, ny (widened)
  int fsDistrib = 0;                      // "Free Surface: panels distribution"
  int isDamping = 0;                      // "Free Surface: damping layers ? "
  double dampDist[4] = {0, 0, 0, 0};      // "Free Surface: damping distances "
  double dampStrength[4] = {0, 0, 0, 0};  // "Free Surface: damping strength "
  int nDamp[4] = {0, 0, 0, 0};            // damping panels per side (derived)
  int isDBFS = 0;                         // "Double body: FS ?"
  // time scheme, iterations and ramp
  bool isSteady = false;   // "Steady ?"
  int timeOrder = 2;       // "Time order" 1..3
  int upwindOrder = 3;     // "Upwind order" 1..3
  double nlTol = 0.001;    // "NL conv order"
  int nlMaxIter = 10;      // "NL max. iter"
  int rampType = 0;        // "Velocity ramp" 0 none, 1 linear, 2 sinusoidal
  double rampTime = 0;     // "Velocity ramp: duration", s
  int convWindow = 0;      // "Check convergence ?"
  double convTol = 0.005;  // "Convergence tolerance ?"
  bool checkConv = false;  // convWindow > 0 (derived)
  // solvers and numerics
  int linSolver = 0;       // "Linear solver" 0 inverse + Schur, 1 GMRES
  int gmresM = 0;          // "GMRES: m"
  int gmresN = 0;          // "GMRES: n"
  double gmresTol = 1e-6;  // "GMRES: tolerance"
  int gradMethod = 1;      // "Expert: gradient method" 0 Stokes, 1 parabolic
  // output
  int resultsFormat = 0;  // "Results format" 0 Tecplot, 1 ParaView
  int probeInterval = 0;  // "Probes interval" (0 -> nSteps + 10)
  int saveInterval = 20;  // "Save results"
  int save2D = 0;         // "Save 2D ?"
  int outApame = 0;       // "Output APAME ?"
  int outBeam = 0;        // "Output beam ?"
  int outPressVel = 0;    // no key sets it
  Vec3 refPoint;          // "Reference point", m
  std::string userLib;    // "User library"
  int verbose = 0;        // "Verbose ?"
  // boundary-layer coupling
  bool isBL = false;     // "Boundary layer ?"
  int blFreq = 5;        // "Boundary layer : frequency"
  int blStart = 10;      // "Boundary layer : start"
  double blRelax = 0.2;  // "Boundary layer : relax"
  // dynamic positioning of body 1
  int isDP = 0;                                       // "Dynamic positioning ?"
  int dpStart = 10;                                   // "Dynamic positioning: start"
  int dpFreq = 5;                                     // "Dynamic positioning: frequency"
  Vec3 dpRefPoint;                                    // "Dynamic positioning: reference point", m
  double dpTarget[2] = {-123456789.0, -123456789.0};  // "Dynamic positioning: target forces", N
  int dpAccel = 1;                                    // "Dynamic positioning: accelerate ?"
  double dpTol = 0.005;                               // "Dynamic positioning: tolerance"
  // derived
  Vec3 vRef;  // vInf as read
};

// Folders and files of the case. Folders end with pathSep.
struct Paths {
  char pathSep = '/';
  std::string workDir;   // folder of the flow file, ending with pathSep
  std::string blDir;     // boundary-layer folder, ending with pathSep
  std::string flowFile;  // flow file path
  std::string logFile;   // workDir + case name + ".log"
  // Files the run reads (the flow file, the body meshes), as named; set by
  // READCMDLINE and READMESH. No file the run writes may be one of them.
  std::vector<std::string> inputFiles;
};

// Derivatives of the side force Fy and the vertical force Fz of a body with
// its leeway (about z) and rake (about y) angles, N per radian.
struct DpDerivatives {
  double yl = 0, yr = 0;  // dFy/dleeway, dFy/drake
  double zl = 0, zr = 0;  // dFz/dleeway, dFz/drake
};

// What the dynamic positioning of body 1 keeps from one call of COMPDYNPOS to
// the next for its secant correction; all zero at the start of a run.
struct DynPosMemory {
  int nCalls = 0;           // calls that turned the body so far
  DpDerivatives D;          // flat-plate estimate of the latest call
  DpDerivatives Dprev;      // that of the call before it
  double l1 = 0, r1 = 0;    // leeway and rake increments of the latest call, rad
  double l2 = 0, r2 = 0;    // those of the call before it
  double Fy1 = 0, Fz1 = 0;  // forces handed to the latest call, N
  double Fy2 = 0, Fz2 = 0;  // those of the call before it
};

// Run-wide constants, run state and sizes fixed by the main program.
struct RunState {
  // constants
  int isUnix = 1;
  double wakeFac = 1.0;
  double wakeFacRatio = 1.0;
  int shiftWakeMu = 0;
  double dpSecantTol = 0.1;
  bool blStagRetry = true;
  int blMaxRetry = 10;
  int fsStartStep = 1;
  // run state
  double simTime = 0;
  int nlIter = 0;
  std::string msgLine;  // scratch line, padded to 100 characters when handed to WRITEMSG
  int firstImage = 0;
  int lastImage = 0;
  DynPosMemory dpMemory;          // secant history of COMPDYNPOS
  bool dbResultsStarted = false;  // WRITETECPLOTDB has created its regular files in this run
  // Kutta residual of the first iteration of the run's first resolution, per
  // unit squared onset speed; the reference of the step-to-step divergence
  // test of SOLVESCHUR and SOLVENONLIN (nonlin::check_step_divergence). -1
  // until that resolution has run.
  double kuttaResRef = -1;
  // Steps solved by the non-linear resolutions, and those of them whose
  // iterations ended at "NL max. iter" with the ratio above "NL conv order"
  // (StepProgress::report), for the end of the run.
  int nlSteps = 0;
  int nlShortSteps = 0;
  // The Kutta residual at the end of the previous step, -1 before the first:
  // a step of one iteration measures its progress against it.
  double kuttaStepRes = -1;
  // Strips held by the linear Kutta condition for the rest of the run, one
  // flag per Kutta unknown (the strips of the lifting bodies in order): set
  // where the quadratic condition found no root (StepProgress::report).
  std::vector<char> kuttaLinear;
  // The first text file that received a number that is not finite (set by
  // TextFile::write, read by check_finite_output); empty while there is none.
  std::string nonFiniteFile;
  // sizes
  int Nb = 0;
  int nfs = 0;
  int N = 0;
  int Nw = 0;
  std::int64_t nWakeMax = 0;
  std::int64_t nWakeTot = 0;
  int nLift = 0;
};

// Global arrays of the doublet system, the double-body problem and the free
// surface, with the body arrays and the index maps of images and copies.
struct SystemArrays {
  Array<Body> bodies;     // 1..nBodies bodies, nBodies+1 free surface, images
  Array<Body> dbBodies;   // double-body copies (isFS 2, 3)
  Body dbfsGrid;          // double-body free-surface output grid
  DArray globMat;         // (N, N); its storage passes to globMatLU when it is factorised
  LUFactors globMatLU;    // (N, N) LU factors of globMat, for the direct solutions
  DArray rhs;             // (N)
  DArray sourceSigma;     // (Nb) the body sources that the kept Body.sourceTerm were formed with
  DArray wakeRowInflu;    // (N, Nw)
  DArray globKuttaMat;    // (Nw, N)
  DArray globKuttaRHS;    // (Nw)
  DArray dbMat;           // (Nb, Nb); its storage passes to dbMatLU when it is factorised
  LUFactors dbMatLU;      // (Nb, Nb) LU factors of dbMat
  DArray dbRHS;           // (Nb)
  DArray dbWakeRowInflu;  // (Nb, Nw)
  DArray dbKuttaRHS;      // (Nw)
  // The free-surface grid operators (nfs, nfs) are band matrices; their
  // inverses are held as band LU factors, applied by solving.
  BandMatrix fsKinMat, fsDynMat;  // kinematic and dynamic operators, isFS 1 and 4
  BandLU fsKinInv, fsDynInv;      // their inverses (isFS 4: fsDynInv inverts fsKinMat fsDx)
  BandMatrix fsDx;                // time and advection operator D, isFS 4 and 5
  // fs5Mat, the (N, nfs) coupling through (D D)^-1 of isFS 5, is held in the
  // free-surface columns of the surfaces' influMu (fs5_coupling).
  BandLU fs5Inv;                  // (D D)^-1, isFS 5
  Vec3 fsOperStream;      // free stream vInf that the operators of the free-surface model in
                          // use were built from (isFS 1: fsKinMat..fsDynInv, 4: fsDx and
                          // fsDynInv); set by UPDATEFSNK and UPDATEFSNL when they build
  IArray imagePanel;      // (nBodies, max nPanels)
  IArray imageWakePanel;  // (nBodies, max nSteps*nSpan)
};

extern Config cfg;
extern Paths paths;
extern RunState state;
extern SystemArrays sys;

// Restores every struct to its start values, closes the log file and gives
// the case folder back.
void reset_state();

// Padded copy of a composed message: msgLine semantics (100 characters).
std::string msg_line(const std::string& text);

}  // namespace tarvik

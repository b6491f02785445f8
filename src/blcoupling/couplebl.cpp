// Viscous-inviscid coupling driver: for each body, the surface velocities go to
// the boundary-layer solver, which runs once for each half of the body section
// split at the stagnation point; its transpiration velocities and wall shear
// stresses come back onto the panels, and a half on which the solver fails is
// run again with its first computed point moved away from the stagnation point.
#include "blcoupling/couplebl.hpp"

#include <cstdio>
#include <string>

#include "blcoupling/bldecks.hpp"
#include "blcoupling/blfiles.hpp"
#include "blcoupling/blresults.hpp"
#include "blcoupling/blsolver.hpp"
#include "blcoupling/blstate.hpp"
#include "blcoupling/writeblvel.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// One solver run on half `part` of body i, from the solver folder with the
// half's deck as standard input and its listing as standard output.
void run_half(int i, int part) {
  const std::string p = ff::I0(part);
  const std::string program = bl_solver_program();
  if (!run_bl_solver(bl_solver_dir(), program, bl_file_name("part" + p + "_body_", i, ".ec"),
                     bl_file_name("outVyrn_", i, "_part" + p + ".txt")))
    WRITEMSG("Warning ! The boundary layer solver " + program + " could not be started.");
}

// Decks, both runs and the read of their results.
void coupling_pass(int i) {
  WRITEMSG("Generate input files");
  WRITEBLINPUT(i);
  WRITEMSG("Run BL code for first half body");
  run_half(i, 1);
  WRITEMSG("Run BL code for second half body");
  run_half(i, 2);
  WRITEMSG("Read BL sources");
  READBLRESULTS(i);
}

// The failure flags of the last pass, on the screen only.
void show_failure_flags() {
  ff::FreeRecord rec;
  rec << blState.blFailP1 << blState.blFailP2;
  const std::string text = rec.str() + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// Retries while a half failed: each failed half's first computed point moves
// one point further from the stagnation point; both halves run again on the
// velocity file of the first pass.
void stagnation_retries(int i) {
  for (int j = 1; (blState.blFailP1 != 0 || blState.blFailP2 != 0) && j < state.blMaxRetry; ++j) {
    show_failure_flags();
    WRITEMSGLINE("The boundary layer solver failed, iteration of stagnation point " + ff::I0(j));
    if (blState.blFailP1 == 1) ++blState.blStagShiftP1;
    if (blState.blFailP2 == 1) ++blState.blStagShiftP2;
    blState.blFailP1 = 0;
    blState.blFailP2 = 0;
    coupling_pass(i);
  }
}

}  // namespace

void COUPLEBL() {
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    blState.blStagStrip.allocate(b.nSpan);
    blState.blArcLen.allocate(b.nSpan, b.nChord);
    blState.blArcAligned.allocate(b.nSpan, b.nChord);

    WRITEMSG(" ");
    WRITEMSG("++++ Coupling with boundary layer ++++");
    WRITEMSG("Write velocities for BL code");
    WRITEBLVEL(i);
    blState.blStagShiftP1 = 0;
    blState.blStagShiftP2 = 0;
    blState.blFailP1 = 0;
    blState.blFailP2 = 0;
    coupling_pass(i);
    if (state.blStagRetry) stagnation_retries(i);
    WRITEMSG("");

    blState.blStagStrip.deallocate();
    blState.blArcLen.deallocate();
    blState.blArcAligned.deallocate();
  }
}

}  // namespace tarvik

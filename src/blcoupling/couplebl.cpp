// Viscous-inviscid coupling driver: for each body, the surface velocities go to
// the boundary-layer solver, which runs once for each half of the body section
// split at the stagnation point; its transpiration velocities and wall shear
// stresses come back onto the panels, and a half on which the solver fails is
// run again with its first computed point moved away from the stagnation point.
#include "blcoupling/couplebl.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "blcoupling/bldecks.hpp"
#include "blcoupling/blfiles.hpp"
#include "blcoupling/blresults.hpp"
#include "blcoupling/blsolver.hpp"
#include "blcoupling/blstate.hpp"
#include "blcoupling/writeblvel.hpp"
#include "run/folderlock.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// The two result files of half `part` of body i: the transpiration file and
// the result table, in the solver folder.
std::vector<std::string> result_files(int i, int part) {
  const std::string dir = bl_solver_dir(), p = ff::I0(part);
  return {dir + bl_file_name("vtran_", i, "_p" + p + ".dat"),
          dir + bl_file_name("tec_body_", i, "_p" + p + ".dat")};
}

// One solver run on half `part` of body i, from the solver folder with the
// half's deck as standard input and its listing as standard output. The
// half's result files are removed first, so that what is read afterwards can
// only come from this run. A solver that cannot be started, or that does not
// end with exit status 0 (it could not write its results, or failed
// otherwise), stops the run: its results cannot be trusted. The solver holds
// the folder's lock with the run.
void run_half(int i, int part, const FolderLock& lock) {
  std::error_code ec;
  for (const std::string& f : result_files(i, part)) std::filesystem::remove(f, ec);
  const std::string p = ff::I0(part);
  const std::string listing = bl_file_name("outVyrn_", i, "_part" + p + ".txt");
  const BlSolverEnd end = run_bl_solver(bl_solver_dir(), bl_solver_program(),
                                        bl_file_name("part" + p + "_body_", i, ".ec"), listing, lock.fd());
  if (end.ok()) return;
  const std::string half =
      std::string(part == 1 ? " on the first" : " on the second") + " half of body " + ff::I0(i);
  if (!end.started)
    stop_run("Error ! The boundary layer solver " + bl_solver_program() + " could not be started" + half +
             ".");
  stop_run("Error ! The boundary layer solver " + bl_solver_program() +
           (end.signal != 0 ? " was ended by signal " + ff::I0(end.signal)
                            : " ended with exit status " + ff::I0(end.exitCode)) +
           half + "; see its listing " + bl_solver_dir() + listing + ".");
}

// Decks, both runs and the read of their results.
void coupling_pass(int i, const FolderLock& lock) {
  WRITEMSG("Generate input files");
  WRITEBLINPUT(i);
  WRITEMSG("Run BL code for first half body");
  run_half(i, 1, lock);
  WRITEMSG("Run BL code for second half body");
  run_half(i, 2, lock);
  WRITEMSG("Read BL sources");
  READBLRESULTS(i);
}

// A half whose retries have moved its first computed point to the last point
// of its side computes no transpiration velocity: READBLRESULTS left that
// side's panels as they were, and the user is told once per body.
void report_exhausted_sides(int i) {
  const Body& b = sys.bodies(i);
  const int shift[2] = {blState.blStagShiftP1, blState.blStagShiftP2};
  for (int part = 1; part <= 2; ++part)
    if (bl_side_exhausted(b, part, shift[part - 1]))
      WRITEMSG("Warning ! The boundary layer solver could not start the layer of the " +
               std::string(part == 1 ? "first" : "second") + " half of body " + ff::I0(i) +
               " before the end of its side; the previous values of that side are kept.");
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
void stagnation_retries(int i, const FolderLock& lock) {
  for (int j = 1; (blState.blFailP1 != 0 || blState.blFailP2 != 0) && j < state.blMaxRetry; ++j) {
    show_failure_flags();
    WRITEMSGLINE("The boundary layer solver failed, iteration of stagnation point " + ff::I0(j));
    if (blState.blFailP1 == 1) ++blState.blStagShiftP1;
    if (blState.blFailP2 == 1) ++blState.blStagShiftP2;
    blState.blFailP1 = 0;
    blState.blFailP2 = 0;
    coupling_pass(i, lock);
  }
}

// The exchange files are named by body number only, so two runs that share
// the solver folder would write over each other's velocity files, decks and
// results: each exchange holds the folder, and a run that finds it held
// waits its turn (a stop signal ends the wait). A folder that takes no lock
// leaves the exchange as it was.
void hold_solver_folder(FolderLock& lock) {
  const std::string file = bl_solver_dir() + kSolverLockFile;
  for (bool told = false; lock.take(file) == LockResult::Busy;) {
    if (!told)
      WRITEMSG("Waiting for the boundary layer folder " + bl_solver_dir() + ", which another run is using");
    told = true;
    check_stop_signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void COUPLEBL() {
  for (int i = 1; i <= cfg.nBodies; ++i) {
    FolderLock exchange;
    hold_solver_folder(exchange);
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
    coupling_pass(i, exchange);
    if (state.blStagRetry) stagnation_retries(i, exchange);
    report_exhausted_sides(i);
    WRITEMSG("");

    blState.blStagStrip.deallocate();
    blState.blArcLen.deallocate();
    blState.blArcAligned.deallocate();
  }
}

}  // namespace tarvik

// Coupling state shared by the boundary-layer routines of one body: the
// stagnation panel of every strip, the arc lengths of the panel centres and of
// the stretched (aligned) points, the failure flags of the two half-body runs
// and their stagnation-point shifts. Only the coupling routines touch it.
#pragma once

#include "run/array.hpp"

namespace tarvik {

struct BLState {
  // Per-body work arrays, allocated by COUPLEBL for the body being coupled
  // (nSpan strips, nChord panels per strip), filled by WRITEBLVEL and freed
  // when the body is done.
  IArray blStagStrip;   // (nSpan) stagnation panel of strip j, 1..nChord (10000: none found)
  DArray blArcLen;      // (nSpan, nChord) arc length at the centre of panel p of strip j, m
  DArray blArcAligned;  // (nSpan, nChord) stretched arc length of aligned point p of strip j, m
  // Run-wide scalars: they keep the values of the last coupled body.
  int blFailP1 = 0;       // 1: the first-half run failed (set by READBLRESULTS, cleared by COUPLEBL)
  int blFailP2 = 0;       // the same for the second half
  int blStagShiftP1 = 0;  // shifts of the first computed point of the first half, >= 0 (COUPLEBL)
  int blStagShiftP2 = 0;  // the same for the second half

  void reset() { *this = BLState{}; }
};

extern BLState blState;

}  // namespace tarvik

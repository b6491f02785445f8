// Tecplot ASCII result files of one moment of the run: the panel solution on
// every body, its midspan strip, its wake, and the free-surface grid with its
// midspan row.
#pragma once

namespace tarvik {

// Writes the Tecplot files of step it (0 before the loop, nSteps for the
// "_last_" files, any other step appends one block to the regular files);
// the wake files receive a zone only when nLift >= 1 and the body has shed a
// wake row. A file that cannot be written is an error stop.
void WRITETECPLOT(int it, int nLift);

}  // namespace tarvik

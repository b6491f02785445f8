// Result files written when the user asks a running case to save and stop:
// the same writers as at the last step of a run, the image bodies' included,
// so that every series the run started is closed and the image results are
// saved with the others.
#include "run/mainprog.hpp"
#include "run/messages.hpp"

namespace tarvik {

void write_results_on_user_stop(int it, int nLift) { write_step_results(it, nLift); }

}  // namespace tarvik

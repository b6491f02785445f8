// Result files written when the user asks a running case to save and stop:
// the writers of the chosen results format, called with the current step as
// the last one, the image bodies' writers included, so that every series the
// run started is closed and the image results are saved with the others.
#include "output/writeparaview.hpp"
#include "output/writeparaviewsym.hpp"
#include "output/writetecplot.hpp"
#include "output/writetecplotsym.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"

namespace tarvik {

void write_results_on_user_stop(int it, int nLift) {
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
}

}  // namespace tarvik

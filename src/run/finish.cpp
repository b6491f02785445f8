// End of a run: exports, timing report, normal end.
#include "run/mainprog.hpp"

namespace tarvik {

void finish_run() {}

}  // namespace tarvik

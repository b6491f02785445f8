// The main program: start-up, set-up, the time loop and the end of a run.
#pragma once

namespace tarvik {

// Runs one case from the command line; returns normally at the normal end.
void RUNCASE(int argc, char** argv);

// Calls RUNCASE and turns a stop into the process exit status.
int run_main(int argc, char** argv);

}  // namespace tarvik

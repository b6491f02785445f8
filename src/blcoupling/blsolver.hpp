// Start of the external boundary-layer solver for one half body.
#pragma once

#include <string>

namespace tarvik {

// How one run of the solver ended.
struct BlSolverEnd {
  bool started = false;  // false: the program could not be started
  int exitCode = 0;      // its exit status, when it exited
  int signal = 0;        // the signal that ended it, 0 when it exited
  bool ok() const { return started && signal == 0 && exitCode == 0; }
};

// Runs the program at `program` as a separate process, without a command
// interpreter: its current folder is `folder`, its standard input the file
// `input` and its standard output the file `output` (created anew), both
// relative to `folder`; lockFd (the lock of the folder, or -1) becomes its
// descriptor 3, so that the folder stays locked while the solver, or
// anything it starts that keeps the descriptor, runs. The process leads a
// group of its own and is killed when the run dies. Waits until it ends. A
// stop signal received meanwhile ends the solver (SIGTERM to its process
// group, SIGKILL after a grace of half a second) and then stops the run.
BlSolverEnd run_bl_solver(const std::string& folder, const std::string& program, const std::string& input,
                          const std::string& output, int lockFd = -1);

// The solver's program: the file "intelVyrn.exe" in the solver folder.
std::string bl_solver_program();

}  // namespace tarvik

// Start of the external boundary-layer solver for one half body.
#pragma once

#include <string>

namespace tarvik {

// Runs the program at `program` as a separate process, without a command
// interpreter: its current folder is `folder`, its standard input the file
// `input` and its standard output the file `output` (created anew), both
// relative to `folder`. Waits until the process ends. Returns false only
// when the process could not be started; its exit status is not looked at.
bool run_bl_solver(const std::string& folder, const std::string& program, const std::string& input,
                   const std::string& output);

// The solver's program: the file "intelVyrn.exe" in the solver folder.
std::string bl_solver_program();

}  // namespace tarvik

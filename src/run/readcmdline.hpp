// The command line of a run: the flow file and the working folder beside it,
// the boundary-layer folder, the case name taken ahead from the flow file and
// the log file named after it.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// Reads the arguments after the program name ("flow=path", "bl=folder"; the
// scan ends at the first empty argument), sets paths.flowFile, workDir, blDir
// and logFile, checks that the flow file exists, pre-reads "Name" from it and
// opens the log file, then confirms the flow file and the working folder.
// Argument errors and a missing flow file go to the screen only, write status
// 10 into the working folder known at that moment and stop the run. When the
// flow file cannot be opened or read it says so and returns without a log.
// A log file that cannot be created is an error stop.
void READCMDLINE(const std::vector<std::string>& args);

}  // namespace tarvik

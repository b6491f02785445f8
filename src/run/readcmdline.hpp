// The command line of a run: the flow file and the working folder beside it,
// the boundary-layer folder, the case name taken ahead from the flow file and
// the log file named after it.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// Reads the arguments after the program name ("flow=path", "bl=folder"; the
// scan ends at the first empty argument), sets paths.flowFile, workDir, blDir
// and logFile, takes the working folder for this run (take_case_folder),
// checks that the flow file exists and is a regular file, pre-reads "Name"
// from it and opens the log file, then confirms the flow file and the working
// folder. Argument errors, a missing flow file and one that is not a regular
// file go to the screen only, write status 10 into the working folder known
// at that moment and stop the run; a folder that another run holds, or a
// device named in /dev, is refused the same way but writes nothing there.
// When the flow file cannot be read it says so and returns without a log.
// A log file that cannot be created is an error stop.
void READCMDLINE(const std::vector<std::string>& args);

}  // namespace tarvik

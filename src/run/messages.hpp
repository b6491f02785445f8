// Screen and log messages, the status file and the user-stop check.
#pragma once

#include <string>

namespace tarvik {

// Writes text to the screen and, once the log is open, to the log file;
// advance 1 ends the line, any other value leaves it open. Both are flushed.
// A channel that fails gets the text on the standard error as well; a log
// that fails is closed and the run stops with "Cannot write to the file".
void WRITEMSG(const std::string& text, int advance = 1);

// Composes a message in the 100-character msgLine and writes it.
void WRITEMSGLINE(const std::string& text, int advance = 1);

// Writes code right-justified in two columns into workDir + "status.dat",
// replacing the content in place. A status file that cannot be written is reported on the
// screen (and in the log when open) and ends the run with exit status 10.
void WRITESTATUS(int code);
// The status file: workDir + "status.dat".
std::string status_path();

// Reads status.dat at the start of step it: 1 sets nSteps = it, saves the
// results through write_results_on_user_stop and stops, 2 stops at once (both
// exit 0 and leave the user's code in the file); any other code, a missing or
// unreadable file or a first line that is not an integer returns.
void CHECKSTATUS(int it, int nLift);

// Result writers of a save-and-stop: the writer of the results format with
// it as the last step, and the double-body Tecplot writer for isFS 2 and 3.
// No image-body files are written. Defined in userstop.cpp.
void write_results_on_user_stop(int it, int nLift);

// Opens (creates anew) the log file at path, a regular file only; false when
// it cannot be created, with the reason in why when given.
bool open_log(const std::string& path, std::string* why = nullptr);
// Closes the log; false when its last lines could not be written.
bool close_log();
bool log_is_open();

}  // namespace tarvik

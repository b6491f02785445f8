// Screen and log messages, the status file and the user-stop check.
#pragma once

#include <string>

namespace tarvik {

// Writes text to the screen and, once the log is open, to the log file;
// advance 1 ends the line, any other value leaves it open. Both are flushed.
void WRITEMSG(const std::string& text, int advance = 1);

// Composes a message in the 100-character msgLine and writes it.
void WRITEMSGLINE(const std::string& text, int advance = 1);

// Writes code right-justified in two columns into workDir + "status.dat".
void WRITESTATUS(int code);

// Reads status.dat at the start of step it: 1 saves the results of step it
// and stops, 2 stops at once; any other code (or no readable file) returns.
void CHECKSTATUS(int it, int nLift);

// Opens (creates anew) the log file at path; false when it cannot be created.
bool open_log(const std::string& path);
void close_log();
bool log_is_open();

}  // namespace tarvik

// Start-up banner of a run: logo, title block with the version line, and the
// date and time of the start.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tarvik {

// The banner lines for the local time now: 24 logo lines of 80 characters,
// a blank line, the title block with "Tarvik version 0.1", a blank line,
// "Date (DD/MM/YYYY): dd/mm/yyyy" and "Time : hh:mm:ss".
std::vector<std::string> banner_lines(const std::tm& now);

// Prints the banner, each line to the screen and then the log, flushed.
void WRITEBANNER();

// Writes the first n characters of text as one line (screen, then log); the
// flag is ignored: a banner line always ends its line.
void WRITEBANNERLINE(const std::string& text, int flag, int n);

// Local date as ddmmyyyy followed by two blanks (10 characters), and the hour,
// minutes and seconds as two digits each. Kept beside the banner; nothing
// calls it.
void DATETIMESTR(std::string& date, std::string& hh, std::string& mm, std::string& ss);

}  // namespace tarvik

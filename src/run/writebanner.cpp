// Start-up banner: the program's logo, its title block with the version, and
// the local date and time at which the run started, on the screen and at the
// head of the log file.
#include "run/writebanner.hpp"

#include <cstdio>

#include "run/messages.hpp"

namespace tarvik {

namespace {

// 24 lines of exactly 80 characters.
const char* const kLogo[24] = {
    "+------------------------------------------------------------------------------+",
    "|                                                                              |",
    "|           #######     ###     ######    #     #   #######   #    #           |",
    "|              #       #   #    #     #   #     #      #      #   #            |",
    "|              #      #     #   #     #   #     #      #      #  #             |",
    "|              #      #######   ######     #   #       #      ###              |",
    "|              #      #     #   #   #      #   #       #      #  #             |",
    "|              #      #     #   #    #      # #        #      #   #            |",
    "|              #      #     #   #     #      #      #######   #    #           |",
    "|                                                                              |",
    "|  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~  |",
    "|                                                                              |",
    "|  ---------->        ___....-----''''''''-----....___                         |",
    "|  ---------->   _.-''                                ''--..__                 |",
    "|  ---------->  (                                             ''--..__  .  .  .|",
    "|  ---------->   '-.__                                 ___...---''             |",
    "|  ---------->        '''''----.......______.....---'''                        |",
    "|                                                                              |",
    "|  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~  |",
    "|                                                                              |",
    "|             sources, doublets and wakes on quadrilateral panels              |",
    "|                                                                              |",
    "|                                                                              |",
    "+------------------------------------------------------------------------------+",
};

// Pads with a leading zero to at least two characters, so 7 gives "07". The width is a minimum:
// 123 comes back as "123", not cut to two digits.
std::string two_digits(int v) {
  char buf[8];
  // The size bound makes a value too long for the buffer come out shortened rather than written
  // past its end.
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The broken-down time is written into the caller's own struct by localtime_r, not into the static
// storage that localtime shares between calls.
std::tm local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  return now;
}

}  // namespace

// Reads no clock itself: the same now gives the same lines, and the caller decides which instant
// is shown.
std::vector<std::string> banner_lines(const std::tm& now) {
  // The count 24 must stay equal to the size of kLogo, since the range is copied by pointer.
  std::vector<std::string> lines(kLogo, kLogo + 24);
  lines.push_back(" ");
  lines.push_back("Unsteady potential flow around lifting bodies, under a free surface or not");
  lines.push_back(" ");
  lines.push_back("Tarvik version 0.1");
  lines.push_back(" ");
  char year[16];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets: tm_year 125, tm_mon 2 and
  // tm_mday 7 give "07/03/2025".
  std::snprintf(year, sizeof year, "%04d", now.tm_year + 1900);
  lines.push_back("Date (DD/MM/YYYY): " + two_digits(now.tm_mday) + "/" + two_digits(now.tm_mon + 1) + "/" +
                  year);
  lines.push_back("Time : " + two_digits(now.tm_hour) + ":" + two_digits(now.tm_min) + ":" +
                  two_digits(now.tm_sec));
  return lines;
}

void WRITEBANNERLINE(const std::string& text, int flag, int n) {
  (void)flag;  // a banner line always ends its line
  // A negative n is caught before the cast, which would turn it into a huge count and print the
  // whole text; zero or less gives an empty line. An n beyond the end is cut to the text's length
  // by substr.
  WRITEMSG(text.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), 1);
}

void WRITEBANNER() {
  // The clock is read once, before the first line goes out, so the date and time lines describe
  // the same instant even if printing takes a while.
  for (const std::string& line : banner_lines(local_now()))
    WRITEBANNERLINE(line, 1, static_cast<int>(line.size()));
}

void DATETIMESTR(std::string& date, std::string& hh, std::string& mm, std::string& ss) {
  // One reading serves all four strings; separate readings could straddle midnight or a full
  // minute and disagree.
  const std::tm now = local_now();
  char year[16];
  std::snprintf(year, sizeof year, "%04d", now.tm_year + 1900);
  // 7 March 2025 gives "07032025" and the two blanks.
  date = two_digits(now.tm_mday) + two_digits(now.tm_mon + 1) + year + "  ";
  hh = two_digits(now.tm_hour);
  mm = two_digits(now.tm_min);
  ss = two_digits(now.tm_sec);
}

}  // namespace tarvik

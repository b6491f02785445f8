// Messages to the screen and the log file, the status file through which the
// run reports whether it is going, has ended or has failed, and the check of
// that file through which the user saves and stops, or stops, a running case.
#include "run/messages.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

std::FILE* g_log = nullptr;
std::string g_logPath;

// Writes one record on one channel and flushes it; false when the channel
// failed.
bool put(std::FILE* f, const std::string& text, int advance) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (advance == 1) ok = std::fputc('\n', f) != EOF && ok;
  return std::fflush(f) == 0 && ok;
}

// The record on the screen and in the log. A channel that fails leaves the
// record on the standard error, so that it reaches the screen whatever
// happens to the others; a failed log is closed. False when the log failed.
bool emit(const std::string& text, int advance) {
  const bool shown = put(stdout, text, advance);
  const bool logged = !g_log || put(g_log, text, advance);
  if (!shown || !logged) put(stderr, text, advance);
  if (!logged) {
    std::fclose(g_log);
    g_log = nullptr;
  }
  return logged;
}

// Code in the first two characters of the status file's first line, blanks
// ignored (" 1", "1 " and "1" all read 1; two blanks read 0). A missing or
// unreadable file, one that is not a regular file (a FIFO would be waited on
// for ever), or characters that are not an integer, give -1.
int read_status_code() {
  const std::string line = read_regular_head(status_path(), 64);
  if (line.empty()) return -1;
  std::string field = line.substr(0, std::min<std::size_t>(2, line.find('\n')));
  std::string digits;
  for (char c : field)
    if (c != ' ' && c != '\t' && c != '\r') digits.push_back(c);
  if (digits.empty()) return 0;
  std::size_t i = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (i == digits.size()) return -1;
  for (std::size_t k = i; k < digits.size(); ++k)
    if (digits[k] < '0' || digits[k] > '9') return -1;
  return std::stoi(digits);
}

// The three lines of a user stop, through the screen-then-log path.
void user_stop_lines(const std::string& text) {
  WRITEMSG("");
  WRITEMSG(text);
  WRITEMSG("");
}

}  // namespace

bool open_log(const std::string& path, std::string* why) {
  close_log();
  g_logPath = path;
  std::string reason;
  const int fd = open_output_file(path, O_CREAT, reason);
  if (fd >= 0) {
    if (::ftruncate(fd, 0) == 0) g_log = ::fdopen(fd, "w");
    if (!g_log) {
      reason = std::strerror(errno);
      ::close(fd);
    }
  }
  if (!g_log && why) *why = reason;
  return g_log != nullptr;
}

bool close_log() {
  if (!g_log) return true;
  const bool ok = std::fclose(g_log) == 0;
  g_log = nullptr;
  return ok;
}

bool log_is_open() { return g_log != nullptr; }

void WRITEMSG(const std::string& text, int advance) {
  // A log that cannot take the message (a full disk) would lose the rest of
  // the run's messages without a word: the run stops, with its message on
  // the screen.
  if (!emit(text, advance)) stop_run("Error ! Cannot write to the file " + g_logPath + ".");
}

void WRITEMSGLINE(const std::string& text, int advance) { WRITEMSG(msg_line(text), advance); }

std::string status_path() { return paths.workDir + "status.dat"; }

void WRITESTATUS(int code) {
  const std::string path = status_path();
  const std::string line = ff::I(code, 2) + "\n";
  // Every code takes the same three bytes: the file is rewritten in place and
  // cut to them, so that a full disk, which refuses new blocks, still gets the
  // code into the block the file already holds.
  std::string why;
  const int fd = open_output_file(path, O_CREAT, why);
  bool ok = fd >= 0;
  if (ok) {
    ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ::ftruncate(fd, static_cast<off_t>(line.size())) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
  }
  if (!ok) {
    // Without a status file an observer cannot tell how the run went: say so
    // and end the run with a failure status. Not through stop_run, which
    // would try to write the status file again.
    const std::string msg =
        "Error ! Cannot write the status file " + path + (why.empty() ? "" : ": " + why + ".");
    emit(msg, 1);
    throw RunStop{10, msg};
  }
}

void CHECKSTATUS(int it, int nLift) {
  const int code = read_status_code();
  if (code == 1) {
    cfg.nSteps = it;  // the writers treat this step as the last one
    write_results_on_user_stop(it, nLift);
    user_stop_lines("The computation has been stopped by the user. Last results have been saved.");
    stop_user();
  }
  if (code == 2) {
    user_stop_lines("The computation has been stopped by the user.");
    stop_user();
  }
}

}  // namespace tarvik

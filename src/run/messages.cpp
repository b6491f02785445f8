// Messages to the screen and the log file, the status file through which the
// run reports whether it is going, has ended or has failed, and the check of
// that file through which the user saves and stops, or stops, a running case.
#include "run/messages.hpp"

#include <cstdio>
#include <fstream>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

std::FILE* g_log = nullptr;

std::string status_path() { return paths.workDir + "status.dat"; }

// Code in the first two characters of the status file's first line, blanks
// ignored (" 1", "1 " and "1" all read 1; two blanks read 0). A missing or
// unreadable file, or characters that are not an integer, give -1.
int read_status_code() {
  std::ifstream f(status_path(), std::ios::binary);
  if (!f) return -1;
  std::string line;
  if (!std::getline(f, line)) return -1;
  std::string field = line.substr(0, 2);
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

bool open_log(const std::string& path) {
  close_log();
  g_log = std::fopen(path.c_str(), "we");
  return g_log != nullptr;
}

void close_log() {
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
}

bool log_is_open() { return g_log != nullptr; }

void WRITEMSG(const std::string& text, int advance) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (advance == 1) std::fputc('\n', stdout);
  std::fflush(stdout);
  if (g_log) {
    std::fwrite(text.data(), 1, text.size(), g_log);
    if (advance == 1) std::fputc('\n', g_log);
    std::fflush(g_log);
  }
}

void WRITEMSGLINE(const std::string& text, int advance) { WRITEMSG(msg_line(text), advance); }

void WRITESTATUS(int code) {
  const std::string path = status_path();
  std::FILE* fp = std::fopen(path.c_str(), "we");
  bool ok = fp != nullptr;
  if (fp) {
    const std::string line = ff::I(code, 2) + "\n";
    ok = std::fwrite(line.data(), 1, line.size(), fp) == line.size();
    ok = (std::fclose(fp) == 0) && ok;
  }
  if (!ok) {
    // Without a status file an observer cannot tell how the run went: say so
    // and end the run with a failure status. Not through stop_run, which
    // would try to write the status file again.
    const std::string msg = "Error ! Cannot write the status file " + path;
    WRITEMSG(msg);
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

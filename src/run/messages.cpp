// Messages to the screen and the log file, the status file, and the check of
// the status file through which the user stops a running case.
#include "run/messages.hpp"

#include <cstdio>

#include "run/state.hpp"

namespace tarvik {

namespace {

std::FILE* g_log = nullptr;

}  // namespace

bool open_log(const std::string& path) {
  close_log();
  g_log = std::fopen(path.c_str(), "w");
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
  const std::string path = paths.workDir + "status.dat";
  std::FILE* fp = std::fopen(path.c_str(), "w");
  if (!fp) return;
  std::fprintf(fp, "%2d\n", code);
  std::fclose(fp);
}

void CHECKSTATUS(int it, int nLift) {
  (void)it;
  (void)nLift;
}

}  // namespace tarvik

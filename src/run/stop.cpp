// Error and user stops: message, status file, unwinding to main.
#include "run/stop.hpp"

#include <cstdio>

#include "run/messages.hpp"

namespace tarvik {

void stop_run(const std::string& message, StopText how) {
  if (how == StopText::Log) {
    WRITEMSG(message);
  } else if (how == StopText::Screen) {
    std::fputs(message.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  WRITESTATUS(10);
  throw RunStop{10, message};
}

void stop_user() { throw RunStop{0, ""}; }

void stop_alloc_failure(std::int64_t n1, std::int64_t n2) {
  stop_run("Error ! Not enough memory to allocate an array of " + std::to_string(n1) + " x " +
           std::to_string(n2) + " elements.");
}

}  // namespace tarvik

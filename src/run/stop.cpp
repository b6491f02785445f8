// Error and user stops: message, status file, unwinding to main.
#include "run/stop.hpp"

#include <csignal>
#include <cstdio>

#include "run/messages.hpp"

namespace tarvik {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

// The first signal names the stop; later ones find it recorded.
extern "C" void record_stop_signal(int sig) {
  if (g_stopSignal == 0) g_stopSignal = sig;
}

}  // namespace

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

void install_stop_signals() {
  struct sigaction sa = {};
  sa.sa_handler = record_stop_signal;
  sigemptyset(&sa.sa_mask);  // the handler runs with both signals held back
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGINT);
  // The handler stays in place: `timeout` and batch systems send SIGTERM more
  // than once, and every further signal only records the same stop again.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void check_stop_signal() {
  const int sig = g_stopSignal;
  if (sig == 0) return;
  g_stopSignal = 0;
  const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "a signal";
  stop_run(std::string("Error ! The run has been ended by ") + name + ".");
}

bool stop_signal_pending() { return g_stopSignal != 0; }

void clear_stop_signal() { g_stopSignal = 0; }

void stop_alloc_failure(std::int64_t n1, std::int64_t n2) {
  stop_run("Error ! Not enough memory to allocate an array of " + std::to_string(n1) + " x " +
           std::to_string(n2) + " elements.");
}

}  // namespace tarvik

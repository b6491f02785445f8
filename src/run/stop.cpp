// Error and user stops: message, status file, unwinding to main.
#include "run/stop.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "run/messages.hpp"

namespace tarvik {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

// The signals that stop the run: a batch system ending the job or `kill`,
// Ctrl-C, and the hang-up of a closed terminal or a dropped remote session.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The first signal names the stop; later ones find it recorded. A signal
// that a thread of a parallel loop takes is passed on to the main thread,
// so that a system call which holds the main thread (an open or a write
// that waits for a reader) returns with EINTR to its caller, which then
// finds the stop, rather than waiting on.
extern "C" void record_stop_signal(int sig) {
  const int saved = errno;
  if (g_stopSignal == 0) g_stopSignal = sig;
  const pid_t pid = getpid();
  if (static_cast<pid_t>(syscall(SYS_gettid)) != pid) syscall(SYS_tgkill, pid, pid, sig);
  errno = saved;
}

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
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
  sa.sa_mask = stop_signal_set();  // the handler runs with every stop signal held back
  // The handler stays in place: `timeout` and batch systems send SIGTERM more
  // than once, and every further signal only records the same stop again.
  // No SA_RESTART: a system call that waits (an open of a FIFO, a write to a
  // full pipe) is interrupted rather than resumed, so that no wait outlasts
  // the stop.
  sa.sa_flags = 0;
  for (int sig : kStopSignals) {
    // A hang-up or an interrupt that the run was started to ignore (nohup,
    // a background job of a script) stays ignored.
    struct sigaction old = {};
    if (sig != SIGTERM && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  // A screen that has gone (the reader of a pipe ended) fails the writes to
  // it instead of killing the run: the messages still reach the log, and a
  // stop still writes its message and status.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit (ulimit -f, a batch system's) fails the write
  // that passes it with EFBIG, which the writers report as an error stop,
  // instead of killing the run with no message.
  std::signal(SIGXFSZ, SIG_IGN);
  // A signal held back since the start of the process is taken now.
  const sigset_t held = stop_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void hold_stop_signals() {
  const sigset_t held = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void check_stop_signal() {
  const int sig = g_stopSignal;
  if (sig == 0) return;
  g_stopSignal = 0;
  stop_run(std::string("Error ! The run has been ended by ") + signal_name(sig) + ".");
}

bool stop_signal_pending() { return g_stopSignal != 0; }

void clear_stop_signal() { g_stopSignal = 0; }

void stop_alloc_failure(std::int64_t n1, std::int64_t n2) {
  stop_run("Error ! Not enough memory to allocate an array of " + std::to_string(n1) + " x " +
           std::to_string(n2) + " elements.");
}

}  // namespace tarvik

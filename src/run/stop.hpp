// The one way a run ends before its normal end. stop_run writes the message
// (where there is one), writes status 10 into status.dat and throws RunStop,
// which only run_main catches; a user stop throws RunStop with exit code 0.
// Never call stop_run inside an OpenMP region: record the fault and stop after it.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

// Thrown to unwind to main; exitCode is the process exit status.
struct RunStop {
  int exitCode = 10;
  std::string message;
};

enum class StopText {
  Log,     // message through WRITEMSG (screen and log)
  Screen,  // message on the screen only (inversion failures, NaN and divergence stops)
  None     // no message
};

// Error stop: message as selected, status 10, exit status 10.
[[noreturn]] void stop_run(const std::string& message, StopText how = StopText::Log);

// Stop asked for by the user through status.dat: exit status 0, status file untouched.
[[noreturn]] void stop_user();

// SIGTERM, SIGINT and SIGHUP (a batch system ending the job, Ctrl-C, a closed
// terminal or a dropped remote session) end the run as an error stop; a
// SIGINT or SIGHUP ignored when the run starts (nohup) stays ignored, and
// SIGPIPE and SIGXFSZ are ignored (a screen that has gone, or a file that
// reaches the file-size limit, fails its writes). The handler
// only records the signal, however many arrive, and interrupts rather than
// resumes a system call that waits; the run looks at the record with
// check_stop_signal at its step boundaries, between its long stages and
// within them (parallel loops look at stop_signal_pending and leave their
// work undone), and stops there on whole lines through stop_run. SIGKILL
// remains the way to end a run at once.
void install_stop_signals();
// Holds the stop signals back until install_stop_signals takes them: called
// as the process starts, before its shared libraries do, so that a signal
// that comes while the process starts (the program starts itself again with
// its OpenMP wait policy, and a program that starts has no handler yet) is a
// stop like any other.
void hold_stop_signals();
void check_stop_signal();
bool stop_signal_pending();  // a signal is recorded; check_stop_signal will stop
void clear_stop_signal();    // forgets a recorded signal (tests)

}  // namespace tarvik

// The external boundary-layer solver runs as a child process started
// directly (posix_spawn), never through a shell: the folder, standard input
// and standard output are set by file actions, so no path or name from the
// input can be read as a command. The solver gets standard input, output and
// error and no other descriptor of ours: our files are opened close-on-exec,
// and every descriptor above 2 is closed in the child besides. The solver
// leads a process group of its own, so that a stop can end it with whatever
// it has started.
#include "blcoupling/blsolver.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "blcoupling/blfiles.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"

extern char** environ;

namespace tarvik {

namespace {

std::string absolute_path(const std::string& p) {
  std::error_code ec;
  const auto a = std::filesystem::absolute(p, ec);
  return ec ? p : a.string();
}

// The wait looks at the child and the stop signals at intervals that grow
// from a fraction of a millisecond (a quick solver run costs no waiting) to
// kPoll (a long one costs no processor time).
constexpr auto kFirstPoll = std::chrono::microseconds(100);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr auto kGrace = std::chrono::seconds(2);

// True once the child has ended; it is left unreaped, so that its process
// group id stays its own.
bool ended(pid_t pid) {
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    if (errno != EINTR) return true;
  return info.si_pid == pid;
}

int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A stop asked for while the solver runs: the solver and whatever it started
// (it leads a process group of its own) get SIGTERM, then SIGKILL once the
// solver has ended or the grace has passed; then the solver is reaped and
// the run stops.
[[noreturn]] void end_solver_and_stop(pid_t pid) {
  kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  while (!ended(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPoll);
  kill(-pid, SIGKILL);
  reap(pid);
  check_stop_signal();
  stop_run("Error ! The run has been stopped while the boundary layer solver was running.");
}

// Waits for the child, looking at the stop signals meanwhile: a solver that
// hangs must not hold a stopped run.
int wait_for(pid_t pid) {
  std::chrono::microseconds pause = kFirstPoll;
  while (!ended(pid)) {
    if (stop_signal_pending()) end_solver_and_stop(pid);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(2 * pause, kPoll);
  }
  return reap(pid);
}

}  // namespace

std::string bl_solver_program() { return bl_solver_dir() + "intelVyrn.exe"; }

BlSolverEnd run_bl_solver(const std::string& folder, const std::string& program, const std::string& input,
                          const std::string& output) {
  const std::string dir = absolute_path(folder);
  const std::string exe = absolute_path(program);
  const std::string in = (std::filesystem::path(dir) / input).string();
  const std::string out = (std::filesystem::path(dir) / output).string();

  check_stop_signal();  // a stopped run starts no further solver
  // The listing is opened here, as a regular file only: opened by the child,
  // a FIFO at its name would hold the child, and with it this run, for ever.
  std::string why;
  const int listing = open_output_file(out, O_CREAT, why);
  if (listing >= 0 && ::ftruncate(listing, 0) != 0) {
    why = std::strerror(errno);
    ::close(listing);
  }
  if (!why.empty()) stop_run("Error ! Cannot open the file " + out + " for writing: " + why + ".");
  BlSolverEnd end;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(listing);
    return end;
  }
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    ::close(listing);
    return end;
  }
  bool ok = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, listing, 1) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP) == 0 &&
            posix_spawnattr_setpgroup(&attr, 0) == 0;
  pid_t pid = 0;
  if (ok) {
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ok = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv, environ) == 0;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(listing);
  if (!ok) return end;
  end.started = true;
  const int status = wait_for(pid);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  return end;
}

}  // namespace tarvik

// The external boundary-layer solver runs as a child process started
// directly, never through a shell: the folder, standard input and standard
// output are set in the child before the program starts, so no path or name
// from the input can be read as a command. The solver gets standard input,
// output and error and, as descriptor 3, the lock of the solver folder, and
// no other descriptor of ours. It leads a process group of its own, so that
// a stop can end it with whatever it has started; it is killed when the run
// dies, however the run dies (a SIGKILL, the kernel's out-of-memory kill),
// and whatever it has started keeps the folder locked for as long as it
// holds the lock's descriptor, so that nothing of a dead run's exchange
// runs beside the exchange of the next run to take the folder.
#include "blcoupling/blsolver.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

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
// A solver asked to end gets this long before it is killed: a stop must be
// over within about a second.
constexpr auto kGrace = std::chrono::milliseconds(500);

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

// What the child does before it becomes the solver, prepared by the run.
struct ChildPlan {
  const char* dir;  // the solver folder
  const char* in;   // standard input, absolute
  int outFd;        // standard output, the listing the run has opened
  const char* exe;  // the program
  char* const* argv;
  int lockFd;        // the folder's lock, or -1
  int fdLimit;       // descriptors are below this
  pid_t parent;      // the run
  sigset_t mask;     // the signal mask of the run, for the solver
  int defaults[65];  // signals to set to their default action, ended by 0
  int err;           // errno of the step that failed, 0 when the program started
};

// A signal's action set to the default, by the system call itself (the
// kernel's layout of the action on x86-64).
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// The child, from its start to the start of the program: it runs on a stack
// of its own in the memory of the run, whose thread waits until the program
// has started or the child has ended (CLONE_VM | CLONE_VFORK). So it makes
// system calls only, and reports a failure through plan.err.
__attribute__((no_sanitize("address", "undefined"))) int child_main(void* arg) {
  ChildPlan& p = *static_cast<ChildPlan*>(arg);
  long fd = 0;
  long out = -1;
  long lock = -1;
  // 1. A process group of its own; killed when the run's thread dies, and
  // gone at once if the run died before that was set.
  if (syscall(SYS_setpgid, 0, 0) != 0) goto failed;
  if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) goto failed;
  if (static_cast<pid_t>(syscall(SYS_getppid)) != p.parent) {
    p.err = ESRCH;
    syscall(SYS_exit, 127);
  }
  // 2. Folder, standard input and output, the lock as descriptor 3, and no
  // other descriptor. The listing and the lock are first moved above the
  // descriptors being set, so that neither is overwritten on the way.
  out = syscall(SYS_fcntl, p.outFd, F_DUPFD, 10);
  if (out < 0) goto failed;
  if (p.lockFd >= 0) {
    lock = syscall(SYS_fcntl, p.lockFd, F_DUPFD, 10);
    if (lock < 0) goto failed;
  }
  if (syscall(SYS_chdir, p.dir) != 0) goto failed;
  fd = syscall(SYS_openat, AT_FDCWD, p.in, O_RDONLY);
  if (fd < 0) goto failed;
  if (fd != 0 && (syscall(SYS_dup2, fd, 0) < 0 || syscall(SYS_close, fd) != 0)) goto failed;
  if (syscall(SYS_dup2, out, 1) < 0) goto failed;
  if (lock >= 0 && syscall(SYS_dup2, lock, 3) < 0) goto failed;
  if (syscall(SYS_close_range, lock >= 0 ? 4 : 3, ~0U, 0) != 0)
    for (int k = lock >= 0 ? 4 : 3; k < p.fdLimit; ++k) syscall(SYS_close, k);
  // 3. The run's handlers go (this child must never run them), its ignored
  // SIGPIPE too; its mask comes back; the program starts.
  for (int k = 0; p.defaults[k] != 0; ++k) {
    KernelAction dfl = {SIG_DFL, 0, nullptr, 0};
    if (syscall(SYS_rt_sigaction, p.defaults[k], &dfl, nullptr, 8) != 0) goto failed;
  }
  if (syscall(SYS_rt_sigprocmask, SIG_SETMASK, &p.mask, nullptr, 8) != 0) goto failed;
  syscall(SYS_execve, p.exe, p.argv, environ);
failed:
  p.err = errno != 0 ? errno : EINVAL;
  syscall(SYS_exit, 127);
  return 0;
}

// Starts the solver as the plan says; its process id, or -1 when it could
// not be started (the child then has been reaped).
pid_t start_child(ChildPlan& plan) {
  plan.parent = getpid();
  plan.err = 0;
  struct rlimit files = {};
  plan.fdLimit = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                     ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                     : 1 << 20;
  int n = 0;
  for (int sig = 1; sig < 65; ++sig) {
    struct sigaction old = {};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &old) != 0) continue;
    if (sig == SIGPIPE || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)) plan.defaults[n++] = sig;
  }
  plan.defaults[n] = 0;
  // Every signal held back from the thread while the child shares its
  // memory; the child sets the run's mask for the solver.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &plan.mask);
  std::vector<char> stack(64 * 1024);
  const pid_t pid = clone(child_main, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  if (pid < 0) return -1;
  if (plan.err != 0) {
    reap(pid);
    return -1;
  }
  return pid;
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
                          const std::string& output, int lockFd) {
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
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  ChildPlan plan = {};
  plan.dir = dir.c_str();
  plan.in = in.c_str();
  plan.outFd = listing;
  plan.exe = exe.c_str();
  plan.argv = argv;
  plan.lockFd = lockFd;
  const pid_t pid = start_child(plan);
  ::close(listing);
  if (pid < 0) return end;
  end.started = true;
  const int status = wait_for(pid);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  return end;
}

}  // namespace tarvik

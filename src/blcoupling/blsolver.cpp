// The external boundary-layer solver runs as a child process started
// directly (posix_spawn), never through a shell: the folder, standard input
// and standard output are set by file actions, so no path or name from the
// input can be read as a command. The solver gets standard input, output and
// error and no other descriptor of ours: our files are opened close-on-exec,
// and every descriptor above 2 is closed in the child besides.
#include "blcoupling/blsolver.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

#include "blcoupling/blfiles.hpp"

extern char** environ;

namespace tarvik {

namespace {

std::string absolute_path(const std::string& p) {
  std::error_code ec;
  const auto a = std::filesystem::absolute(p, ec);
  return ec ? p : a.string();
}

// Waits for the child, across interrupted waits.
void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string bl_solver_program() { return bl_solver_dir() + "intelVyrn.exe"; }

bool run_bl_solver(const std::string& folder, const std::string& program, const std::string& input,
                   const std::string& output) {
  const std::string dir = absolute_path(folder);
  const std::string exe = absolute_path(program);
  const std::string in = (std::filesystem::path(dir) / input).string();
  const std::string out = (std::filesystem::path(dir) / output).string();

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ok =
      posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0 &&
      posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t pid = 0;
  if (ok) {
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ok = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (ok) wait_for(pid);
  return ok;
}

}  // namespace tarvik

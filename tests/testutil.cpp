// Shared test helpers.
#include "testutil.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tarvik::test {

// Gives a test its own folder, fills it with files, runs the executable on them and reads the
// results back. Call scratch_dir once per test, before writing, since a second call empties the
// folder. run_tarvik blocks until the program ends, while start_tarvik leaves the child for the
// caller to wait for.
std::filesystem::path scratch_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterised names hold slashes: Suite_Case/0 becomes Suite_Case_0, one folder instead of two
  // nested ones.
  for (char& c : name)
    if (c == '/') c = '_';
  // Under the build tree, so two checkouts running their suites at once never share a folder.
  const auto dir = std::filesystem::path(TARVIK_BINARY_DIR) / "test_scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

int run_tarvik(const std::filesystem::path& dir, const std::string& args, std::string* out) {
  // Test-only helper: the arguments are fixed by the tests themselves.
  const std::string cmd = "cd '" + dir.string() + "' && '" + TARVIK_EXE + "' " + args + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int st = pclose(p);
  if (out) *out = text;
  // A failed cd gives the shell's own nonzero status; -1 means no normal exit.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

pid_t start_tarvik(const std::filesystem::path& dir) {
  const std::string exe = TARVIK_EXE, arg = "flow=" + (dir / "flow.dat").string();
  const std::string screen = (dir / "screen.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(screen.c_str(), "w", stdout)) _exit(127);
    execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit avoids flushing stdio buffers copied from the parent.
    _exit(127);
  }
  return pid;
}

std::string read_file(const std::filesystem::path& p) {
  // A missing file reads as an empty string.
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

}  // namespace tarvik::test

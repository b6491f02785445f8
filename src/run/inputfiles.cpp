// Inputs of the run and the check of every output path against them, made
// as files (device and inode, or the canonical folder and name) rather than
// as texts, which "./a", "a" and a link to it would all escape.
#include "run/inputfiles.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

namespace fs = std::filesystem;

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  if (fs::exists(a, ea) && fs::exists(b, eb)) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
  }
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

void add_input_file(const std::string& path) {
  auto& in = paths.inputFiles;
  if (!path.empty() && std::find(in.begin(), in.end(), path) == in.end()) in.push_back(path);
}

std::string input_named_by(const std::string& path) {
  for (const std::string& in : paths.inputFiles)
    if (same_file(path, in)) return in;
  return {};
}

std::string input_inside(const std::string& folder) {
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(folder, ec);
  if (ec) return {};
  for (const std::string& in : paths.inputFiles) {
    const fs::path p = fs::weakly_canonical(in, ec);
    if (ec) continue;
    const auto [d, q] = std::mismatch(dir.begin(), dir.end(), p.begin(), p.end());
    if (d == dir.end() && q != p.end()) return in;
  }
  return {};
}

void refuse_input_overwrite(const std::string& path) {
  const std::string in = input_named_by(path);
  if (!in.empty())
    stop_run("Error ! The output file " + path + " is the input file " + in +
             " of this run: the run stops and leaves it as it is. Give the input another name.");
}

}  // namespace tarvik

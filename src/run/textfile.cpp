// Result and history files: open, write lines, close, stop on failure.
#include "run/textfile.hpp"

#include <cstdio>
#include <filesystem>

#include "run/stop.hpp"

namespace tarvik {

void TextFile::open(const std::string& path, Mode mode) {
  close();
  path_ = path;
  const bool temporary = mode == Mode::Whole || mode == Mode::Grow;
  // The temporary file lies beside the file, in the same folder, so that the
  // rename at close replaces it in one step.
  temp_ = temporary ? path + ".tmp" : "";
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  fresh_ = mode == Mode::Replace || mode == Mode::Whole || ec || size == 0;
  if (mode == Mode::Grow && !fresh_ &&
      !std::filesystem::copy_file(path, temp_, std::filesystem::copy_options::overwrite_existing, ec))
    stop_run("Error ! Cannot copy the file " + path + " to " + temp_ + ".");
  // "e": close-on-exec, so a program the run starts inherits none of its files.
  const char* how = mode == Mode::Append || (mode == Mode::Grow && !fresh_) ? "ae" : "we";
  fp_ = std::fopen(temporary ? temp_.c_str() : path.c_str(), how);
  if (!fp_) stop_run("Error ! Cannot open the file " + path + " for writing.");
}

void TextFile::write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
    stop_run("Error ! Cannot write to the file " + path_ + ".");
}

void TextFile::line(const std::string& text) {
  write(text);
  write("\n");
}

void TextFile::lines(const std::vector<std::string>& texts) {
  for (const auto& t : texts) line(t);
}

void TextFile::close() {
  if (!fp_) return;
  const bool bad = std::ferror(fp_) != 0;
  const bool failed = std::fclose(fp_) != 0;
  fp_ = nullptr;
  if (bad || failed) {
    if (!temp_.empty()) std::remove(temp_.c_str());
    stop_run("Error ! Cannot write to the file " + path_ + ".");
  }
  if (!temp_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    std::remove(temp_.c_str());
    stop_run("Error ! Cannot replace the file " + path_ + ".");
  }
  temp_.clear();
}

void TextFile::discard() {
  if (!fp_) return;
  std::fclose(fp_);
  fp_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tarvik

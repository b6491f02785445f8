// Result and history files: open, write lines, close, stop on failure.
#include "run/textfile.hpp"

#include <cstdio>

#include "run/stop.hpp"

namespace tarvik {

void TextFile::open(const std::string& path, Mode mode) {
  close();
  path_ = path;
  // Whole mode writes beside the file, in the same folder, so that the
  // rename at close replaces it in one step.
  temp_ = mode == Mode::Whole ? path + ".tmp" : "";
  // "e": close-on-exec, so a program the run starts inherits none of its files.
  fp_ = std::fopen(temp_.empty() ? path.c_str() : temp_.c_str(), mode == Mode::Append ? "ae" : "we");
  if (!fp_) stop_run("Error ! Cannot open the file " + path + " for writing.");
  append_ = mode == Mode::Append;
  held_.clear();
  fresh_ = !append_ || (std::fseek(fp_, 0, SEEK_END) == 0 && std::ftell(fp_) == 0);
}

void TextFile::write(const std::string& text) {
  if (append_)
    held_ += text;
  else if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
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
  // Larger than the stream's buffer, the held text goes out in one write.
  if (append_ && !held_.empty()) std::fwrite(held_.data(), 1, held_.size(), fp_);
  held_.clear();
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
  held_.clear();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tarvik

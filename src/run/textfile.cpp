// Result and history files: open, write lines, close, stop on failure.
#include "run/textfile.hpp"

#include "run/stop.hpp"

namespace tarvik {

void TextFile::open(const std::string& path, Mode mode) {
  close();
  path_ = path;
  // "e": close-on-exec, so a program the run starts inherits none of its files.
  fp_ = std::fopen(path.c_str(), mode == Mode::Replace ? "we" : "ae");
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
  if (bad || failed) stop_run("Error ! Cannot write to the file " + path_ + ".");
}

}  // namespace tarvik

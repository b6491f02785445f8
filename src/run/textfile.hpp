// Text output files of the result writers: created anew or appended to, one
// line at a time. A file that cannot be opened or written is an error stop;
// one that receives a number that is not finite is noted for
// check_finite_output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarvik {

// Error stop, naming the file, when a number that is not finite (NaN or
// Infinity, as the formatter writes them) has been written to a text file:
// called at every step boundary and before the normal end, so that a run
// that ends normally has written finite numbers only. The stops that the
// solvers make on such a value themselves come first, with their own text.
void check_finite_output();

class TextFile {
 public:
  enum class Mode { Replace, Append };
  TextFile() = default;
  TextFile(const std::string& path, Mode mode) { open(path, mode); }
  ~TextFile() {
    if (fp_) std::fclose(fp_);  // an unwinding stop closes without a further check
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void open(const std::string& path, Mode mode);  // stops with a message on failure
  void line(const std::string& text);             // writes text and a new line
  void lines(const std::vector<std::string>& texts);
  void write(const std::string& text);  // no new line
  void close();                         // stops if the data could not be written
  bool is_open() const { return fp_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* fp_ = nullptr;
  std::string path_;
};

}  // namespace tarvik

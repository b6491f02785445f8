// Text output files of the result writers: created anew, appended to, or
// written whole under a temporary name and renamed over the old file when
// closed, so that a reader never finds it cut, whenever the run ends. A file
// that cannot be opened or written is an error stop; one that receives a
// number that is not finite is noted for check_finite_output.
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
  // Replace: created anew (an existing file emptied) and written in place;
  // Append: written at its end (created when missing); Whole: as Replace,
  // and Grow: as Append, but written under a temporary name (for Grow a
  // copy of the old content first) renamed over the file at close, so that
  // path only ever holds the old or the new content whole, whenever the run
  // ends.
  enum class Mode { Replace, Append, Whole, Grow };
  TextFile() = default;
  TextFile(const std::string& path, Mode mode) { open(path, mode); }
  ~TextFile() { discard(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void open(const std::string& path, Mode mode);  // stops with a message on failure
  void line(const std::string& text);             // writes text and a new line
  void lines(const std::vector<std::string>& texts);
  void write(const std::string& text);  // no new line
  void close();                         // stops if the data could not be written
  bool is_open() const { return fp_ != nullptr; }
  const std::string& path() const { return path_; }
  // True when the file held nothing before this open: always in Replace and
  // Whole mode, in Append and Grow mode when it was missing or empty.
  bool fresh() const { return fresh_; }

 private:
  // An unwinding stop closes without a further check: a file written under
  // a temporary name keeps its old content and the temporary one is removed.
  void discard();

  std::FILE* fp_ = nullptr;
  std::string path_;
  std::string temp_;  // Whole and Grow mode: the name written until close
  bool fresh_ = true;
};

}  // namespace tarvik

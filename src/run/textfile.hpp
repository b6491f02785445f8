// Text output files of the result writers: created anew, appended to, or
// written whole under a temporary name and renamed over the old file when
// closed, so that a reader never finds it cut, whenever the run ends. A file
// that cannot be opened or written is an error stop.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarvik {

class TextFile {
 public:
  // Replace: created anew (an existing file emptied) and written in place;
  // Append: added at its end (created when missing) in one write at close,
  // so that a run killed while it formats a block leaves no part of it;
  // Whole: as Replace, but path only ever holds the old or the new content
  // whole.
  enum class Mode { Replace, Append, Whole };
  TextFile() = default;
  TextFile(const std::string& path, Mode mode) { open(path, mode); }
  ~TextFile() { discard(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void open(const std::string& path, Mode mode);  // stops with a message on failure
  void line(const std::string& text);             // writes text and a new line
  void lines(const std::vector<std::string>& texts);
  void write(const std::string& text);            // no new line
  void close();                                   // stops if the data could not be written
  bool is_open() const { return fp_ != nullptr; }
  const std::string& path() const { return path_; }
  // True when the file held nothing before this open: always in Replace and
  // Whole mode, in Append mode when it was missing or empty.
  bool fresh() const { return fresh_; }

 private:
  // An unwinding stop closes without a further check: a file written whole
  // keeps its old content and the temporary one is removed, an appended
  // file receives nothing of the unfinished text.
  void discard();

  std::FILE* fp_ = nullptr;
  std::string path_;
  std::string temp_;  // Whole mode: the name written until close
  std::string held_;  // Append mode: the text added at close
  bool append_ = false;
  bool fresh_ = true;
};

}  // namespace tarvik

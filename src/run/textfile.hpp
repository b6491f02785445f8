// Text output files of the run: created anew, grown at their end, or written
// whole under a temporary name and renamed over the old file when closed, so
// that a reader never finds them cut, whenever the run ends. Only a regular
// file is written: a pipe, a device or a folder at an output name, or a file
// its owner has made read-only, is an error stop before anything is written,
// as is a file that cannot be opened or written. A file that receives a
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

// Opens path for writing as a regular file: O_WRONLY with flags (O_CREAT,
// O_APPEND, O_EXCL, O_NOFOLLOW), never waiting. What stands at path is looked
// at before the open (a FIFO, a device or a folder is not opened at all, and
// a file that no one may write, mode 444, is the owner's protection, also for
// a run as root) and again on the descriptor after it, which is opened
// non-blocking, so that a FIFO without a reader fails at once instead of
// waiting for one. Nothing is truncated here. Returns the descriptor (in
// blocking mode, close-on-exec), or -1 with why set to the reason, a text
// that follows "Cannot open the file NAME for writing: ".
int open_output_file(const std::string& path, int flags, std::string& why);

// The first n bytes (fewer when the file is shorter) of the regular file at
// path, read without waiting: empty when path is missing, unreadable or not
// a regular file (a FIFO would be waited on for ever).
std::string read_regular_head(const std::string& path, std::size_t n);

class TextFile {
 public:
  // Replace: created anew (an existing file emptied) and written in place.
  // Append: grown at its end (created when missing) by what is written
  // between open and close, held in memory and added in one write at close,
  // so that the file ends with the last whole block, whenever a stop comes;
  // a write that fails (a full disk) cuts the file back to its old end.
  // Whole: written under the name followed by ".tmp", created anew (a file
  // or a link left there is removed, never written through), and renamed
  // over the file at close, so that path only ever holds the old or the new
  // content whole, whenever the run ends.
  enum class Mode { Replace, Append, Whole };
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
  bool is_open() const { return fp_ != nullptr || fd_ >= 0; }
  const std::string& path() const { return path_; }
  // True when the file held nothing before this open: always in Replace and
  // Whole mode, in Append mode when it was missing or empty.
  bool fresh() const { return fresh_; }

 private:
  // An unwinding stop closes without a further check: a file written under
  // a temporary name keeps its old content and the temporary one is removed;
  // a file appended to gets nothing of what was held.
  void discard();

  std::FILE* fp_ = nullptr;  // Replace and Whole mode
  int fd_ = -1;              // Append mode
  std::string held_;         // Append mode: the text added at close
  std::string path_;
  std::string temp_;  // Whole mode: the name written until close
  bool fresh_ = true;
};

}  // namespace tarvik

// Free-format (list-directed) input used by the flow file, the meshes and the
// boundary-layer files: values separated by blanks or commas, "/" ends the
// list, empty values keep the old value, r*v repeats, E and D exponents,
// values spanning lines. Lines are read with CR removed and tabs as blanks;
// a UTF-8 byte-order mark at the start of a file is skipped.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tarvik {

// The lines of an input file and a cursor on the next unread line.
class LineSource {
 public:
  bool load(const std::string& path);              // false when the file cannot be read
  void set_lines(std::vector<std::string> lines);  // CR removed, tabs to blanks
  bool at_end() const { return pos_ >= lines_.size(); }
  // Next line (consumed); false at the end of the file.
  bool next(std::string& line);
  std::size_t position() const { return pos_; }  // 0-based index of the next line
  void seek(std::size_t pos) { pos_ = pos; }
  const std::vector<std::string>& all() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::size_t pos_ = 0;
};

// Target of one list item: an integer, a real, or a text token.
using ListTarget = std::variant<int*, double*, std::string*>;

enum class ListStatus {
  Ok,         // every target read, or the list ended by "/"
  EndOfFile,  // the file ended before every target was read (targets read so far keep their values)
  BadValue    // a value could not be read for its target (e.g. "1.5" for an integer)
};

// One list-directed READ: starts on the next line of src and reads values
// into targets in order, across as many lines as needed; the rest of the
// last line read is skipped.
ListStatus list_read(LineSource& src, const std::vector<ListTarget>& targets);

// The same on one string (an internal read).
ListStatus list_read_string(const std::string& text, const std::vector<ListTarget>& targets);

}  // namespace tarvik

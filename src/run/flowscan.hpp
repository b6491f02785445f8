// Grammar of the boxed entries of the flow file: an opening line whose first
// token begins with "+", a key line "++ key ++", a separator line beginning
// with "+++" in column 1, then the values in free format.
#pragma once

#include <string>

#include "run/listread.hpp"

namespace tarvik {

// Key of a candidate key line: the line (cut at 100 characters) left-adjusted
// must begin with "++"; the key is the text from its third character up to the
// next "++" searched from its second character on, left-adjusted, trailing
// blanks removed. A line beginning with "+++", or one without a closing "++",
// gives the empty key. False when the line is not a key line.
bool flow_key_of_line(const std::string& line, std::string& key);

// True when the separator line's first three characters are "+++".
bool is_flow_separator(const std::string& line);

// Scans a flow file for key lines. The first token of each scanned line is
// read in free format into one text that lives across lines (an empty or
// slash-ended line keeps the previous token), as the list-directed read does.
class FlowScanner {
 public:
  enum class Scan {
    Key,       // a key line was found; key holds its key
    End,       // the file ended
    ReadError  // the first token of a line could not be read
  };

  explicit FlowScanner(LineSource& src) : src_(src) {}

  // Goes on to the next key line. A candidate line after an opening line that
  // is not a key line is consumed and the scan goes on after it.
  Scan next_key(std::string& key);

  // Reads the separator line: false when it does not begin with "+++" or the
  // file has ended.
  bool separator();

  // Back to the first line of the file.
  void rewind();

 private:
  LineSource& src_;
  std::string token_;
};

}  // namespace tarvik

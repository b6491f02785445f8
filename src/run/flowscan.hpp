// Scanning the flow file for its boxed entries, with the line grammar of
// flowgrammar.hpp: an opening line whose first token begins with "+", a key
// line "++ key ++", a separator line beginning with "+++" in column 1, then
// the values in free format.
#pragma once

#include <string>

#include "run/listread.hpp"

namespace tarvik {

class FlowScanner {
 public:
  explicit FlowScanner(LineSource& src) : src_(src) {}

  // Goes on to the next key line and gives its key; false at the end of the
  // file. A line after an opening line that is not a key line is consumed and
  // the scan goes on after it; a key that is passed over leaves its separator
  // line to be scanned as an opening line.
  bool next_key(std::string& key);

  // Reads the separator line: false when it does not begin with "+++" or the
  // file has ended.
  bool separator();

  // Back to the first line of the file.
  void rewind() { src_.seek(0); }

 private:
  LineSource& src_;
};

}  // namespace tarvik

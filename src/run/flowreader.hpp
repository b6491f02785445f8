// Shared context of the flow-file reader: the scanner on the file, the key of
// the last key line (for read-error messages), the entries given so far, and
// the raw values that the end of the reading turns into flags. Used only by
// the files of READFLOW.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "run/flowscan.hpp"
#include "run/listread.hpp"

namespace tarvik {

class FlowReader {
 public:
  FlowReader() : scan(src) {}

  LineSource src;
  FlowScanner scan;
  std::string lastKey;          // key (or per-body sub-key) of the last key line read
  std::set<std::string> given;  // keys of the entries read, values included
  int meshCount = 0;            // "Mesh" entries read, over all bodies
  int steadyValue = 0;          // "Steady ?" as read
  int blValue = 0;              // "Boundary layer ?" as read
  bool atEnd = false;           // the file ended inside an entry's values: the pass ends

  // Reads one list of values for the current entry. A value that cannot be
  // read stops the run with the read-error message; the end of the file leaves
  // the values not read as they were and ends the pass.
  void values(const std::vector<ListTarget>& targets);
  // Reads the whole next line (the mesh file name); empty at the end of the file.
  std::string whole_line();
  // Error stop with message unless ok.
  void check(bool ok, const std::string& message) const;
  [[noreturn]] void read_error() const;
};

// The keys of the flow file, with their separator messages, readers and checks
// on reading. Returns true when key is one of the keys of the group and its
// entry has been read.
bool read_pass1_key(FlowReader& r, const std::string& key);
bool read_first_group_key(FlowReader& r, const std::string& key);
bool read_body_key(FlowReader& r, int body, const std::string& subKey);
bool read_second_group_key(FlowReader& r, const std::string& key);
// True for the keys that pass 1 reads (and pass 2 passes over).
bool is_pass1_key(const std::string& key);

// Part of a per-body key: true when key is "Body " + body + one non-digit
// character; subKey is then the rest of the key, left-adjusted.
bool body_sub_key(const std::string& key, int body, std::string& subKey);

// After the file: the required entries and the combinations, in order.
void check_flow_entries(const FlowReader& r);
// Derived values, the case summary and the dynamic-positioning targets.
void complete_flow_input(const FlowReader& r);

}  // namespace tarvik

// Scanning the flow file for key lines and separators; key lines and
// separator lines are read into 100-character fields.
#include "run/flowscan.hpp"

#include "run/flowgrammar.hpp"

namespace tarvik {

bool FlowScanner::next_key(std::string& key) {
  std::string line;
  while (src_.next(line)) {
    if (!is_box_opening(line)) continue;
    if (!src_.next(line)) return false;
    if (box_key(line.substr(0, 100), key)) return true;
  }
  return false;
}

bool FlowScanner::separator() {
  std::string line;
  return src_.next(line) && is_box_separator(line);
}

}  // namespace tarvik

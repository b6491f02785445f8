// Scanning the flow file for its boxed entries: opening line, key line and
// separator line, read exactly as the list-directed first-token scan does.
#include "run/flowscan.hpp"

namespace tarvik {
namespace {

std::string left_adjusted(const std::string& s) {
  const auto p = s.find_first_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(p);
}

std::string trimmed(const std::string& s) {
  const auto p = s.find_last_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

}  // namespace

bool flow_key_of_line(const std::string& line, std::string& key) {
  const std::string s = left_adjusted(line.substr(0, 100));
  if (s.compare(0, 2, "++") != 0) return false;
  const auto close = s.find("++", 1);
  key = close == std::string::npos || close < 2 ? std::string()
                                                : trimmed(left_adjusted(s.substr(2, close - 2)));
  return true;
}

bool is_flow_separator(const std::string& line) { return line.compare(0, 3, "+++") == 0; }

FlowScanner::Scan FlowScanner::next_key(std::string& key) {
  for (;;) {
    const ListStatus st = list_read(src_, {&token_});
    if (st == ListStatus::EndOfFile) return Scan::End;
    if (st == ListStatus::BadValue) return Scan::ReadError;
    if (token_.empty() || token_[0] != '+') continue;
    std::string line;
    if (!src_.next(line)) return Scan::End;
    if (flow_key_of_line(line, key)) return Scan::Key;
  }
}

bool FlowScanner::separator() {
  std::string line;
  return src_.next(line) && is_flow_separator(line.substr(0, 100));
}

void FlowScanner::rewind() {
  src_.seek(0);
  token_.clear();
}

}  // namespace tarvik

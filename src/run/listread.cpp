// List-directed input.
#include "run/listread.hpp"

namespace tarvik {

bool LineSource::load(const std::string& path) { (void)path; return false; }
void LineSource::set_lines(std::vector<std::string> lines) { lines_ = std::move(lines); pos_ = 0; }
bool LineSource::next(std::string& line) {
  if (at_end()) return false;
  line = lines_[pos_++];
  return true;
}
ListStatus list_read(LineSource& src, const std::vector<ListTarget>& targets) { (void)src; (void)targets; return ListStatus::BadValue; }
ListStatus list_read_string(const std::string& text, const std::vector<ListTarget>& targets) { (void)text; (void)targets; return ListStatus::BadValue; }

}  // namespace tarvik

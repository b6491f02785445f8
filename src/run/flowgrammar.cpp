// Recognition of the opening, key and separator lines of flow-file boxes.
#include "run/flowgrammar.hpp"

#include "run/listread.hpp"

namespace tarvik {

// Only spaces count as blanks, so a trailing tab stays.
std::string rtrim(const std::string& s) {
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string ltrim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string first_token(const std::string& line) {
  std::string tok;
  list_read_string(line, {&tok});
  return tok;
}

bool is_box_opening(const std::string& line) {
  const std::string tok = first_token(line);
  // The empty test must come first, since a line without a token has no first character to
  // compare.
  return !tok.empty() && tok[0] == '+';
}

bool box_key(const std::string& line, std::string& key) {
  const std::string l = ltrim(line);
  if (l.compare(0, 2, "++") != 0) return false;
  const auto close = l.find("++", 1);  // from the second character on
  if (close == std::string::npos) return false;
  // For "++ key ++" close is 7, giving "key". For "+++" it is 1, and close - 2 would wrap round to
  // a huge length.
  key = close <= 2 ? std::string() : rtrim(ltrim(l.substr(2, close - 2)));
  return true;
}

// Unlike box_key, this does not skip leading blanks, so an indented "+++" is no separator.
bool is_box_separator(const std::string& line) { return line.compare(0, 3, "+++") == 0; }

}  // namespace tarvik

// List-directed input: the values of one read taken from a stream of lines in
// which the end of a line counts as a blank. Separators are blanks or a comma
// with optional blanks; "/" ends the list; an empty place between separators
// (a null value) and r* leave their targets unchanged; r*v repeats v.
#include "run/listread.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {

namespace {

// Line cleaning shared by files and in-memory lines: CR dropped, tabs read as blanks.
std::string clean_line(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  for (char& c : s)
    if (c == '\t') c = ' ';
  return s;
}

// True for a repeat count "r*": digits and a star.
bool is_count(const std::string& t) {
  return t.size() >= 2 && t.back() == '*' && t.find_first_not_of("0123456789") == t.size() - 1;
}

// Character cursor over the lines of one list-directed read. Lines are
// fetched only when the read still needs values, so the read never consumes
// a line beyond the one holding its last value.
class Cursor {
 public:
  // Single line (internal read) or a line source.
  explicit Cursor(const std::string& text) : single_(true) { line_ = text; }
  explicit Cursor(LineSource& src) : src_(&src) {}

  // Skips blanks and line ends; false when the input has run out.
  bool skip_blanks() {
    for (;;) {
      while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
      if (pos_ < line_.size()) return true;
      if (!fetch()) return false;
    }
  }
  // Skips blanks on the current line only.
  void skip_line_blanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  bool at_line_end() const { return pos_ >= line_.size(); }
  char peek() const { return line_[pos_]; }
  void advance() { ++pos_; }

  // Reads a value token: a quoted text (quotes doubled inside) or the
  // characters up to a blank, comma or slash; a repeat count "r*" in front of
  // a quote ends there, so that the quoted text is read next.
  std::string token(bool& quoted) {
    quoted = false;
    std::string t;
    if (pos_ < line_.size() && (line_[pos_] == '\'' || line_[pos_] == '"')) {
      quoted = true;
      const char q = line_[pos_++];
      while (pos_ < line_.size()) {
        if (line_[pos_] == q) {
          if (pos_ + 1 < line_.size() && line_[pos_ + 1] == q) {
            t.push_back(q);
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.push_back(line_[pos_++]);
      }
      return t;
    }
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != ',' && line_[pos_] != '/') {
      const char c = line_[pos_];
      if ((c == '\'' || c == '"') && is_count(t)) break;
      t.push_back(c);
      ++pos_;
    }
    return t;
  }

 private:
  bool fetch() {
    if (single_ || !src_) return false;
    std::string l;
    if (!src_->next(l)) return false;
    line_ = std::move(l);
    pos_ = 0;
    return true;
  }

  LineSource* src_ = nullptr;
  bool single_ = false;
  std::string line_;
  std::size_t pos_ = 0;
};

// Integer form: optional sign, digits, within 32 bits.
bool parse_int(const std::string& t, int& v) {
  std::size_t i = (t.size() > 0 && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i >= t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  errno = 0;
  const long long r = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || r < INT_MIN || r > INT_MAX) return false;
  v = static_cast<int>(r);
  return true;
}

// Real form: optional sign, digits with an optional point (at least one
// digit), optional exponent E or D (either case) with optional sign and digits.
bool parse_real(const std::string& t, double& v) {
  std::string s;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) s.push_back(t[i++]);
  int mantDigits = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++mantDigits) s.push_back(t[i]);
  if (i < t.size() && t[i] == '.') {
    s.push_back(t[i++]);
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++mantDigits) s.push_back(t[i]);
  }
  if (mantDigits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    s.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) s.push_back(t[i++]);
    int expDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++expDigits) s.push_back(t[i]);
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  v = std::strtod(s.c_str(), nullptr);  // out of range gives +-HUGE_VAL or 0, as the run time does
  return true;
}

// Stores one value text into a target; false when it cannot be read as the
// target's type.
bool assign(const ListTarget& target, const std::string& text, bool quoted) {
  if (auto* pi = std::get_if<int*>(&target)) {
    int v = 0;
    if (quoted || !parse_int(text, v)) return false;
    **pi = v;
    return true;
  }
  if (auto* pd = std::get_if<double*>(&target)) {
    double v = 0;
    if (quoted || !parse_real(text, v)) return false;
    **pd = v;
    return true;
  }
  *std::get<std::string*>(target) = text;
  return true;
}

// Splits a repeat count off a token: "3*v" gives 3 and "v", "3*" gives 3 and
// an empty value. Returns 1 (counted false) when the token has no count.
long repeat_count(std::string& text, bool& counted) {
  counted = false;
  const auto star = text.find('*');
  if (star == std::string::npos || star == 0) return 1;
  for (std::size_t k = 0; k < star; ++k)
    if (text[k] < '0' || text[k] > '9') return 1;
  const long r = std::strtol(text.substr(0, star).c_str(), nullptr, 10);
  if (r <= 0) return 1;
  text.erase(0, star + 1);
  counted = true;
  return r;
}

// The read itself, on any cursor.
ListStatus read_list(Cursor& cur, const std::vector<ListTarget>& targets) {
  std::size_t k = 0;  // next target
  while (k < targets.size()) {
    if (!cur.skip_blanks()) return ListStatus::EndOfFile;
    const char c = cur.peek();
    if (c == ',') {  // null value: the target keeps its value
      cur.advance();
      ++k;
      continue;
    }
    if (c == '/') return ListStatus::Ok;
    bool quoted = false;
    std::string text = cur.token(quoted);
    bool nulls = false;
    long r = 1;
    if (!quoted) {
      bool counted = false;
      r = repeat_count(text, counted);
      if (counted && text.empty()) {
        // "r*" right before a blank, comma, slash or line end stands for r nulls;
        // otherwise the value follows the star directly.
        if (cur.at_line_end() || cur.peek() == ' ' || cur.peek() == ',' || cur.peek() == '/')
          nulls = true;
        else
          text = cur.token(quoted);
      }
    }
    for (long n = 0; n < r && k < targets.size(); ++n, ++k)
      if (!nulls && !assign(targets[k], text, quoted)) return ListStatus::BadValue;
    if (k >= targets.size()) break;
    // The separator after a value: blanks, then at most one comma.
    if (!cur.skip_blanks()) return ListStatus::EndOfFile;
    if (cur.peek() == ',') cur.advance();
  }
  return ListStatus::Ok;
}

}  // namespace

bool LineSource::load(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(f, l)) lines.push_back(clean_line(std::move(l)));
  if (f.bad()) return false;
  // Editors on Windows save UTF-8 text with a byte-order mark in front of the
  // first line; it is no part of the text.
  if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
  lines_ = std::move(lines);
  pos_ = 0;
  return true;
}

void LineSource::set_lines(std::vector<std::string> lines) {
  for (auto& l : lines) l = clean_line(std::move(l));
  lines_ = std::move(lines);
  pos_ = 0;
}

bool LineSource::next(std::string& line) {
  if (at_end()) return false;
  line = lines_[pos_++];
  return true;
}

ListStatus list_read(LineSource& src, const std::vector<ListTarget>& targets) {
  if (targets.empty()) {  // a read without items still passes over one line
    std::string skipped;
    return src.next(skipped) ? ListStatus::Ok : ListStatus::EndOfFile;
  }
  Cursor cur(src);
  return read_list(cur, targets);
}

ListStatus list_read_string(const std::string& text, const std::vector<ListTarget>& targets) {
  Cursor cur(clean_line(text));
  return read_list(cur, targets);
}

}  // namespace tarvik

// Result and history files: open, write lines, close, stop on failure.
#include "run/textfile.hpp"

#include <cstring>

#include "run/inputfiles.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '"' || c == '<' || c == '>';
}

// True when text holds a number that is not finite as the formatter writes
// one ("NaN", "Infinity", "Inf", signed or not) standing as a field of its own.
// The text is searched for the first letters with memchr, which takes the
// megabytes of a result block at memory speed.
bool holds_non_finite(const std::string& text) {
  const char* const s = text.data();
  const std::size_t size = text.size();
  for (const char first : {'N', 'I'}) {
    for (const char* q = s; (q = static_cast<const char*>(std::memchr(q, first, size - (q - s)))); ++q) {
      const std::size_t p = static_cast<std::size_t>(q - s);
      std::size_t b = p;
      if (b > 0 && (s[b - 1] == '-' || s[b - 1] == '+')) --b;
      if (b > 0 && !is_separator(s[b - 1])) continue;
      for (const char* word : {"NaN", "Infinity", "Inf"}) {
        const std::size_t n = std::char_traits<char>::length(word);
        if (text.compare(p, n, word) == 0 && (p + n == size || is_separator(s[p + n]))) return true;
      }
    }
  }
  return false;
}

}  // namespace

void check_finite_output() {
  if (!state.nonFiniteFile.empty())
    stop_run("Error ! A number that is not finite (NaN or Infinity) has been written to the file " +
             state.nonFiniteFile + ": the flow has no valid solution.");
}

void TextFile::open(const std::string& path, Mode mode) {
  close();
  refuse_input_overwrite(path);
  path_ = path;
  // "e": close-on-exec, so a program the run starts inherits none of its files.
  fp_ = std::fopen(path.c_str(), mode == Mode::Replace ? "we" : "ae");
  if (!fp_) stop_run("Error ! Cannot open the file " + path + " for writing.");
}

void TextFile::write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
    stop_run("Error ! Cannot write to the file " + path_ + ".");
  if (state.nonFiniteFile.empty() && holds_non_finite(text)) state.nonFiniteFile = path_;
}

void TextFile::line(const std::string& text) {
  write(text);
  write("\n");
}

void TextFile::lines(const std::vector<std::string>& texts) {
  for (const auto& t : texts) line(t);
}

void TextFile::close() {
  if (!fp_) return;
  const bool bad = std::ferror(fp_) != 0;
  const bool failed = std::fclose(fp_) != 0;
  fp_ = nullptr;
  if (bad || failed) stop_run("Error ! Cannot write to the file " + path_ + ".");
}

}  // namespace tarvik

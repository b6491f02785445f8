// Result and history files: open, write lines, close, stop on failure.
#include "run/textfile.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>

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
  const bool temporary = mode == Mode::Whole || mode == Mode::Grow;
  // The temporary file lies beside the file, in the same folder, so that the
  // rename at close replaces it in one step.
  temp_ = temporary ? path + ".tmp" : "";
  if (temporary) refuse_input_overwrite(temp_);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  fresh_ = mode == Mode::Replace || mode == Mode::Whole || ec || size == 0;
  if (mode == Mode::Grow && !fresh_ &&
      !std::filesystem::copy_file(path, temp_, std::filesystem::copy_options::overwrite_existing, ec))
    stop_run("Error ! Cannot copy the file " + path + " to " + temp_ + ".");
  // "e": close-on-exec, so a program the run starts inherits none of its files.
  const char* how = mode == Mode::Append || (mode == Mode::Grow && !fresh_) ? "ae" : "we";
  fp_ = std::fopen(temporary ? temp_.c_str() : path.c_str(), how);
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
  if (bad || failed) {
    if (!temp_.empty()) std::remove(temp_.c_str());
    stop_run("Error ! Cannot write to the file " + path_ + ".");
  }
  if (!temp_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    std::remove(temp_.c_str());
    stop_run("Error ! Cannot replace the file " + path_ + ".");
  }
  temp_.clear();
}

void TextFile::discard() {
  if (!fp_) return;
  std::fclose(fp_);
  fp_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tarvik

// Result and history files: open as regular files only, write lines, close,
// stop on failure.
#include "run/textfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

const char* const kNotRegular =
    "it is not a regular file (a pipe, a device, a socket or a folder), which the run does not write to";

// Why the run does not write to the existing file of st, or nullptr: only a
// regular file is written, and a file that no one may write is the owner's.
const char* refusal(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return kNotRegular;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "it is read-only";
  return nullptr;
}

// All of text at the end of the file of fd, in one write when the kernel
// takes it whole (a write to a regular file is cut only by a full disk or a
// kill).
bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Removes what a run killed while it wrote path (its .tmp name) left there:
// a file or a link, the link itself and never what it points to. Anything
// else there (a FIFO, a folder) is refused. False with why set on failure.
bool clear_temporary(const std::string& path, std::string& why) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    why = kNotRegular;
    return false;
  }
  if (::unlink(path.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

}  // namespace

int open_output_file(const std::string& path, int flags, std::string& why) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (const char* r = refusal(st)) {
      why = r;
      return -1;
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    why = errno == ENXIO ? kNotRegular : std::strerror(errno);  // ENXIO: a FIFO without a reader
    return -1;
  }
  // The file may have changed between the look and the open: the descriptor
  // decides. A file just created is regular whatever the umask made its mode.
  const char* r = nullptr;
  if (::fstat(fd, &st) != 0)
    r = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    r = kNotRegular;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    r = std::strerror(errno);
  if (r) {
    ::close(fd);
    why = r;
    return -1;
  }
  return fd;
}

std::string read_regular_head(const std::string& path, std::size_t n) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string head(n, '\0');
  const ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, head.data(), n) : -1;
  ::close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

void check_finite_output() {
  if (!state.nonFiniteFile.empty())
    stop_run("Error ! A number that is not finite (NaN or Infinity) has been written to the file " +
             state.nonFiniteFile + ": the flow has no valid solution.");
}

void TextFile::open(const std::string& path, Mode mode) {
  close();
  refuse_input_overwrite(path);
  path_ = path;
  temp_.clear();
  held_.clear();
  std::string why;
  const auto refuse = [&why](const std::string& name) {
    stop_run("Error ! Cannot open the file " + name + " for writing: " + why + ".");
  };
  if (mode == Mode::Append) {
    fd_ = open_output_file(path, O_CREAT | O_APPEND, why);
    if (fd_ < 0) refuse(path);
    struct stat st;
    fresh_ = ::fstat(fd_, &st) != 0 || st.st_size == 0;
    return;
  }
  fresh_ = true;
  int fd = -1;
  if (mode == Mode::Whole) {
    // The file is replaced by a rename, which would pass over a protection
    // or a FIFO that its open in place meets: it is opened (and closed
    // untouched) first, so that it is refused as a file written in place is.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      const int old = open_output_file(path, 0, why);
      if (old < 0) refuse(path);
      ::close(old);
    }
    // The temporary file lies beside the file, in the same folder, so that
    // the rename at close replaces it in one step. It is made anew
    // (O_EXCL, O_NOFOLLOW), never through a link planted at its name.
    temp_ = path + ".tmp";
    refuse_input_overwrite(temp_);
    if (!clear_temporary(temp_, why)) refuse(temp_);
    fd = open_output_file(temp_, O_CREAT | O_EXCL | O_NOFOLLOW, why);
    if (fd < 0) refuse(temp_);
  } else {
    fd = open_output_file(path, O_CREAT, why);
    if (fd < 0) refuse(path);
    if (::ftruncate(fd, 0) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      refuse(path);
    }
  }
  fp_ = ::fdopen(fd, "w");
  if (!fp_) {
    why = std::strerror(errno);
    ::close(fd);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    refuse(path);
  }
}

void TextFile::write(const std::string& text) {
  if (fd_ >= 0)
    held_ += text;
  else if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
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
  if (fd_ >= 0) {
    const int fd = std::exchange(fd_, -1);
    const std::string text = std::exchange(held_, {});
    // A write that does not go through whole (a full disk) is taken back,
    // so that the file ends with its last whole block and keeps no room.
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !write_all(fd, text)) {
      ok = false;
      (void)!::ftruncate(fd, st.st_size);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) stop_run("Error ! Cannot write to the file " + path_ + ".");
    return;
  }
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
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    held_.clear();
  }
  if (!fp_) return;
  std::fclose(fp_);
  fp_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tarvik

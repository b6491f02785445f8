// Fortran edit descriptors (Iw, I0, I4.4, Fw.d, Ew.d[Ee], Dw.d, Aw, nX) and the
// free-format record of the program's files and messages. Digits come from the
// C library's correctly rounded conversion (ties to even on the exact binary
// value); sign, leading zero, exponent width and overflow follow Fortran output
// rules. A zero of either sign prints without a minus sign.
#include "run/fortfmt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "run/blasthreads.hpp"

namespace tarvik::ff {

namespace {

std::string stars(int w) { return std::string(w > 0 ? w : 0, '*'); }

// Right-justifies s in w characters, or w asterisks when it does not fit.
std::string fit(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}

// Infinity and NaN as the Fortran run time writes them: the longest of the
// forms that fits the field.
std::string non_finite(double v, int w) {
  if (std::isnan(v)) return fit("NaN", w);
  const bool neg = v < 0;
  if (w >= (neg ? 9 : 8)) return fit(neg ? "-Infinity" : "Infinity", w);
  return fit(neg ? "-Inf" : "Inf", w);
}

// Mantissa digits and decimal exponent of |v| for the 0.ddd form: |v| =
// 0.d1d2..dn x 10^exp10, the digits rounded to n places. Zero gives n zeros
// and exponent 0.
void mantissa_digits(double a, int n, std::string& digits, int& exp10) {
  if (a == 0) {
    digits.assign(n, '0');
    exp10 = 0;
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, a);  // d.ddd...e+XX
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exp10 = std::atoi(p + 1) + 1;
}

// Exponent part of Ew.d / Dw.d: letter, sign and two digits; with e > 0
// always the letter and e digits. A three-digit exponent keeps its letter
// (the Fortran form "+ddd" without it is read by Fortran alone, and by no C,
// Python or plotting reader); wide3 tells the caller. Empty when it cannot be
// written.
std::string exponent_part(int exp10, char letter, int e, bool& wide3) {
  const int mag = std::abs(exp10);
  const char sign = exp10 < 0 ? '-' : '+';
  char buf[32];
  wide3 = false;
  if (e > 0) {
    int limit = 1;
    for (int i = 0; i < e && limit <= 1000000; ++i) limit *= 10;
    if (mag >= limit) return {};
    std::snprintf(buf, sizeof buf, "%c%c%0*d", letter, sign, e, mag);
  } else if (mag <= 99) {
    std::snprintf(buf, sizeof buf, "%c%c%02d", letter, sign, mag);
  } else if (mag <= 999) {
    std::snprintf(buf, sizeof buf, "%c%c%03d", letter, sign, mag);
    wide3 = true;
  } else {
    return {};
  }
  return buf;
}

// The exponent form [-][0].d1..dd<exponent> in w characters. A three-digit
// exponent with its letter gives up the optional leading zero, so that the
// number takes the width of the Fortran form and a field keeps the blank
// before it.
std::string exp_form(double v, int w, int d, char letter, int e) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string digits;
  int exp10 = 0;
  mantissa_digits(std::fabs(v), d, digits, exp10);
  bool wide3 = false;
  const std::string ex = exponent_part(exp10, letter, e, wide3);
  if (ex.empty()) return stars(w);
  const std::string sign = v < 0 ? "-" : "";
  const std::string body = "." + digits + ex;
  if (!wide3 && static_cast<int>(sign.size() + 1 + body.size()) <= w) return fit(sign + "0" + body, w);
  return fit(sign + body, w);  // the optional leading zero is the first thing dropped
}

}  // namespace

std::string I(std::int64_t v, int w) { return fit(std::to_string(v), w); }

std::string I0(std::int64_t v) { return std::to_string(v); }

std::string I4z(std::int64_t v) {
  if (v < 0 || v > 9999) return stars(4);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(v));
  return buf;
}

std::string F(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%#.*f", d, std::fabs(v));  // '#' keeps the point when d is 0
  std::string mag = buf;
  const std::string sign = v < 0 ? "-" : "";
  // A leading zero before the point is optional when there are decimals.
  if (static_cast<int>(sign.size() + mag.size()) > w && d > 0 && mag[0] == '0') mag.erase(0, 1);
  return fit(sign + mag, w);
}

std::string F_field(double v, int w, int d) {
  const std::string f = F(v, w, d);
  if (f.empty() || f[0] == ' ') return f;
  return E(v, w, std::min(d, w - 8));
}

std::string E(double v, int w, int d, int expDigits) { return exp_form(v, w, d, 'E', expDigits); }

std::string D(double v, int w, int d) { return exp_form(v, w, d, 'D', 0); }

std::string A(const std::string& s, int w) {
  if (static_cast<int>(s.size()) >= w) return s.substr(0, w);
  return std::string(w - s.size(), ' ') + s;
}

std::string X(int n) { return std::string(n > 0 ? n : 0, ' '); }

std::string free_int(std::int64_t v) { return I(v, 12); }

std::string free_real(double v) {
  if (!std::isfinite(v)) return non_finite(v, 24);
  const double a = std::fabs(v);
  const std::string sign = v < 0 ? "-" : "";
  char buf[64];
  if (a != 0) {
    // The choice of form is made on the value rounded to 15 significant digits.
    std::snprintf(buf, sizeof buf, "%.14e", a);
    const char* e = buf;
    while (*e != 'e') ++e;
    const int x = std::atoi(e + 1);  // rounded value = d.ddd x 10^x
    if (x >= -1 && x <= 14) {
      std::snprintf(buf, sizeof buf, "%#.*f", 14 - x, a);
      return fit(sign + buf, 19) + "     ";
    }
  }
  // Exponent form: one digit, the point, 15 digits, the sign and three exponent digits.
  std::snprintf(buf, sizeof buf, "%.15e", a);
  std::string s = buf;
  const auto epos = s.find('e');
  const int x = std::atoi(s.c_str() + epos + 1);
  char ex[16];
  std::snprintf(ex, sizeof ex, "E%c%03d", x < 0 ? '-' : '+', std::abs(x));
  return fit(sign + s.substr(0, epos) + ex, 24);
}

FreeRecord& FreeRecord::operator<<(int v) {
  items_.push_back({Kind::Num, free_int(v)});
  return *this;
}
FreeRecord& FreeRecord::operator<<(std::int64_t v) {
  items_.push_back({Kind::Num, free_int(v)});
  return *this;
}
FreeRecord& FreeRecord::operator<<(double v) {
  items_.push_back({Kind::Num, free_real(v)});
  return *this;
}
// Kernel pairs of the parallel loops that one formatted real costs, about a
// microsecond (loop_threads).
constexpr double kPairsPerReal = 200.0;

namespace {

// out(k, text) with the free-format item of v[k], k = 0..n-1, on the run's
// threads for a long list (each item on its own, the same on any team).
template <class T, class Out>
void format_items(const T* v, std::int64_t n, Out&& out) {
  const int team = loop_threads(kPairsPerReal * static_cast<double>(n));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (std::int64_t k = 0; k < n; ++k) {
    if constexpr (std::is_same_v<T, double>)
      out(k, free_real(v[k]));
    else
      out(k, free_int(v[k]));
  }
}

}  // namespace

FreeRecord& FreeRecord::operator<<(const std::vector<double>& v) {
  const std::size_t first = items_.size();
  items_.resize(first + v.size(), Item{Kind::Num, {}});
  Item* items = items_.data() + first;
  format_items(v.data(), static_cast<std::int64_t>(v.size()),
               [items](std::int64_t k, std::string text) { items[k].text = std::move(text); });
  return *this;
}

FreeRecord& FreeRecord::operator<<(const std::string& s) {
  items_.push_back({Kind::Text, s});
  return *this;
}

namespace {

// The lines of a free-format record, made item by item: each physical line
// handed to put when the next item would pass the record length, the last
// at finish. The one rule of the record, for lines() and free_lines.
class LineMaker {
 public:
  LineMaker(int width, const std::function<void(const std::string&)>& put) : width_(width), put_(put) {}
  void add(bool text, const std::string& item) {
    // A text after a number is set off by one blank; numbers carry their own.
    std::string piece = (text && !lineEmpty_ && prevNum_) ? " " + item : item;
    if (!lineEmpty_ && static_cast<int>(cur_.size() + piece.size()) > width_) {
      put_(cur_);
      cur_ = " ";
      lineEmpty_ = true;
      piece = item;
    }
    cur_ += piece;
    lineEmpty_ = false;
    prevNum_ = !text;
    any_ = true;
  }
  // The last line; a record without items is one empty line.
  void finish() { put_(any_ ? cur_ : std::string()); }

 private:
  int width_;
  const std::function<void(const std::string&)>& put_;
  std::string cur_ = " ";
  bool lineEmpty_ = true, prevNum_ = false, any_ = false;
};

// Numbers of free_lines formatted at a time.
constexpr std::size_t kLineBlock = 8192;

template <class T>
void numbers_in_lines(const std::vector<T>& v, const std::function<void(const std::string&)>& put,
                      int width) {
  LineMaker lines(width, put);
  std::vector<std::string> texts(std::min(v.size(), kLineBlock));
  for (std::size_t first = 0; first < v.size(); first += kLineBlock) {
    const std::int64_t n = static_cast<std::int64_t>(std::min(kLineBlock, v.size() - first));
    format_items(v.data() + first, n, [&texts](std::int64_t k, std::string text) {
      texts[static_cast<std::size_t>(k)] = std::move(text);
    });
    for (std::int64_t k = 0; k < n; ++k) lines.add(false, texts[static_cast<std::size_t>(k)]);
  }
  lines.finish();
}

}  // namespace

std::vector<std::string> FreeRecord::lines() const {
  std::vector<std::string> out;
  const std::function<void(const std::string&)> put = [&out](const std::string& l) { out.push_back(l); };
  LineMaker lines(width_, put);
  for (const Item& it : items_) lines.add(it.kind == Kind::Text, it.text);
  lines.finish();
  return out;
}

void free_lines(const std::vector<double>& v, const std::function<void(const std::string&)>& put, int width) {
  numbers_in_lines(v, put, width);
}

void free_lines(const std::vector<int>& v, const std::function<void(const std::string&)>& put, int width) {
  numbers_in_lines(v, put, width);
}

std::string FreeRecord::str() const {
  const std::vector<std::string> ls = lines();
  std::string s = ls[0];
  for (std::size_t i = 1; i < ls.size(); ++i) s += '\n' + ls[i];
  return s;
}

}  // namespace tarvik::ff

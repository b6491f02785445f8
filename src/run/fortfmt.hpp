// Fortran-style formatted output: edit descriptors Iw, Fw.d, Ew.d, Dw.d, Aw,
// nX, minimal-width integers, four-digit zero-filled numbers, and the
// free-format (list-directed) record. A number that does not fit its field
// prints as w asterisks. Every writer of the program formats through here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::ff {

std::string I(std::int64_t v, int w);   // Iw, right-justified
std::string I0(std::int64_t v);         // I0, minimal width
std::string I4z(std::int64_t v);        // I4.4: four digits, leading zeros
std::string F(double v, int w, int d);  // Fw.d
// Fw.d for a field of a row whose fields are written one after the other:
// where the number would fill the field (and so run into the one before it)
// or not fit at all, the same width in the E form with at most w - 8
// decimals, which always leaves a blank in front.
std::string F_field(double v, int w, int d);
// Ew.d (expDigits 0: two-digit exponent "E+dd"; a three-digit exponent keeps
// its letter, ".ddE+ddd", in place of the optional leading zero); Ew.dEe with
// expDigits e > 0.
std::string E(double v, int w, int d, int expDigits = 0);
std::string D(double v, int w, int d);       // Dw.d, letter D
std::string A(const std::string& s, int w);  // Aw: cut or right-justified as Fortran output
std::string X(int n);                        // n blanks

// One item of a free-format (list-directed) record written by the program.
std::string free_int(std::int64_t v);  // 12 columns
std::string free_real(double v);       // 24 columns, G form, 15 significant digits

// Record length of the program's free-format files, and of the msgLine
// scratch line in which messages are composed.
constexpr int kFileRecord = 80;
constexpr int kMsgRecord = 100;

// A free-format record: items are appended in order; lines() gives the
// physical lines, each starting with a blank, a new line begun where an item
// would pass the record length (80 for files; kMsgRecord for a message
// composed in msgLine). A text after a number gets one blank before it; a
// record without items is one empty line.
class FreeRecord {
 public:
  explicit FreeRecord(int width = kFileRecord) : width_(width) {}
  FreeRecord& operator<<(int v);
  FreeRecord& operator<<(std::int64_t v);
  FreeRecord& operator<<(double v);
  FreeRecord& operator<<(const std::string& s);
  FreeRecord& operator<<(const char* s) { return *this << std::string(s); }
  // The numbers of v in order, as << each would give them; a long list is
  // formatted on the run's threads (result blocks of large bodies).
  FreeRecord& operator<<(const std::vector<double>& v);
  std::vector<std::string> lines() const;
  std::string str() const;  // the lines joined with '\n', without a final newline

 private:
  enum class Kind { Num, Text };
  struct Item {
    Kind kind;
    std::string text;
  };
  std::vector<Item> items_;
  int width_;
};

// The lines of the free-format record of the numbers v, as FreeRecord's
// lines() gives them, handed to put one by one as they fill: the numbers
// formatted a block at a time (a block on the run's threads), so that a
// large record (the nodes of a long wake) is never held whole.
void free_lines(const std::vector<double>& v, const std::function<void(const std::string&)>& put,
                int width = kFileRecord);
void free_lines(const std::vector<int>& v, const std::function<void(const std::string&)>& put,
                int width = kFileRecord);

}  // namespace tarvik::ff

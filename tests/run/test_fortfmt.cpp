// Fortran-style output: edit descriptors, free-format items and records,
// checked against the layouts the Fortran run time produces (rounding,
// exponent width, optional leading zero, negative zero, field overflow).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik::ff {
namespace {

// One row of a format table. The call is stored unevaluated, so the formatting runs inside the
// loop of run_table, under the trace that names the row.
struct FmtCase {
  const char* name;
  std::function<std::string()> format;
  const char* expected;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expectations do not abort, so a failing row leaves the rows after it to run; the trace adds
// the row's name to the failure.
void run_table(const std::vector<FmtCase>& table) {
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.format(), c.expected);
  }
}

TEST(FortFmt, FreeReal) {
  run_table({
      {"one", [] { return free_real(1.0); }, "   1.00000000000000     "},
      {"hundredth", [] { return free_real(0.01); }, "  1.000000000000000E-002"},
      {"zero", [] { return free_real(0.0); }, "  0.000000000000000E+000"},
      {"negative zero", [] { return free_real(-0.0); }, "  0.000000000000000E+000"},
      {"minus one", [] { return free_real(-1.0); }, "  -1.00000000000000     "},
      {"minus hundredth", [] { return free_real(-0.01); }, " -1.000000000000000E-002"},
      {"1e-100", [] { return free_real(1e-100); }, "  1.000000000000000E-100"},
      {"1e300", [] { return free_real(1e300); }, "  1.000000000000000E+300"},
      {"1e15", [] { return free_real(1e15); }, "  1.000000000000000E+015"},
      {"largest fixed", [] { return free_real(999999999999999.0); }, "   999999999999999.     "},
      {"rounds up to 1e15", [] { return free_real(999999999999999.9); }, "  9.999999999999999E+014"},
      {"0.1 boundary", [] { return free_real(0.1); }, "  0.100000000000000     "},
      {"minus 0.1", [] { return free_real(-0.1); }, " -0.100000000000000     "},
      {"rounds up to 0.1", [] { return free_real(0.09999999999999999); }, "  0.100000000000000     "},
      {"just below 0.1", [] { return free_real(0.0999999999999); }, "  9.999999999990000E-002"},
      {"fifteen digits", [] { return free_real(123.456); }, "   123.456000000000     "},
      {"rounding 2/3", [] { return free_real(2.0 / 3.0); }, "  0.666666666666667     "},
      {"rounding to 100", [] { return free_real(99.99999999999999); }, "   100.000000000000     "},
      {"small negative", [] { return free_real(-1.5e-5); }, " -1.500000000000000E-005"},
      {"subnormal", [] { return free_real(4.9406564584124654e-324); }, "  4.940656458412465E-324"},
      {"infinity", [] { return free_real(kInf); }, "                Infinity"},
      {"minus infinity", [] { return free_real(-kInf); }, "               -Infinity"},
      {"nan", [] { return free_real(kNaN); }, "                     NaN"},
  });
}

// A number too wide for its field becomes asterisks over the full width: -1234 passes I5 and fails
// I4. I4z pads with zeros to four digits, which leaves no column for a minus sign. Text is treated
// differently: A keeps the first characters of a long text and puts blanks before a short one.
TEST(FortFmt, IntegersTextAndBlanks) {
  run_table({
      {"free int", [] { return free_int(1); }, "           1"},
      {"free int min", [] { return free_int(-2147483648LL); }, " -2147483648"},
      {"free int too wide", [] { return free_int(-12345678901234LL); }, "************"},
      {"I5", [] { return I(-1234, 5); }, "-1234"},
      {"I4 overflow", [] { return I(-1234, 4); }, "****"},
      {"I4 zero", [] { return I(0, 4); }, "   0"},
      {"I0", [] { return I0(-12); }, "-12"},
      {"I4.4", [] { return I4z(7); }, "0007"},
      {"I4.4 negative", [] { return I4z(-7); }, "****"},
      {"I4.4 too big", [] { return I4z(12345); }, "****"},
      {"A cut", [] { return A("abcdef", 3); }, "abc"},
      {"A padded", [] { return A("abc", 6); }, "   abc"},
      {"X", [] { return X(3); }, "   "},
  });
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit. The zero
// before the point is given up only when the field is one column short: -0.5 with two decimals
// needs five columns, becomes -.50 in four and asterisks in three. A negative value that rounds to
// zero keeps its sign, a negative zero does not.
TEST(FortFmt, FixedPoint) {
  run_table({
      {"tie to even down", [] { return F(0.125, 5, 2); }, " 0.12"},
      {"tie to even up", [] { return F(0.375, 5, 2); }, " 0.38"},
      {"no decimals", [] { return F(2.5, 3, 0); }, " 2."},
      {"no decimals small", [] { return F(0.4, 3, 0); }, " 0."},
      {"zero no decimals", [] { return F(0.0, 2, 0); }, "0."},
      {"zero too narrow", [] { return F(0.0, 1, 0); }, "*"},
      {"leading zero kept", [] { return F(0.5, 4, 2); }, "0.50"},
      {"leading zero dropped", [] { return F(-0.5, 4, 2); }, "-.50"},
      {"leading zero dropped 2", [] { return F(0.5, 3, 2); }, ".50"},
      {"negative overflow", [] { return F(-0.5, 3, 2); }, "***"},
      {"negative rounds to zero", [] { return F(-0.001, 8, 2); }, "   -0.00"},
      {"negative zero", [] { return F(-0.0, 8, 2); }, "    0.00"},
      {"F15.7", [] { return F(123.456, 15, 7); }, "    123.4560000"},
      {"F15.7 negative", [] { return F(-0.25, 15, 7); }, "     -0.2500000"},
      {"overflow", [] { return F(12345.6, 5, 1); }, "*****"},
      {"infinity", [] { return F(kInf, 8, 3); }, "Infinity"},
      {"minus infinity short", [] { return F(-kInf, 8, 3); }, "    -Inf"},
      {"infinity narrow", [] { return F(kInf, 3, 1); }, "Inf"},
      {"nan", [] { return F(kNaN, 8, 3); }, "     NaN"},
  });
}

// Fields written one after the other keep a blank between them: a number
// that would fill its field (a force of -4e5 N in F15.7) or overflow it takes
// the E form of the same width instead of running into the field before.
TEST(FortFmt, FixedFieldsStayApart) {
  // As a fixed number -399370.8652969 takes all 15 columns and so switches to the E form, while
  // 999999.5 needs 14 and stays. The E form must leave a blank too: -12345 in ten columns is cut
  // to two decimals, since three would fill the field.
  run_table({
      {"fits", [] { return F_field(123.456, 15, 7); }, "    123.4560000"},
      {"fits with one blank", [] { return F_field(999999.5, 15, 7); }, " 999999.5000000"},
      {"fills the field", [] { return F_field(-399370.8652969, 15, 7); }, " -0.3993709E+06"},
      {"overflows", [] { return F_field(1.5e7, 15, 7); }, "  0.1500000E+08"},
      {"narrow field", [] { return F_field(-12345.0, 10, 4); }, " -0.12E+05"},
      {"three-digit exponent", [] { return F_field(-5.841651e298, 15, 7); }, " -.5841651E+299"},
      {"nan", [] { return F_field(kNaN, 15, 7); }, "            NaN"},
  });
}

// The mantissa lies between 0.1 and 1, so 1E-100 is written 0.1E-99 and still has two exponent
// digits. Rounding can carry into the next decade: 9.9996 with three digits gives 0.100E+02. Where
// no exponent width is given, a three-digit exponent drops the leading zero even if the field has
// room. A fourth argument sets the exponent digits; 1E-15 has exponent -14 here, too long for one
// digit.
TEST(FortFmt, ExponentForms) {
  run_table({
      {"E15.7 one", [] { return E(1.0, 15, 7); }, "  0.1000000E+01"},
      {"E15.7 minus one", [] { return E(-1.0, 15, 7); }, " -0.1000000E+01"},
      {"E15.7 zero", [] { return E(0.0, 15, 7); }, "  0.0000000E+00"},
      {"E15.7 negative zero", [] { return E(-0.0, 15, 7); }, "  0.0000000E+00"},
      {"E15.7 1e-100", [] { return E(1e-100, 15, 7); }, "  0.1000000E-99"},
      // a three-digit exponent keeps its letter (seen: "-0.5841651+299", which
      // no reader but Fortran takes for a number) in the width of the Fortran form
      {"three-digit exponent", [] { return E(-1e100, 15, 7); }, " -.1000000E+101"},
      {"three-digit exponent positive", [] { return E(5.841651e298, 14, 7); }, " .5841651E+299"},
      {"three-digit exponent, no room", [] { return E(-1e100, 13, 7); }, "*************"},
      {"three-digit exponent E8.2", [] { return E(1.5e-150, 8, 2); }, ".15E-149"},
      {"E15.7 value", [] { return E(123.456, 15, 7); }, "  0.1234560E+03"},
      {"rounds up a decade", [] { return E(0.99999999, 15, 7); }, "  0.1000000E+01"},
      {"rounds up a decade 2", [] { return E(9.9996, 10, 3); }, " 0.100E+02"},
      {"tie to even", [] { return E(0.125, 10, 2); }, "  0.12E+00"},
      {"above tie", [] { return E(0.135, 10, 2); }, "  0.14E+00"},
      {"zero dropped", [] { return E(-1.0, 13, 7); }, "-.1000000E+01"},
      {"zero dropped positive", [] { return E(1.0, 12, 7); }, ".1000000E+01"},
      {"overflow", [] { return E(-1.0, 12, 7); }, "************"},
      {"narrow exponent 99", [] { return E(1e-100, 8, 2); }, "0.10E-99"},
      {"Ew.dEe", [] { return E(1e-5, 15, 7, 3); }, " 0.1000000E-004"},
      {"Ew.dEe exponent overflow", [] { return E(1e-15, 15, 7, 1); }, "***************"},
      {"D15.7", [] { return D(1e-5, 15, 7); }, "  0.1000000D-04"},
      {"D three-digit exponent", [] { return D(1e-200, 15, 7); }, "  .1000000D-199"},
      {"subnormal", [] { return E(4.9406564584124654e-324, 15, 7); }, "  .4940656E-323"},
      {"infinity", [] { return E(kInf, 15, 7); }, "       Infinity"},
  });
}

struct RecordCase {
  const char* name;
  std::function<FreeRecord()> build;
  std::vector<std::string> lines;
};

TEST(FortFmt, FreeRecordLines) {
  const std::string r1 = "   1.00000000000000     ";
  const std::string i1 = "           1";
  // Three reals of 24 columns and the first blank make 73 columns; a fourth would make 97 and
  // opens a new line, except in a message record. Text after a number gets a blank of its own, so
  // nine letters after six integers would reach column 83 and move down, while twelve letters
  // after five integers end at 74 and stay.
  const std::vector<RecordCase> table = {
      {"three reals to a line",
       [] { return FreeRecord() << 1.0 << 1.0 << 1.0 << 1.0; },
       {" " + r1 + r1 + r1, " " + r1}},
      {"six integers to a line",
       [] { return FreeRecord() << 1 << 1 << 1 << 1 << 1 << 1 << 1; },
       {" " + i1 + i1 + i1 + i1 + i1 + i1, " " + i1}},
      {"texts and numbers",
       [] { return FreeRecord() << "abc" << 1 << "def" << 1.0 << "x"; },
       {" abc" + i1 + " def" + r1 + " x"}},
      {"text after text",
       [] {
         return FreeRecord() << "abc"
                             << "def";
       },
       {" abcdef"}},
      {"text fits after numbers",
       [] { return FreeRecord() << 1 << 1 << 1 << 1 << 1 << std::string("abcdefghijkl"); },
       {" " + i1 + i1 + i1 + i1 + i1 + " abcdefghijkl"}},
      {"text starts a new line",
       [] { return FreeRecord() << 1 << 1 << 1 << 1 << 1 << 1 << "abcdefghi"; },
       {" " + i1 + i1 + i1 + i1 + i1 + i1, " abcdefghi"}},
      {"long text kept whole",
       [] { return FreeRecord() << std::string(90, 'a'); },
       {" " + std::string(90, 'a')}},
      {"int64 item", [] { return FreeRecord() << std::int64_t{7}; }, {"            7"}},
      {"empty record", [] { return FreeRecord(); }, {""}},
      {"message line holds four reals",
       [] { return FreeRecord(kMsgRecord) << 1.0 << 1.0 << 1.0 << 1.0; },
       {" " + r1 + r1 + r1 + r1}},
      {"step banner",
       [] { return FreeRecord(kMsgRecord) << "                               Time iteration " << 5; },
       {"                                Time iteration            5"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const FreeRecord rec = c.build();
    EXPECT_EQ(rec.lines(), c.lines);
    // str() puts a line break between lines and none after the last, so a record of one line is
    // that line alone and the empty record is an empty string.
    std::string joined;
    for (std::size_t i = 0; i < c.lines.size(); ++i) joined += (i ? "\n" : "") + c.lines[i];
    EXPECT_EQ(rec.str(), joined);
  }
}

// A list of reals long enough to be formatted on a team gives the lines of
// the same numbers appended one by one, after a text and before an integer.
TEST(FortFmt, LongListOfRealsOnSeveralThreads) {
  // cfg outlives the test, so the core count is put back before the expectations; left at 4 it
  // would carry over into later tests.
  const int saved = cfg.nCores;
  cfg.nCores = 4;
  std::vector<double> v;
  // The powers run from 1E-20 to 1E19, so the list mixes fixed and exponent forms, and every
  // seventh value is a negative zero.
  for (int k = 0; k < 5000; ++k)
    v.push_back(k % 7 == 0 ? -0.0 : std::sin(0.37 * k) * std::pow(10.0, k % 40 - 20));
  v.push_back(kNaN);
  FreeRecord one;
  one << "x";
  for (double x : v) one << x;
  one << 3;
  FreeRecord list;
  list << "x" << v << 3;
  cfg.nCores = saved;
  EXPECT_EQ(list.lines(), one.lines());
  // There are 5,001 reals, the NaN included: three beside the text leave 4,998, which fill their
  // lines exactly, so the integer has no room there and stands alone.
  EXPECT_EQ(one.lines().size(), 1668u);  // " x" and three reals, 1,666 lines of three, the integer
}

// The lines written as they fill are those of the record held whole, across
// the blocks the numbers are formatted in, for reals and integers, and an
// empty list is the empty record's one empty line.
TEST(FortFmt, LinesWrittenAsTheyFillAreTheRecordsLines) {
  const int saved = cfg.nCores;
  cfg.nCores = 4;
  std::vector<double> reals;
  std::vector<int> ints;
  // 20,001 reals fill 6,667 lines of three exactly, whereas the integers end on a half-filled
  // line: 3,333 lines of six and one of three. Both ways of ending are checked.
  for (int k = 0; k < 20001; ++k) {
    reals.push_back(std::sin(0.37 * k) * std::pow(10.0, k % 40 - 20));
    ints.push_back(k % 3 == 0 ? -k : k * 1000);
  }
  FreeRecord r, i;
  for (double x : reals) r << x;
  for (int x : ints) i << x;
  std::vector<std::string> got;
  // Appends to got, which is why got is cleared before each further list.
  const auto put = [&got](const std::string& l) { got.push_back(l); };
  free_lines(reals, put);
  EXPECT_EQ(got, r.lines());
  got.clear();
  free_lines(ints, put);
  EXPECT_EQ(got, i.lines());
  got.clear();
  // The element type must be spelled out, as an empty list has no values to tell it. put is called
  // once here, with an empty line.
  free_lines(std::vector<double>{}, put);
  EXPECT_EQ(got, FreeRecord{}.lines());
  cfg.nCores = saved;
}

}  // namespace
}  // namespace tarvik::ff

// List-directed input: separators, the list end "/", null values, repeats,
// exponents, values spread over lines, line ends and text tokens, and the
// errors (a value of the wrong type, the input running out).
#include <gtest/gtest.h>

#include "run/listread.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Targets preset to -7 (integers), -7.5 (reals) and "old" (texts) so that a
// value left unchanged shows.
struct ReadCase {
  const char* name;
  std::vector<std::string> lines;
  const char* kinds;  // one letter per target: i integer, r real, t text
  ListStatus status;
  std::vector<std::string> values;  // the targets afterwards, as text
  std::size_t linesUsed;            // position of the source after the read
};

std::vector<std::string> run_read(const ReadCase& c, LineSource& src, ListStatus& st) {
  const std::string kinds = c.kinds;
  // Three full-length arrays with one slot per letter, of which only the slot of the matching type
  // is used. The targets hold pointers into them, so they must not be resized before the values
  // are read back.
  std::vector<int> ints(kinds.size(), -7);
  std::vector<double> reals(kinds.size(), -7.5);
  std::vector<std::string> texts(kinds.size(), "old");
  std::vector<ListTarget> targets;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'i') targets.emplace_back(&ints[i]);
    if (kinds[i] == 'r') targets.emplace_back(&reals[i]);
    if (kinds[i] == 't') targets.emplace_back(&texts[i]);
  }
  st = list_read(src, targets);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'i') out.push_back(std::to_string(ints[i]));
    if (kinds[i] == 'r') {
      char buf[40];
      // Seventeen significant digits tell any two doubles apart, which is why -2.5d-2 appears in
      // the table as -0.025000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", reals[i]);
      out.push_back(buf);
    }
    if (kinds[i] == 't') out.push_back(texts[i]);
  }
  return out;
}

TEST(ListRead, Table) {
  using S = ListStatus;
  // A read drops the rest of the last line it used, hence one line used for five numbers read into
  // two integers. A comma at a line end separates without making a null value, while two commas in
  // a row leave the target at its preset. Values left over from a repeat are dropped: 5*4 fills
  // two targets and no more. On a bad value or at the end of the input, the targets already filled
  // keep their new values. 3000000000 fails because it is beyond a 32-bit int.
  const std::vector<ReadCase> table = {
      {"blanks", {"1 2 3"}, "iii", S::Ok, {"1", "2", "3"}, 1},
      {"commas", {"1,2 , 3"}, "iii", S::Ok, {"1", "2", "3"}, 1},
      {"rest of line ignored", {"1 2 3 4 5", "9"}, "ii", S::Ok, {"1", "2"}, 1},
      {"slash ends the list", {"1 2/ 3", "4"}, "iii", S::Ok, {"1", "2", "-7"}, 1},
      {"slash at start", {"/"}, "rr", S::Ok, {"-7.5", "-7.5"}, 1},
      {"null between commas", {"1,,3"}, "iii", S::Ok, {"1", "-7", "3"}, 1},
      {"null with blanks", {"1, ,3"}, "iii", S::Ok, {"1", "-7", "3"}, 1},
      {"leading null", {",2,3"}, "iii", S::Ok, {"-7", "2", "3"}, 1},
      {"comma at line end", {"1,", "2"}, "ii", S::Ok, {"1", "2"}, 2},
      {"repeat", {"3*2.5 1"}, "rrrr", S::Ok, {"2.5", "2.5", "2.5", "1"}, 1},
      {"repeat beyond the list", {"5*4"}, "ii", S::Ok, {"4", "4"}, 1},
      {"repeated nulls", {"2* 9"}, "iii", S::Ok, {"-7", "-7", "9"}, 1},
      {"repeated nulls with comma", {"2*,9"}, "iii", S::Ok, {"-7", "-7", "9"}, 1},
      {"E and D exponents",
       {"1.5E3 -2.5d-2 4e+1 1D2"},
       "rrrr",
       S::Ok,
       {"1500", "-0.025000000000000001", "40", "100"},
       1},
      {"point forms", {".5 5. -.25 +3"}, "rrrr", S::Ok, {"0.5", "5", "-0.25", "3"}, 1},
      {"values across lines", {"1", "", "   ", "2", "3 8"}, "iii", S::Ok, {"1", "2", "3"}, 5},
      {"CR-LF line ends", {"1 2\r", "3\r"}, "iir", S::Ok, {"1", "2", "3"}, 2},
      {"tabs are blanks", {"1\t2\t\t3"}, "iii", S::Ok, {"1", "2", "3"}, 1},
      {"bare text", {"wing.dat 3"}, "ti", S::Ok, {"wing.dat", "3"}, 1},
      {"text ends at slash", {"name/other"}, "tt", S::Ok, {"name", "old"}, 1},
      {"quoted texts", {"'a b, c/d' \"it\"\"s\""}, "tt", S::Ok, {"a b, c/d", "it\"s"}, 1},
      {"repeated quoted text", {"2*'x y'"}, "tt", S::Ok, {"x y", "x y"}, 1},
      {"integer holding 1.5", {"1.5"}, "i", S::BadValue, {"-7"}, 1},
      {"integer with exponent", {"1e3"}, "i", S::BadValue, {"-7"}, 1},
      {"integer out of range", {"3000000000"}, "i", S::BadValue, {"-7"}, 1},
      {"bad real keeps what was read", {"1 x"}, "ri", S::BadValue, {"1", "-7"}, 1},
      {"real without digits", {"."}, "r", S::BadValue, {"-7.5"}, 1},
      {"quoted text for a number", {"'1'"}, "i", S::BadValue, {"-7"}, 1},
      {"nan is not a number", {"NaN"}, "r", S::BadValue, {"-7.5"}, 1},
      {"file ends early", {"1 2"}, "iii", S::EndOfFile, {"1", "2", "-7"}, 1},
      {"empty file", {}, "i", S::EndOfFile, {"-7"}, 0},
      {"read without items skips a line", {"1", "2"}, "", S::Ok, {}, 1},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // A new source for each row, as a read moves its position.
    LineSource src;
    src.set_lines(c.lines);
    ListStatus st;
    // run_read sets st, so this expectation must come before the one on the status.
    EXPECT_EQ(run_read(c, src, st), c.values);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(src.position(), c.linesUsed);
  }
}

TEST(ListRead, ConsecutiveReadsStartOnNewLines) {
  LineSource src;
  src.set_lines({"1 2 3", "4", "5 6"});
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(list_read(src, {&a}), ListStatus::Ok);
  // The 2 and 3 left on the first line are lost, so b comes from the second line; c needs the
  // third, and its 6 is dropped as well, which leaves the source at its end.
  ASSERT_EQ(list_read(src, {&b, &c}), ListStatus::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 5);
  EXPECT_TRUE(src.at_end());
}

TEST(ListRead, InternalRead) {
  double x = 0, y = 0;
  std::string s;
  EXPECT_EQ(list_read_string(" 2.0d0, 'abc' ", {&x, &s}), ListStatus::Ok);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(s, "abc");
  // The string has no second line to go on to, so the missing y counts as the end of the input.
  EXPECT_EQ(list_read_string("1", {&x, &y}), ListStatus::EndOfFile);
}

TEST(ListRead, LoadsFilesWithAnyLineEnd) {
  const auto dir = test::scratch_dir();
  // One file mixes CR-LF, a tab and a last line without a line end: the CR goes, the tab becomes a
  // blank and the last line still counts.
  test::write_file(dir / "a.dat", "1\r\n2\t3\r\nlast");
  LineSource src;
  ASSERT_TRUE(src.load((dir / "a.dat").string()));
  EXPECT_EQ(src.all(), (std::vector<std::string>{"1", "2 3", "last"}));
  EXPECT_FALSE(src.load((dir / "missing.dat").string()));
  // A folder is refused as a missing file is, although the path exists.
  EXPECT_FALSE(src.load(dir.string()));
}

// A byte-order mark (UTF-8 text saved on Windows) is skipped at the start of
// a file only; elsewhere the bytes stay text.
TEST(ListRead, SkipsAByteOrderMarkAtTheStartOfAFile) {
  const auto dir = test::scratch_dir();
  // The last hex escape ends at the x, which is no hex digit; a letter from a to f in its place
  // would be taken into the escape.
  test::write_file(dir / "a.dat", "\xEF\xBB\xBF++++\r\n\xEF\xBB\xBFx\n");
  LineSource src;
  ASSERT_TRUE(src.load((dir / "a.dat").string()));
  EXPECT_EQ(src.all(), (std::vector<std::string>{"++++", "\xEF\xBB\xBFx"}));
}

}  // namespace
}  // namespace tarvik

// Start-up banner: line lengths, the version line, the date and time lines,
// and the same lines on the screen and in the log.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/messages.hpp"
#include "run/writebanner.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class Banner : public test::StateTest {};

TEST_F(Banner, Layout) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 0 must print as 01. The single-digit
  // values also show the zero padding.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  const std::vector<std::string> lines = banner_lines(t);
  // An assertion that ends the test here, since the fixed indices below would otherwise read past
  // the end.
  ASSERT_GE(lines.size(), 29u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(lines[i].size(), 80u) << "logo line " << i + 1;
  EXPECT_EQ(lines[24], " ");
  EXPECT_NE(std::find(lines.begin() + 25, lines.end(), "Tarvik version 0.1"), lines.end());
  EXPECT_EQ(lines[lines.size() - 3], " ");
  EXPECT_EQ(lines[lines.size() - 2], "Date (DD/MM/YYYY): 07/01/2026");
  EXPECT_EQ(lines.back(), "Time : 09:05:03");
  t.tm_hour = 23;
  t.tm_mday = 31;
  t.tm_mon = 11;
  EXPECT_EQ(banner_lines(t).back(), "Time : 23:05:03");
  // The index reuses the line count of the first call, so the number of lines must not depend on
  // the time.
  EXPECT_EQ(banner_lines(t)[lines.size() - 2], "Date (DD/MM/YYYY): 31/12/2026");
}

TEST_F(Banner, ScreenAndLogIdentical) {
  const auto dir = test::scratch_dir();
  ASSERT_TRUE(open_log((dir / "case.log").string()));
  testing::internal::CaptureStdout();
  WRITEBANNER();
  WRITEBANNERLINE("abcdef", 0, 3);
  const std::string screen = testing::internal::GetCapturedStdout();
  // The log is closed before it is read, so that buffered lines have reached the file.
  close_log();
  EXPECT_EQ(test::read_file(dir / "case.log"), screen);
  // The extra line below the banner accounts for one of these, leaving 31 for WRITEBANNER.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 32);
  EXPECT_EQ(screen.substr(screen.size() - 4), "abc\n");
}

// The values come from the clock, so only widths are checked: eight characters of date padded with
// two blanks to ten, and six characters of time in all.
TEST_F(Banner, DateTimeHelper) {
  std::string date, hh, mm, ss;
  DATETIMESTR(date, hh, mm, ss);
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date.substr(8), "  ");
  EXPECT_EQ(hh.size() + mm.size() + ss.size(), 6u);
}

}  // namespace
}  // namespace tarvik

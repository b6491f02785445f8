// Messages on the screen and in the log, the status file layout, and the
// user-stop check that reads the status file back at the start of a step.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Runs the message, log, status-file and user-stop routines against real files in a scratch folder
// and compares screen, log and status.dat text exactly. The fixture points the shared
// paths.workDir at that folder, so what the routines write through this state can be read back
// from dir_. A stop arrives as a RunStop exception with an exit code; the tests catch it while
// standard output is captured, then look at the screen text and the file.
class Messages : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    dir_ = test::scratch_dir();
    // The trailing slash is part of the value, since file names are formed by plain concatenation,
    // as in paths.workDir + "replaced.dat".
    paths.workDir = dir_.string() + "/";
  }
  std::string status() const { return test::read_file(dir_ / "status.dat"); }
  std::filesystem::path dir_;
};

// The descriptor of this process open on `path`, or -1.
int open_descriptor(const std::filesystem::path& path) {
  // canonical() throws when the file does not exist, so the file has to be created first; it also
  // resolves links, as the targets under /proc/self/fd are resolved.
  const auto want = std::filesystem::canonical(path);
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // An entry can be gone by the time its link is read; with an error code it is skipped instead
    // of ending the search by an exception.
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target == want) return std::stoi(e.path().filename().string());
  }
  return -1;
}

// The log and the result files are opened close-on-exec, so a program the run
// starts (the boundary-layer solver) inherits none of them.
TEST_F(Messages, FilesAreOpenedCloseOnExec) {
  ASSERT_TRUE(open_log((dir_ / "case.log").string()));
  TextFile replaced(paths.workDir + "replaced.dat", TextFile::Mode::Replace);
  TextFile appended(paths.workDir + "appended.dat", TextFile::Mode::Append);
  for (const char* f : {"case.log", "replaced.dat", "appended.dat"}) {
    SCOPED_TRACE(f);
    const int fd = open_descriptor(dir_ / f);
    // This has to be fatal: for fd -1, fcntl returns -1, which has all bits set, and the
    // close-on-exec check below would then pass.
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  close_log();
}

TEST_F(Messages, StatusFileLayout) {
  const struct {
    int code;
    const char* text;
  } table[] = {{-1, "-1\n"}, {0, " 0\n"}, {10, "10\n"}};
  // The old content is longer than any row, so a write that replaced just the leading bytes would
  // leave a remainder and fail the comparison.
  test::write_file(dir_ / "status.dat", "previous content\nsecond line\n");
  for (const auto& row : table) {
    SCOPED_TRACE(row.code);
    WRITESTATUS(row.code);
    EXPECT_EQ(status(), row.text);  // each write replaces the file
  }
}

TEST_F(Messages, StatusFileThatCannotBeWrittenStopsWithFailure) {
  paths.workDir = (dir_ / "no_such_folder").string() + "/";
  testing::internal::CaptureStdout();
  try {
    WRITESTATUS(-1);
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 10);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Cannot write the status file"), std::string::npos);
}

TEST_F(Messages, ErrorStopWritesStatusTenAndFailureExit) {
  testing::internal::CaptureStdout();
  try {
    stop_run("Error ! something wrong");
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 10);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error ! something wrong\n");
  EXPECT_EQ(status(), "10\n");
}

TEST_F(Messages, CheckStatusStopsOnUserCodes) {
  // The digit counts as a code when it stands alone, whatever blanks or line end surround it.
  // "10", "12" and "21" hold a 1 or a 2 but are other numbers, so the run goes on.
  const struct {
    const char* file;
    int exitCode;  // -1: the run goes on
    const char* screen;
  } table[] = {
      {" 1\n", 0, "\nThe computation has been stopped by the user. Last results have been saved.\n\n"},
      {"1 \n", 0, "\nThe computation has been stopped by the user. Last results have been saved.\n\n"},
      {"1", 0, "\nThe computation has been stopped by the user. Last results have been saved.\n\n"},
      {"1\r\n", 0, "\nThe computation has been stopped by the user. Last results have been saved.\n\n"},
      {" 2\n", 0, "\nThe computation has been stopped by the user.\n\n"},
      {"2", 0, "\nThe computation has been stopped by the user.\n\n"},
      {"-1\n", -1, ""},
      {" 0\n", -1, ""},
      {"10\n", -1, ""},
      {"12\n", -1, ""},
      {"21\n", -1, ""},
      {"x1\n", -1, ""},
      {"\n", -1, ""},
      {"", -1, ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string("status.dat \"") + row.file + "\"");
    test::write_file(dir_ / "status.dat", row.file);
    // Set again for each row, because a save and stop lowers it to 8 and the next row would start
    // from that.
    cfg.nSteps = 100;
    int exitCode = -1;
    testing::internal::CaptureStdout();
    try {
      CHECKSTATUS(8, 1);
    } catch (const RunStop& s) {
      exitCode = s.exitCode;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.screen);
    EXPECT_EQ(exitCode, row.exitCode);
    // A save and stop makes this step the last; the user's code stays in the file.
    EXPECT_EQ(cfg.nSteps, std::string(row.screen).find("saved") != std::string::npos ? 8 : 100);
    EXPECT_EQ(status(), row.file);
  }
}

TEST_F(Messages, CheckStatusWithoutStatusFileGoesOn) { EXPECT_NO_THROW(CHECKSTATUS(3, 0)); }

TEST_F(Messages, ScreenAndLogShowTheSameLines) {
  testing::internal::CaptureStdout();
  WRITEMSG("before the log");  // the log is not open yet: screen only
  ASSERT_TRUE(open_log((dir_ / "case.log").string()));
  WRITEMSG("literal");
  WRITEMSGLINE("composed");
  // The 0 leaves the line open, so this call and the next give one line.
  WRITEMSG("open ", 0);
  WRITEMSG("line continued");
  WRITEMSG(" ");
  WRITEMSGLINE((ff::FreeRecord(ff::kMsgRecord) << "Time iteration" << 5).str());
  close_log();
  const std::string screen = testing::internal::GetCapturedStdout();
  const std::string padded = "composed" + std::string(92, ' ');
  // A leading blank, 14 letters and the number right-aligned in 12 columns make 27 characters; 73
  // blanks fill the record to 100, the width of the composed line too.
  const std::string record = " Time iteration           5" + std::string(73, ' ');
  const std::string logged = "literal\n" + padded + "\nopen line continued\n \n" + record + "\n";
  EXPECT_EQ(test::read_file(dir_ / "case.log"), logged);
  EXPECT_EQ(screen, "before the log\n" + logged);
}

}  // namespace
}  // namespace tarvik

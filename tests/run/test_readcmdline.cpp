// Command line, working folders, case-name pre-read and log file; and the
// program run as a new user runs it: no arguments, a missing flow file, an
// unknown argument, and a flow file that names the case.
#include <gtest/gtest.h>

#include <ctime>

#include "run/messages.hpp"
#include "run/readcmdline.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/writebanner.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Checks how the arguments settle the flow file, the working folder, the boundary-layer folder and
// the log file, first by calling READCMDLINE in this process, then by starting the executable. The
// fixture writes a flow.dat whose case is called "wing". Its run() captures the screen, turns a
// RunStop into a code and closes the log, after which a test looks at the shared paths, the log
// and status.dat. Rows of a table share one folder and one global state, so reset_state() comes
// before each run and leftover files matter.
std::string name_box(const std::string& name) {
  return "++++++++++++++++++++\n++ Name ++\n++++++++++++++++++++\n" + name + "\n";
}

const std::string kNotFound =
    " Input file flow.dat not found ! Put the flow.dat file and the executable in the same folder or use "
    "argument 'flow='\n";

// Longer text comes back uncut. The size test is also needed because 80 - s.size() is unsigned and
// would wrap to a huge count for 81 characters or more.
std::string pad80(const std::string& s) { return s.size() >= 80 ? s : s + std::string(80 - s.size(), ' '); }

class ReadCmdLine : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    dir_ = test::scratch_dir();
    d_ = dir_.string() + "/";
    test::write_file(dir_ / "flow.dat",
                     "Case file\n" + name_box("wing") + "+++++\n++ No. bodies ++\n+++++\n1\n");
  }
  // Runs READCMDLINE quietly; returns the exit status of a stop, or -1.
  int run(const std::vector<std::string>& args, std::string* screen = nullptr) {
    int code = -1;
    testing::internal::CaptureStdout();
    try {
      READCMDLINE(args);
    } catch (const RunStop& s) {
      code = s.exitCode;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (screen) *screen = out;
    // Closed after a stop as well as after a normal return, so no row leaves its log open for the
    // next, and callers read a finished file.
    close_log();
    return code;
  }
  fs::path dir_;
  std::string d_;
};

TEST_F(ReadCmdLine, FoldersFromTheArguments) {
  fs::create_directories(dir_ / "sub");
  test::write_file(dir_ / "sub" / "f2.dat", name_box("second"));
  // The same folder with each slash turned into a backslash; the row using it still expects paths
  // with slashes, so the conversion is part of the check.
  std::string back = d_;
  for (char& c : back)
    if (c == '/') c = '\\';
  // workDir is the folder part of the flow file with its slash, and the log is workDir plus the
  // case name read from that file: sub/f2.dat names "second", which gives sub/second.log. Without
  // a bl= argument blDir is "./".
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string flowFile, workDir, blDir, logFile;
  } table[] = {
      {"flow file with folders", {"flow=" + d_ + "flow.dat"}, d_ + "flow.dat", d_, "./", d_ + "wing.log"},
      {"backslashes", {"flow=" + back + "flow.dat"}, d_ + "flow.dat", d_, "./", d_ + "wing.log"},
      {"bl folder gets a slash",
       {"flow=" + d_ + "flow.dat", "bl=/opt/bl"},
       d_ + "flow.dat",
       d_,
       "/opt/bl/",
       d_ + "wing.log"},
      {"bl folder with slash",
       {"bl=bl/", "flow=" + d_ + "flow.dat"},
       d_ + "flow.dat",
       d_,
       "bl/",
       d_ + "wing.log"},
      {"bl folder with backslash",
       {"bl=bl\\", "flow=" + d_ + "flow.dat"},
       d_ + "flow.dat",
       d_,
       "bl/",
       d_ + "wing.log"},
      {"later argument wins",
       {"flow=" + d_ + "flow.dat", "flow=" + d_ + "sub/f2.dat", "bl=a", "bl=b"},
       d_ + "sub/f2.dat",
       d_ + "sub/",
       "b/",
       d_ + "sub/second.log"},
      {"empty argument ends the scan",
       {"flow=" + d_ + "flow.dat", "", "bogus", "flow="},
       d_ + "flow.dat",
       d_,
       "./",
       d_ + "wing.log"},
      {"trailing blanks", {"flow=" + d_ + "flow.dat  "}, d_ + "flow.dat", d_, "./", d_ + "wing.log"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    reset_state();
    std::string screen;
    ASSERT_EQ(run(row.args, &screen), -1) << screen;
    EXPECT_EQ(paths.flowFile, row.flowFile);
    EXPECT_EQ(paths.workDir, row.workDir);
    EXPECT_EQ(paths.blDir, row.blDir);
    EXPECT_EQ(paths.logFile, row.logFile);
    // The confirmed path is the final one, after slashes are converted and blanks dropped. With
    // two flow= arguments there is still a single confirmation, naming the second.
    const std::string confirm =
        pad80("Flow file location taken from command line argument: " + row.flowFile) + "\n" +
        pad80("Working directory is set to: " + row.workDir) + "\n";
    EXPECT_EQ(screen, confirm);
    EXPECT_EQ(test::read_file(row.logFile), confirm);
  }
}

TEST_F(ReadCmdLine, ArgumentErrorsStopWithStatusTen) {
  fs::create_directories(dir_ / "sub");
  // Each row but the last first gives a usable flow= argument, so the working folder is already d_
  // when the bad argument stops the run and status.dat lands there. The blank before an
  // "unrecognized" message is outside the 80 padded columns, and the 90-letter argument gets no
  // padding at all.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string screen;
    std::string statusDir;
  } table[] = {
      {"flow= alone",
       {"flow=" + d_ + "flow.dat", "flow="},
       " Argument error: path for the flow file is missing\n",
       d_},
      {"bl= alone",
       {"flow=" + d_ + "flow.dat", "bl="},
       " Argument error: path for the BL folder is missing\n",
       d_},
      {"other letter case",
       {"flow=" + d_ + "flow.dat", "Flow=x"},
       " " + pad80("Error : unrecognized argument 'Flow=x'") + "\n",
       d_},
      {"dash in front",
       {"flow=" + d_ + "flow.dat", "-flow=x"},
       " " + pad80("Error : unrecognized argument '-flow=x'") + "\n",
       d_},
      {"long argument kept whole",
       {"flow=" + d_ + "flow.dat", std::string(90, 'z')},
       " Error : unrecognized argument '" + std::string(90, 'z') + "'\n",
       d_},
      {"missing flow file", {"flow=" + d_ + "sub/none.dat"}, kNotFound, d_ + "sub/"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    reset_state();
    // Removed because the "10" left by the row before in the same folder would satisfy the check
    // below.
    fs::remove(fs::path(row.statusDir) / "status.dat");
    std::string screen;
    EXPECT_EQ(run(row.args, &screen), 10);
    EXPECT_EQ(screen, row.screen);
    EXPECT_EQ(test::read_file(fs::path(row.statusDir) / "status.dat"), "10\n");
    EXPECT_FALSE(log_is_open());
  }
}

TEST_F(ReadCmdLine, CaseNameFromTheFlowFile) {
  // The name is the first word of the value line, so "  spaced  rest" gives "spaced", while quotes
  // keep blanks. Slashes inside a name become underscores: '../up/x' gives ".._up_x" and the log
  // cannot leave the folder. In the "swallows" row the second "+++" stands where the key belongs,
  // so Name is never taken as a key and the default Computation_1 remains.
  const struct {
    const char* name;
    std::string flow;
    std::string log;
  } table[] = {
      {"no Name entry", "just a comment\n", "Computation_1.log"},
      {"last Name wins", name_box("first") + "comment\n" + name_box("second"), "second.log"},
      {"key without blanks", "+++\n++Name++\n+++\nbare\n", "bare.log"},
      {"bad separator is passed over", "+++\n++ Name ++\n ++++\nwrong\n", "Computation_1.log"},
      {"value after blank lines, CR-LF", "+++\r\n++ Name ++\r\n+++\r\n\r\n  spaced  rest\r\n", "spaced.log"},
      {"quoted name", name_box("'my case'"), "my case.log"},
      {"separators in the name stay in the folder", name_box("'../up/x'"), ".._up_x.log"},
      {"opening line swallows the key line", "+++\n+++\n++ Name ++\n+++\nlost\n", "Computation_1.log"},
      {"value line starting with a plus opens a box", "x\n+1\n++ Name ++\n+++\nplus\n", "plus.log"},
      {"other keys are passed over", "+++\n++ Names ++\n+++\nno\n" + name_box("yes"), "yes.log"},
      {"byte-order mark before the first box", "\xEF\xBB\xBF" + name_box("marked"), "marked.log"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    reset_state();
    test::write_file(dir_ / "case.dat", row.flow);
    ASSERT_EQ(run({"flow=" + d_ + "case.dat"}), -1);
    EXPECT_EQ(paths.logFile, d_ + row.log);
    EXPECT_TRUE(fs::exists(paths.logFile));
  }
}

// A flow path that names a folder is refused at once, status 10 and no log.
TEST_F(ReadCmdLine, FlowPathToAFolderIsRefused) {
  fs::create_directories(dir_ / "adir");
  std::string screen;
  EXPECT_EQ(run({"flow=" + d_ + "adir"}, &screen), 10);
  EXPECT_EQ(screen, "Error when opening flow.dat\n");
  EXPECT_EQ(test::read_file(dir_ / "status.dat"), "10\n");
  EXPECT_TRUE(paths.logFile.empty());
  EXPECT_FALSE(log_is_open());
}

TEST_F(ReadCmdLine, LogThatCannotBeCreatedStops) {
  fs::create_directories(dir_ / "wing.log");  // a folder where the log file should go
  std::string screen;
  EXPECT_EQ(run({"flow=" + d_ + "flow.dat"}, &screen), 10);
  EXPECT_NE(screen.find("Cannot create the log file " + d_ + "wing.log"), std::string::npos);
  EXPECT_EQ(test::read_file(dir_ / "status.dat"), "10\n");
}

TEST_F(ReadCmdLine, LongPathsAreNotCut) {
  // Two folders of 60 letters and a name of 70 give a log path of over 190 characters below the
  // scratch folder, well past the 80 columns of the messages.
  const fs::path deep = dir_ / std::string(60, 'a') / std::string(60, 'b');
  fs::create_directories(deep);
  test::write_file(deep / "flow.dat", name_box(std::string(70, 'n')));
  ASSERT_EQ(run({"flow=" + (deep / "flow.dat").string()}), -1);
  EXPECT_EQ(paths.workDir, deep.string() + "/");
  EXPECT_EQ(paths.logFile, deep.string() + "/" + std::string(70, 'n') + ".log");
  EXPECT_TRUE(fs::exists(paths.logFile));
}

// The executable, run from the case folder as a user would.
class Executable : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::scratch_dir(); }
  // With the empty default the path is simply status.dat in the start folder.
  std::string status(const fs::path& sub = {}) const { return test::read_file(dir_ / sub / "status.dat"); }
  fs::path dir_;
};

TEST_F(Executable, NoArgumentsWithoutFlowFile) {
  std::string out;
  EXPECT_EQ(test::run_tarvik(dir_, "", &out), 10);
  EXPECT_EQ(out, kNotFound);
  EXPECT_EQ(status(), "10\n");
  // The stop comes before a log is created, so not even the default log name may appear.
  EXPECT_FALSE(fs::exists(dir_ / "Computation_1.log"));
}

TEST_F(Executable, FlowArgumentToMissingFile) {
  fs::create_directories(dir_ / "case");
  std::string out;
  EXPECT_EQ(test::run_tarvik(dir_, "flow=case/flow.dat", &out), 10);
  EXPECT_EQ(out, kNotFound);
  EXPECT_EQ(status("case"), "10\n");
  EXPECT_FALSE(fs::exists(dir_ / "status.dat"));
}

TEST_F(Executable, FlowArgumentInMissingFolder) {
  std::string out;
  // Two failures meet here: the flow file is missing and its folder cannot take status.dat. Both
  // messages have to show, and the exit code stays 10.
  EXPECT_EQ(test::run_tarvik(dir_, "flow=nowhere/flow.dat", &out), 10);
  EXPECT_NE(out.find(kNotFound), std::string::npos);
  EXPECT_NE(out.find("Cannot write the status file nowhere/status.dat"), std::string::npos);
}

TEST_F(Executable, UnknownArgument) {
  std::string out;
  // The folder holds no flow.dat either, yet the whole output is the argument error: arguments are
  // judged before the file is looked for.
  EXPECT_EQ(test::run_tarvik(dir_, "--help", &out), 10);
  EXPECT_EQ(out, " " + pad80("Error : unrecognized argument '--help'") + "\n");
  EXPECT_EQ(status(), "10\n");
}

TEST_F(Executable, FlowFileNamingTheCase) {
  fs::create_directories(dir_ / "case");
  test::write_file(dir_ / "case" / "flow.dat", name_box("wing_test"));
  // Called before and after the run, because the date line may change if the run crosses midnight.
  const auto today = [] {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return banner_lines(now);
  };
  const std::vector<std::string> before = today();
  std::string out;
  test::run_tarvik(dir_, "flow=case/flow.dat", &out);
  const std::vector<std::string> after = today();

  const std::string log = test::read_file(dir_ / "case" / "wing_test.log");
  std::vector<std::string> expected = {
      pad80("Flow file location taken from command line argument: case/flow.dat"),
      pad80("Working directory is set to: case/")};
  // The last two banner lines hold date and time and cannot be predicted exactly, so they are left
  // out here and checked separately below.
  expected.insert(expected.end(), before.begin(), before.end() - 2);
  std::string head;
  for (const auto& l : expected) head += l + "\n";
  // Fatal because the offsets below start at head.size(); on a log shorter than that, substr would
  // throw.
  ASSERT_EQ(log.substr(0, head.size()), head);
  ASSERT_EQ(out.substr(0, head.size()), head);
  // Date and time of the start, the same on both channels.
  const auto dateLine = log.substr(head.size(), log.find('\n', head.size()) - head.size());
  EXPECT_TRUE(dateLine == before[before.size() - 2] || dateLine == after[after.size() - 2]) << dateLine;
  // The 1 steps over the newline that ends the date line.
  const auto timeStart = head.size() + dateLine.size() + 1;
  const auto timeLine = log.substr(timeStart, log.find('\n', timeStart) - timeStart);
  EXPECT_EQ(timeLine.size(), 15u);
  EXPECT_EQ(timeLine.compare(0, 7, "Time : "), 0);
  // The 2 counts the newlines of both lines. The same offset works for the screen because its head
  // has just been found equal to the log's.
  EXPECT_EQ(
      out.compare(head.size(), dateLine.size() + timeLine.size() + 2, dateLine + "\n" + timeLine + "\n"), 0);
  // The run is under way (or stopped by a later stage of the start-up).
  const std::string st = status("case");
  EXPECT_TRUE(st == "-1\n" || st == "10\n" || st == " 0\n") << st;
}

}  // namespace
}  // namespace tarvik

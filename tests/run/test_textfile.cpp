// Result files written under a temporary name or grown at their end: the
// file holds its old content whole until the new is complete, a write that
// does not finish (a stop unwinding through the writer, a full disk) leaves
// the old content and no temporary file, and only a regular file that its
// owner has not made read-only is ever opened, without waiting on a FIFO.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The message of the error stop that f() makes, or "" when it makes none.
std::string stop_message(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  std::string message;
  try {
    f();
  } catch (const RunStop& s) {
    message = s.message;
  }
  testing::internal::GetCapturedStdout();
  return message;
}

class TextFileTest : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    dir = test::scratch_dir();
    paths.workDir = dir.string() + "/";  // where a stop writes its status
  }
  fs::path dir;
};

TEST_F(TextFileTest, WholeAndAppendShowTheOldContentUntilClose) {
  const fs::path p = dir / "f.dat";
  const struct {
    const char* name;
    TextFile::Mode mode;
    const char* after;
    bool fresh;
  } rows[] = {{"whole", TextFile::Mode::Whole, "new\n", true},
              {"append", TextFile::Mode::Append, "old\nnew\n", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    put(p, "old\n");
    TextFile f(p.string(), r.mode);
    EXPECT_EQ(f.fresh(), r.fresh);
    f.line("new");
    EXPECT_EQ(test::read_file(p), "old\n");
    f.close();
    EXPECT_EQ(test::read_file(p), r.after);
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  }
}

TEST_F(TextFileTest, UnfinishedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  const fs::path p = dir / "f.dat";
  for (TextFile::Mode mode : {TextFile::Mode::Whole, TextFile::Mode::Append}) {
    put(p, "old\n");
    {
      TextFile f(p.string(), mode);
      f.line("half a block");
    }  // destroyed unclosed, as when a stop unwinds through the writer
    EXPECT_EQ(test::read_file(p), "old\n");
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  }
}

TEST_F(TextFileTest, AppendStartsAMissingOrEmptyFileFresh) {
  const fs::path p = dir / "g.dat";
  TextFile a(p.string(), TextFile::Mode::Append);
  EXPECT_TRUE(a.fresh());
  a.line("first");
  a.close();
  TextFile b(p.string(), TextFile::Mode::Append);
  EXPECT_FALSE(b.fresh());
  b.line("second");
  b.close();
  EXPECT_EQ(test::read_file(p), "first\nsecond\n");
}

// A FIFO, a device, a folder or a read-only file at the name (or, for a file
// written whole, at its temporary name) is refused in every mode with the
// reason, at once and left as it was (seen: a FIFO waited on for ever, a
// read-only result replaced by the rename).
TEST_F(TextFileTest, WhatIsNoWritableRegularFileIsRefusedAtOnce) {
  const fs::path p = dir / "r.dat";
  const struct {
    const char* name;
    std::function<void()> make;
    fs::path at;  // what stands there
    const char* reason;
  } rows[] = {
      {"FIFO", [&] { mkfifo(p.c_str(), 0644); }, p, "it is not a regular file"},
      {"link to a device", [&] { fs::create_symlink("/dev/null", p); }, p, "it is not a regular file"},
      {"folder", [&] { fs::create_directory(p); }, p, "it is not a regular file"},
      {"read-only",
       [&] {
         put(p, "mine\n");
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       p, "it is read-only"},
      {"FIFO at the temporary name", [&] { mkfifo((p.string() + ".tmp").c_str(), 0644); },
       p.string() + ".tmp", "it is not a regular file"},
  };
  for (const auto& r : rows) {
    for (TextFile::Mode mode : {TextFile::Mode::Replace, TextFile::Mode::Append, TextFile::Mode::Whole}) {
      const bool onTemp = r.at != p;
      if (onTemp && mode != TextFile::Mode::Whole) continue;
      SCOPED_TRACE(std::string(r.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      fs::remove_all(p);
      fs::remove_all(p.string() + ".tmp");
      r.make();
      const auto before = fs::symlink_status(r.at).type();
      const std::string m = stop_message([&] { TextFile f(p.string(), mode); });
      EXPECT_NE(m.find("Error ! Cannot open the file " + r.at.string() + " for writing: " + r.reason),
                std::string::npos)
          << m;
      EXPECT_EQ(fs::symlink_status(r.at).type(), before);
      if (std::string(r.name) == "read-only") {
        EXPECT_EQ(test::read_file(p), "mine\n");
      }
    }
  }
}

// A link planted at the temporary name is removed, not written through: the
// file it points to keeps its content and the result becomes a file of its
// own (seen: an outside file overwritten, then renamed into the result's
// place). A temporary file a killed run left is replaced the same way.
TEST_F(TextFileTest, TemporaryNameIsMadeAnewNeverFollowed) {
  const fs::path p = dir / "r.dat", outside = dir / "outside.txt";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "left file");
    put(outside, "outside\n");
    fs::remove(p.string() + ".tmp");
    if (link)
      fs::create_symlink(outside, p.string() + ".tmp");
    else
      put(p.string() + ".tmp", "what a killed run left, longer than the new content\n");
    TextFile f(p.string(), TextFile::Mode::Whole);
    f.line("new");
    f.close();
    EXPECT_EQ(test::read_file(outside), "outside\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
    EXPECT_EQ(test::read_file(p), "new\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.string() + ".tmp")));
  }
}

// A block that the disk cannot take whole (a file size limit here, which
// cuts the write as a full disk does) is taken back: the grown file ends
// with its last whole block, and a file written whole keeps its old content
// and leaves no temporary file.
TEST_F(TextFileTest, WriteThatTheDiskRefusesLeavesNothingBehind) {
  const fs::path p = dir / "d.dat";
  const std::string old = "old block\n";
  const std::string block(20000, 'x');
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  for (TextFile::Mode mode : {TextFile::Mode::Append, TextFile::Mode::Whole}) {
    SCOPED_TRACE(static_cast<int>(mode));
    put(p, old);
    struct rlimit limit = saved;
    limit.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string m = stop_message([&] {
      TextFile f(p.string(), mode);
      f.write(block);
      f.close();
    });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(m, "Error ! Cannot write to the file " + p.string() + ".");
    EXPECT_EQ(test::read_file(p), old);
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  }
  std::signal(SIGXFSZ, previous);
}

}  // namespace
}  // namespace tarvik

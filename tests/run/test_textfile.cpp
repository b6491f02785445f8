// Result files written under a temporary name: the file holds its old
// content whole until the new is complete, and a write that does not finish
// (a stop unwinding through the writer) leaves the old content and no
// temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run/textfile.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(TextFile, WholeAndGrowShowTheOldContentUntilClose) {
  const fs::path p = test::scratch_dir() / "f.dat";
  const struct {
    const char* name;
    TextFile::Mode mode;
    const char* after;
    bool fresh;
  } rows[] = {{"whole", TextFile::Mode::Whole, "new\n", true},
              {"grow", TextFile::Mode::Grow, "old\nnew\n", false}};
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

TEST(TextFile, UnfinishedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  const fs::path p = test::scratch_dir() / "f.dat";
  for (TextFile::Mode mode : {TextFile::Mode::Whole, TextFile::Mode::Grow}) {
    put(p, "old\n");
    {
      TextFile f(p.string(), mode);
      f.line("half a block");
    }  // destroyed unclosed, as when a stop unwinds through the writer
    EXPECT_EQ(test::read_file(p), "old\n");
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  }
}

TEST(TextFile, GrowStartsAMissingOrEmptyFileFresh) {
  const fs::path p = test::scratch_dir() / "g.dat";
  fs::remove(p);
  TextFile a(p.string(), TextFile::Mode::Grow);
  EXPECT_TRUE(a.fresh());
  a.line("first");
  a.close();
  TextFile b(p.string(), TextFile::Mode::Grow);
  EXPECT_FALSE(b.fresh());
  b.line("second");
  b.close();
  EXPECT_EQ(test::read_file(p), "first\nsecond\n");
}

}  // namespace
}  // namespace tarvik

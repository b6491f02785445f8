// Coupling driver against fake solvers (small scripts standing in for the
// solver program): the sequence of messages, both halves run from the solver
// folder with their decks on standard input, the stagnation retries with
// their shifts, and a program that cannot be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "blcoupling/blfixtures.hpp"
#include "blcoupling/blstate.hpp"
#include "blcoupling/couplebl.hpp"
#include "run/messages.hpp"
#include "run/timestep.hpp"

namespace tarvik {
namespace {

// Records "<part> <icdeb>" of every run in calls.log, copies its standard
// input to the half's listing, writes a result table of headers alone and a
// transpiration file of one block, 0.01 on both strips or, when line n of
// plan.txt (n = run number) is 1, the failure mark 1e10 on strip 1; writes
// nothing when the line is 2.
const char* const kFakeSolver = R"(#!/bin/sh
deck=$(cat)
part=$(printf '%s\n' "$deck" | sed -n 1p | sed 's/Ec file part//')
icdeb=$(printf '%s\n' "$deck" | sed -n 5p | awk '{print $1}')
vt=$(printf '%s\n' "$deck" | sed -n 59p | awk '{print $1}')
tec=$(printf '%s\n' "$deck" | sed -n 56p | awk '{print $1}')
echo "$part $icdeb" >> calls.log
n=$(wc -l < calls.log)
f=$(sed -n "${n}p" plan.txt)
echo "run $n"
[ "$f" = 2 ] && exit 0
v=0.01
[ "$f" = 1 ] && v=1e10
printf 'header\nblock\n1 %s 0\n2 0.01 0\n' "$v" > "$vt"
printf 'h\nh\nh\n' > "$tec"
)";

class CoupleBlTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vyrn = test::make_solver_folder();
    // Two straight strips of 10 panels; the chordwise speed is least at panel 5.
    test::make_strip_body(2, test::stations(10),
                          [](double x, int) { return Vec3(0.2 + std::fabs(x - 4.5), 0, 0); });
    cfg.blRelax = 1.0;
    std::string deck;
    for (int l = 1; l <= 72; ++l) deck += "line\n";
    test::write_file(vyrn / "generic_ec_file.ec", deck);
    test::write_file(vyrn / "generic_aux_file.aux", "a\nb\nc\nd\ne\nf\ng\n");
    test::write_file(vyrn / "intelVyrn.exe", kFakeSolver);
    chmod((vyrn / "intelVyrn.exe").c_str(), 0755);
  }
  void plan(const std::string& runs) {
    std::string t;
    for (char c : runs) t += std::string(1, c) + "\n";
    test::write_file(vyrn / "plan.txt", t);
  }
  // Runs COUPLEBL with the screen captured and a log open.
  std::string couple() {
    open_log((vyrn.parent_path() / "case.log").string());
    testing::internal::CaptureStdout();
    COUPLEBL();
    const std::string out = testing::internal::GetCapturedStdout();
    close_log();
    return out;
  }
  std::vector<std::string> calls() { return test::file_lines(vyrn / "calls.log"); }
  std::filesystem::path vyrn;
};

TEST_F(CoupleBlTest, FailureFreePassRunsBothHalvesOnce) {
  plan("00");
  const std::string out = couple();
  const std::string expected =
      " \n++++ Coupling with boundary layer ++++\nWrite velocities for BL code\nGenerate input files\n"
      "Run BL code for first half body\nRun BL code for second half body\nRead BL sources\n\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(test::read_file(vyrn.parent_path() / "case.log"), expected);
  EXPECT_EQ(calls(), (std::vector<std::string>{"1 6", "2 5"}));  // nC + 1 - k and k with k = 5
  EXPECT_EQ(test::read_file(vyrn / "outVyrn_0001_part1.txt"), "run 1\n");
  EXPECT_EQ(test::read_file(vyrn / "outVyrn_0001_part2.txt"), "run 2\n");
  EXPECT_EQ(sys.bodies(1).iStag, 5);
  EXPECT_DOUBLE_EQ(sys.bodies(1).panels(10).sigmaBL, 0.01);
  EXPECT_FALSE(blState.blArcLen.allocated());
}

TEST_F(CoupleBlTest, BothHalvesFailingEveryPassEndAfterNineRetries) {
  plan(std::string(20, '1'));
  const std::string out = couple();
  ASSERT_EQ(calls().size(), 20u);
  EXPECT_EQ(blState.blStagShiftP1, 9);
  EXPECT_EQ(blState.blStagShiftP2, 9);
  const std::string log = test::read_file(vyrn.parent_path() / "case.log");
  for (int j = 1; j <= 9; ++j) {
    const std::string msg =
        "The boundary layer solver failed, iteration of stagnation point " + std::to_string(j);
    EXPECT_NE(log.find(msg + std::string(100 - msg.size(), ' ') + "\n"), std::string::npos) << j;
  }
  EXPECT_EQ(log.find("iteration of stagnation point 10"), std::string::npos);
  // The two flags go to the screen alone.
  EXPECT_NE(out.find("           1           1\n"), std::string::npos);
  EXPECT_EQ(log.find("           1           1"), std::string::npos);
}

TEST_F(CoupleBlTest, OnlyTheFailedHalfMovesItsFirstPoint) {
  // Pass 1: part1 fails; pass 2 (retry 1): part2 fails; pass 3: both sound.
  plan("100100");
  couple();
  EXPECT_EQ(calls(), (std::vector<std::string>{"1 6", "2 5", "1 7", "2 5", "1 7", "2 6"}));
  EXPECT_EQ(blState.blStagShiftP1, 1);
  EXPECT_EQ(blState.blStagShiftP2, 1);
  EXPECT_EQ(blState.blFailP1 + blState.blFailP2, 0);
}

TEST_F(CoupleBlTest, NoRetriesWhenTheyAreOff) {
  state.blStagRetry = false;
  plan("1111");
  couple();
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(blState.blFailP1, 1);
}

// Result files of an earlier run lie in the solver folder. Whether the
// program cannot start or starts and writes nothing, the pass gives one
// warning naming what is missing, no retry, and no value of the old files.
TEST_F(CoupleBlTest, PassWithoutResultsKeepsThePreviousValuesAndReadsNoOldFile) {
  struct Case {
    const char* name;
    bool program;
    const char* warning;
  };
  const Case cases[] = {
      {"program writes nothing", true, "Warning ! The boundary layer solver did not write its result file "},
      {"no program", false, "Warning ! The boundary layer solver "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = "header\nblock\n1 0.7 0\n2 0.7 0\n";
    for (const char* f : {"vtran_0001_p1.dat", "vtran_0001_p2.dat"}) test::write_file(vyrn / f, old);
    for (const char* f : {"tec_body_0001_p1.dat", "tec_body_0001_p2.dat"}) test::write_file(vyrn / f, "h\nh\nh\n");
    if (!c.program) std::filesystem::remove(vyrn / "intelVyrn.exe");
    plan("2222");
    for (int p = 1; p <= 20; ++p) sys.bodies(1).panels(p).sigmaBL = 0.25;
    const std::string out = couple();
    const std::string expected =
        std::string(c.warning) + (c.program ? (vyrn / "vtran_0001_p1.dat").string()
                                            : (vyrn / "intelVyrn.exe").string() + " could not be started");
    EXPECT_NE(out.find(expected + " for body 1; its previous boundary layer values are kept.\n"),
              std::string::npos)
        << out;
    std::size_t warnings = 0;
    for (auto p = out.find("Warning !"); p != std::string::npos; p = out.find("Warning !", p + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(blState.blFailP1 + blState.blFailP2, 0);
    EXPECT_FALSE(std::filesystem::exists(vyrn / "vtran_0001_p1.dat"));
    for (int p = 1; p <= 20; ++p) EXPECT_EQ(sys.bodies(1).panels(p).sigmaBL, 0.25) << p;
  }
}

// Retries that move the first half's start to the last point of its side
// (k = 5: shift 3 starts it at aligned point 1) leave no transpiration
// velocity on that side: its panels keep the values of the pass before
// (strip 1 filled from strip 2), with one warning.
TEST_F(CoupleBlTest, HalfMovedToTheEndOfItsSideKeepsThatSide) {
  plan("10101000");
  const std::string out = couple();
  EXPECT_EQ(calls(), (std::vector<std::string>{"1 6", "2 5", "1 7", "2 5", "1 8", "2 5", "1 9", "2 5"}));
  EXPECT_NE(out.find("Warning ! The boundary layer solver could not start the layer of the first half of body 1 "
                     "before the end of its side; the previous values of that side are kept."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("second half of body 1"), std::string::npos);
  for (int j = 0; j <= 1; ++j) {
    EXPECT_DOUBLE_EQ(sys.bodies(1).panels(10 * j + 1).sigmaBL, 0.01);  // the block of shift 2 at point 1
    EXPECT_DOUBLE_EQ(sys.bodies(1).panels(10 * j + 10).sigmaBL, 0.01);
  }
}

// A folder name that a command interpreter would act on is only a name.
TEST_F(CoupleBlTest, FolderNameIsNeverInterpreted) {
  const auto odd = vyrn.parent_path() / "a b;touch hacked;'$(touch x)";
  std::filesystem::create_directories(odd / "Vyrn");
  for (const char* f : {"generic_ec_file.ec", "generic_aux_file.aux", "intelVyrn.exe"})
    std::filesystem::copy_file(vyrn / f, odd / "Vyrn" / f);
  paths.blDir = odd.string() + "/";
  vyrn = odd / "Vyrn";
  plan("00");
  couple();
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(odd.parent_path() / "hacked"));
  EXPECT_FALSE(std::filesystem::exists("hacked"));
}

TEST(BlCouplingDue, StepsAfterTheStartThatAreMultiplesOfTheFrequency) {
  struct Case {
    bool isBL;
    int freq, start, it;
    bool due;
  };
  const Case cases[] = {{true, 5, 10, 10, false}, {true, 5, 10, 15, true},   {true, 5, 10, 20, true},
                        {true, 5, 10, 12, false}, {false, 5, 10, 15, false}, {true, 5, 9, 10, true},
                        {true, 1, 1, 1, false},   {true, 1, 1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "freq " << c.freq << " start " << c.start << " step " << c.it);
    reset_state();
    cfg.isBL = c.isBL;
    cfg.blFreq = c.freq;
    cfg.blStart = c.start;
    EXPECT_EQ(bl_coupling_due(c.it), c.due);
  }
  reset_state();
}

}  // namespace
}  // namespace tarvik

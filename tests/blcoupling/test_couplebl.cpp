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
#include "run/stop.hpp"
#include "run/timestep.hpp"

namespace tarvik {
namespace {

// Records "<part> <icdeb>" of every run in calls.log, writes "run <n>" to
// the half's listing, a result table of zero rows and a transpiration file
// of one block for each point the deck asks for (at least one), 0.01 on every
// strip or, when line n of plan.txt (n = run number) is 1, the failure mark
// 1e10 on strip 1 of the first block; writes nothing when the line is 2, and
// exits with status 3 when it is 3.
const char* const kFakeSolver = R"sh(#!/bin/sh
eval "$(awk 'NR == 1 { sub(/Ec file part/, ""); print "part=" $0 }
  NR == 5 { print "icdeb=" $1 } NR == 6 { print "ixmax=" $1 } NR == 8 { print "izmax=" $1 }
  NR == 56 { print "tec=" $1 } NR == 59 { print "vt=" $1 }')"
echo "$part $icdeb" >> calls.log
n=$(wc -l < calls.log)
f=$(sed -n "${n}p" plan.txt)
echo "run $n"
[ "$f" = 2 ] && exit 0
[ "$f" = 3 ] && exit 3
awk -v f="$f" -v nb=$((ixmax - icdeb)) -v ns="$izmax" -v rows=$((ixmax * izmax)) -v vt="$vt" -v tec="$tec" '
BEGIN {
  if (nb < 1) nb = 1
  print "header" > vt
  for (b = 0; b < nb; b++) {
    print "block" > vt
    for (j = 1; j <= ns; j++) print j, (b == 0 && j == 1 && f == 1 ? "1e10" : "0.01"), 0 > vt
  }
  printf "h\nh\nh\n" > tec
  for (r = 0; r < rows; r++) print "0 0 0 0 0 0 0 0 0 0 0 0 0" > tec
}'
)sh";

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

// Result files of an earlier run lie in the solver folder. A program that
// cannot start, exits with an error or writes nothing stops the run, naming
// the program or the missing file, before any value of the old files enters
// the panels; a stop ends the pass, so the second half does not run.
TEST_F(CoupleBlTest, SolverThatFailsOrWritesNothingStopsTheRun) {
  struct Case {
    const char* name;
    const char* plan;  // "" for no program
    std::string message;
    std::size_t runs;
  };
  const std::string exe = (vyrn / "intelVyrn.exe").string();
  const Case cases[] = {
      {"program writes nothing", "22",
       "Error ! The boundary layer result file " + (vyrn / "vtran_0001_p1.dat").string() + " cannot be read.",
       2},
      {"program exits with status 3", "3",
       "Error ! The boundary layer solver " + exe +
           " ended with exit status 3 on the first half of body 1; see its listing " +
           (vyrn / "outVyrn_0001_part1.txt").string() + ".",
       1},
      {"no program", "",
       "Error ! The boundary layer solver " + exe + " could not be started on the first half of body 1.", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(vyrn / "calls.log");
    const std::string old = "header\nblock\n1 0.7 0\n2 0.7 0\n";
    for (const char* f : {"vtran_0001_p1.dat", "vtran_0001_p2.dat"}) test::write_file(vyrn / f, old);
    for (const char* f : {"tec_body_0001_p1.dat", "tec_body_0001_p2.dat"})
      test::write_file(vyrn / f, "h\nh\nh\n");
    if (*c.plan == 0) std::filesystem::remove(vyrn / "intelVyrn.exe");
    plan(c.plan);
    for (int p = 1; p <= 20; ++p) sys.bodies(1).panels(p).sigmaBL = 0.25;
    std::string out;
    try {
      couple();
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& e) {
      out = testing::internal::GetCapturedStdout();
      close_log();
      EXPECT_EQ(e.exitCode, 10);
      EXPECT_EQ(e.message, c.message);
    }
    EXPECT_EQ(std::filesystem::exists(vyrn / "calls.log") ? calls().size() : 0u, c.runs);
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
  EXPECT_NE(
      out.find("Warning ! The boundary layer solver could not start the layer of the first half of body 1 "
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

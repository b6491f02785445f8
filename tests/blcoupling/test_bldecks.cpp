// Input decks and auxiliary files of the two half-body solver runs, from
// templates written by the test: replaced lines, first computed points with
// the stagnation shifts, copied and trimmed lines, appended requests.
#include <gtest/gtest.h>

#include "blcoupling/bldecks.hpp"
#include "blcoupling/blfixtures.hpp"
#include "blcoupling/blstate.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

// A test describes one body with body(), writes both templates, calls WRITEBLINPUT and compares
// the files left in the solver folder with literal lines. The templates have to be there before
// the call, since the files of both halves are made from them.
class BlDecksTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // This also sets paths.blDir to the parent of the folder kept in vyrn, which is how the writer
    // finds the templates.
    vyrn = test::make_solver_folder();
  }
  // Body i of nC panels per strip, nS strips and split index k.
  void body(int i, int nC, int nS, int k) {
    cfg.nBodies = i;
    // Only body i is filled in, and its panels are not allocated: the decks are made from the two
    // counts, the split index and the shifts.
    sys.bodies.allocate(i);
    Body& b = sys.bodies(i);
    b.nChord = nC;
    b.nSpan = nS;
    b.iStag = k;
  }
  // Deck template of n lines "template line <n>" followed by three blanks.
  void deck_template(int n) {
    std::string t;
    for (int l = 1; l <= n; ++l) t += "template line " + std::to_string(l) + "   \n";
    test::write_file(vyrn / "generic_ec_file.ec", t);
  }
  void aux_template(int n) {
    std::string t;
    for (int l = 1; l <= n; ++l) t += l == 3 ? "abc   \n" : "aux line " + std::to_string(l) + "\r\n";
    test::write_file(vyrn / "generic_aux_file.aux", t);
  }
  std::vector<std::string> lines(const std::string& name) { return test::file_lines(vyrn / name); }
  std::filesystem::path vyrn;
};

const char* const kText2 = "     icdeb  : indice premiere maille de calcul(maillage donnees)";

TEST_F(BlDecksTest, DeckLinesOfBothHalves) {
  body(1, 40, 20, 20);
  deck_template(80);
  aux_template(9);
  WRITEBLINPUT(1);
  const auto p1 = lines("part1_body_0001.ec"), p2 = lines("part2_body_0001.ec");
  ASSERT_EQ(p1.size(), 86u);
  ASSERT_EQ(p2.size(), 86u);
  struct Row {
    int n;
    std::string part1, part2;
  };
  const Row rows[] = {
      {1, "Ec file part1", "Ec file part2"},
      {2, "template line 2", "template line 2"},
      {4, "  40     ixdmax : indice du dernier point de donnees a calculer", ""},
      {5, "  21" + std::string(kText2), "  20" + std::string(kText2)},
      {6, "  39     ixmax  : nombre de points du maillage de donnees en x", ""},
      {8, "  20     izmax  : nombre de points du maillage de donnees en z", ""},
      {41, "1 ivtran : calcul vitesse de transpiration         (oui=1 non=0)", ""},
      {44, "velVyrn_0001.dat            :fich1  maillage et donnees  \"geom.dat\"  (e) [20car]", ""},
      {45, "velVyrn_0001_p1.aux            :fich2  fichier auxiliaire   \"geom.aux\"  (e) [20car]",
       "velVyrn_0001_p2.aux            :fich2  fichier auxiliaire   \"geom.aux\"  (e) [20car]"},
      {56, "tec_body_0001_p1.dat        :fich10 format TECPLOT                           (s)",
       "tec_body_0001_p2.dat        :fich10 format TECPLOT                           (s)"},
      {59, "vtran_0001_p1.dat        :fich13 ecriture V* pour retour fluide parfait   (s)",
       "vtran_0001_p2.dat        :fich13 ecriture V* pour retour fluide parfait   (s)"},
      {72, "template line 72", "template line 72"},
      {73, "              3", "              3"},
      {85, "             28", "             28"},
      {86, "---------------------------------", "---------------------------------"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(p1[r.n - 1], r.part1);
    // An empty part2 in the table means that both decks hold the same line.
    EXPECT_EQ(p2[r.n - 1], r.part2.empty() ? r.part1 : r.part2);
  }
  const int requests[13] = {3, 4, 5, 6, 7, 8, 15, 21, 22, 25, 26, 27, 28};
  for (int q = 0; q < 13; ++q)
    EXPECT_EQ(test::numbers_of(p1[72 + q]), std::vector<double>{double(requests[q])});
  // A number field of 4 characters and its text of 58; below, a file name of 16 and its text of
  // 64.
  EXPECT_EQ(p1[5].size(), 4u + 58u);
  EXPECT_EQ(p1[43].size(), 16u + 64u);
}

TEST_F(BlDecksTest, ShiftOfTheFirstHalfChangesOnlyItsFirstPoint) {
  body(1, 40, 20, 20);
  deck_template(75);
  aux_template(9);
  WRITEBLINPUT(1);
  const auto names = {"part1_body_0001.ec", "part2_body_0001.ec", "velVyrn_0001_p1.aux",
                      "velVyrn_0001_p2.aux"};
  // The second call overwrites the same four files, so their lines are kept in memory first.
  std::vector<std::vector<std::string>> before;
  for (const char* n : names) before.push_back(lines(n));
  blState.blStagShiftP1 = 1;
  WRITEBLINPUT(1);
  int f = 0;
  for (const char* n : names) {
    auto after = lines(n);
    ASSERT_EQ(after.size(), before[f].size()) << n;
    for (std::size_t l = 0; l < after.size(); ++l) {
      if (f == 0 && l == 4)
        EXPECT_EQ(after[l], "  22" + std::string(kText2));
      else
        EXPECT_EQ(after[l], before[f][l]) << n << " line " << l + 1;
    }
    ++f;
  }
  blState.blStagShiftP2 = 3;
  WRITEBLINPUT(1);
  // The first shift is still 1 here, and 20 + 3 = 23 shows that the second half follows its own
  // shift alone.
  EXPECT_EQ(lines("part2_body_0001.ec")[4], "  23" + std::string(kText2));
}

TEST_F(BlDecksTest, ShortTemplatesAndTrimmedLines) {
  body(12, 10, 3, 5);
  deck_template(50);
  aux_template(5);
  WRITEBLINPUT(12);
  const auto p1 = lines("part1_body_0012.ec");
  ASSERT_EQ(p1.size(), 64u);  // 50 template lines, 13 requests, the dashes
  EXPECT_EQ(p1[2], "template line 3");
  EXPECT_EQ(p1[43], "velVyrn_0012.dat            :fich1  maillage et donnees  \"geom.dat\"  (e) [20car]");
  EXPECT_EQ(p1[49], "template line 50");
  EXPECT_EQ(p1[50], "              3");
  // Both halves read the same velocity file, so its name has no half suffix, unlike the auxiliary
  // files.
  EXPECT_EQ(lines("part2_body_0012.ec")[43], p1[43]);

  const auto a1 = lines("velVyrn_0012_p1.aux");
  const std::vector<std::string> expected = {"Aux file part1", "aux line 2", "abc", "aux line 4",
                                             "aux line 5"};
  EXPECT_EQ(a1, expected);
}

TEST_F(BlDecksTest, AuxiliaryLineSevenSetsTheReadingDirection) {
  body(1, 10, 3, 5);
  // Exactly 72 lines, the limit at which nothing is dropped and nothing is short.
  deck_template(72);
  aux_template(9);
  WRITEBLINPUT(1);
  const auto a1 = lines("velVyrn_0001_p1.aux"), a2 = lines("velVyrn_0001_p2.aux");
  ASSERT_EQ(a1.size(), 9u);
  ASSERT_EQ(a2.size(), 9u);
  EXPECT_EQ(a1[0], "Aux file part1");
  EXPECT_EQ(a2[0], "Aux file part2");
  EXPECT_EQ(a1[6], "110          invers     : inversion sens lecture en Z (1=oui  0=non)");
  // The two halves differ in the middle digit of this line only.
  EXPECT_EQ(a2[6], "100          invers     : inversion sens lecture en Z (1=oui  0=non)");
  EXPECT_EQ(a1[6].size(), 68u);
  EXPECT_EQ(a1[8], "aux line 9");
  EXPECT_EQ(lines("part1_body_0001.ec").size(), 86u);
}

TEST_F(BlDecksTest, LargeValuesShowAsAsterisksAndMissingTemplateStops) {
  body(1, 12000, 3, 6000);
  deck_template(10);
  aux_template(1);
  WRITEBLINPUT(1);
  // 12000 does not fit the field of four characters, which is filled with asterisks so that the
  // text after it keeps its column.
  EXPECT_EQ(lines("part1_body_0001.ec")[3],
            "****     ixdmax : indice du dernier point de donnees a calculer");
  std::filesystem::remove(vyrn / "generic_aux_file.aux");
  testing::internal::CaptureStdout();
  // EXPECT_THROW lets the test go on after a failure, so the capture of standard output is still
  // closed below.
  EXPECT_THROW(WRITEBLINPUT(1), RunStop);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("generic_aux_file.aux"), std::string::npos);
}

}  // namespace
}  // namespace tarvik

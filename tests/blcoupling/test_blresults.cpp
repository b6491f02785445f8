// Boundary-layer results read back onto the panels: block-to-point mapping of
// both halves with and without stagnation shifts, failure and empty marks and
// their filling from neighbours, under-relaxation, interpolation in arc
// length, and missing, cut or damaged files.
#include <gtest/gtest.h>

#include <functional>

#include "blcoupling/blfixtures.hpp"
#include "blcoupling/blresults.hpp"
#include "blcoupling/blstate.hpp"
#include "run/stop.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Transpiration velocity and shear stress written by the fake solver at
// aligned point m of strip j; rows of a table that the reader must not keep
// carry 999.
double vt_code(int j, int m) { return 0.001 * (10 * j + m); }
// The three components differ in form, so a swapped column, strip or point shows: strip 2, point 3
// gives (203, -3, 2).
Vec3 tau_code(int j, int m) { return Vec3(100.0 * j + m, -m, j); }

// The expected numbers live in vt and the two code functions. A test calls setup, may then edit vt
// or the arc lengths, calls write_files to turn them into the four result files, and only then
// READBLRESULTS. Edits of vt made after write_files would not reach the reader.
class BlResultsTest : public test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    vyrn = test::make_solver_folder();
    // With a factor of 1 the new transpiration velocity replaces the old one entirely, so tests
    // can compare with the file's values directly.
    cfg.blRelax = 1.0;
  }
  // Body 1 with nS strips of nC panels, split index k, shifts s1 and s2,
  // A = L = p - 0.5; the four result files as a sound solver run writes them.
  void setup(int nS, int nC, int k, int s1 = 0, int s2 = 0) {
    cfg.nBodies = 1;
    sys.bodies.allocate(1);
    Body& b = sys.bodies(1);
    b.nSpan = nS;
    b.nChord = nC;
    b.nPanels = nS * nC;
    b.iStag = k;
    b.panels.allocate(b.nPanels);
    blState.blStagShiftP1 = s1;
    blState.blStagShiftP2 = s2;
    blState.blArcLen.allocate(nS, nC);
    blState.blArcAligned.allocate(nS, nC);
    // Equal arc lengths put each panel on its aligned point, so interpolation returns the values
    // of the files unchanged.
    for (int j = 1; j <= nS; ++j)
      for (int p = 1; p <= nC; ++p) blState.blArcLen(j, p) = blState.blArcAligned(j, p) = p - 0.5;
    // Tests call setup once per case, and blocks of the case before must not remain.
    vt[0].clear();
    vt[1].clear();
    // Blocks run away from the split in both halves. For k = 5, nC = 10 and no shifts, the first
    // half holds points 3, 2, 1 and the second 7, 8, 9, 10. A shift removes the blocks nearest the
    // split.
    for (int m = k - s1 - 2; m >= 1; --m) vt[0].push_back(strip_values(nS, m));
    for (int m = k + s2 + 2; m <= nC; ++m) vt[1].push_back(strip_values(nS, m));
  }
  std::vector<double> strip_values(int nS, int m) {
    std::vector<double> v;
    for (int j = 1; j <= nS; ++j) v.push_back(vt_code(j, m));
    return v;
  }
  void write_files() {
    const Body& b = sys.bodies(1);
    const int nS = b.nSpan, nC = b.nChord, k = b.iStag;
    for (int h = 0; h < 2; ++h) {
      std::string t = "header\n";
      for (std::size_t blk = 0; blk < vt[h].size(); ++blk) {
        t += " block " + std::to_string(blk) + "\n";
        // The strip number ends in a comma and the 0.5 is an extra column, so the reader must cope
        // with both separators and take the second number.
        for (int j = 1; j <= nS; ++j) t += std::to_string(j) + ", " + num(vt[h][blk][j - 1]) + " 0.5\n";
      }
      test::write_file(vyrn / (h == 0 ? "vtran_0001_p1.dat" : "vtran_0001_p2.dat"), t);
      std::string tab = "TITLE\nVARIABLES\nZONE\n";
      for (int blk = 0; blk <= nC - 2; ++blk) {
        // Unlike the transpiration files, each table covers the whole strip with nC - 1 blocks:
        // from nC - 1 down to 1 for the first half, and upwards for the second.
        const int fp = h == 0 ? nC - 1 - blk : blk + 1;
        // Aligned point k has no row. With k = 5, table point 4 is aligned point 4, but table
        // point 5 is aligned point 6.
        const int m = fp < k ? fp : fp + 1;
        // For k = 5 without shifts the first half keeps points 1 to 4 and the second 7 to 10. The
        // first half thus has a stress at k - 1, one point nearer the split than its transpiration
        // velocities.
        const bool kept = h == 0 ? m <= k - 1 - blState.blStagShiftP1 : m >= k + 2 + blState.blStagShiftP2;
        for (int j = 1; j <= nS; ++j) {
          const Vec3 tau = kept ? tau_code(j, m) : Vec3(999, 999, 999);
          // Nine numbers come before the stress, which makes it columns 10 to 12; the 7 after it
          // is to be ignored.
          for (int q = 1; q <= 9; ++q) tab += " " + std::to_string(fp);
          // The row continues on a second line.
          tab += "\n " + num(tau[0]) + " " + num(tau[1]) + " " + num(tau[2]) + " 7\n";
        }
      }
      test::write_file(vyrn / (h == 0 ? "tec_body_0001_p1.dat" : "tec_body_0001_p2.dat"), tab);
    }
  }
  static std::string num(double v) {
    char buf[40];
    // Thirteen significant digits keep the rounding of the text below the tolerances of the
    // comparisons, 1e-12 for the velocities and 1e-9 for stresses of some hundreds.
    std::snprintf(buf, sizeof buf, "%.12E", v);
    return buf;
  }
  // Panels are stored strip after strip: with ten panels to a strip, panel(2, 3) is number 13.
  Panel& panel(int j, int p) { return sys.bodies(1).panels((j - 1) * sys.bodies(1).nChord + p); }

  std::filesystem::path vyrn;
  std::vector<std::vector<double>> vt[2];  // [half][block][strip]
};

TEST_F(BlResultsTest, SoundRunMapsEveryBlockToItsPoint) {
  struct Case {
    const char* name;
    int k, s1, s2;
  };
  const Case cases[] = {{"split in the middle", 5, 0, 0},
                        {"k = 3: first interpolated range empty", 3, 0, 0},
                        {"k = nC - 2: second interpolated range empty", 8, 0, 0},
                        {"shifted halves", 5, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup(3, 10, c.k, c.s1, c.s2);
    write_files();
    READBLRESULTS(1);
    EXPECT_EQ(blState.blFailP1, 0);
    EXPECT_EQ(blState.blFailP2, 0);
    for (int j = 1; j <= 3; ++j)
      for (int p = 1; p <= 10; ++p) {
        SCOPED_TRACE(testing::Message() << "strip " << j << " panel " << p);
        const Panel& pan = panel(j, p);
        // Panels 4 to 6 for k = 5 without shifts, and 3 to 8 with shifts 1 and 2.
        const bool zero = p >= c.k - 1 - c.s1 && p <= c.k + 1 + c.s2;
        EXPECT_TRUE(Approx(pan.sigmaBL, zero ? 0.0 : vt_code(j, p), 1e-12));
        // The stress starts at k - 1 - s1, a panel where the transpiration velocity is 0, so the
        // two ranges differ on the first half and need separate conditions.
        const bool stress = p <= c.k - 1 - c.s1 || p >= c.k + 2 + c.s2;
        const Vec3 t = stress ? tau_code(j, p) : Vec3();
        EXPECT_TRUE(Approx(pan.tauViscX, t[0], 1e-9));
        EXPECT_TRUE(Approx(pan.tauViscY, t[1], 1e-9));
        EXPECT_TRUE(Approx(pan.tauViscZ, t[2], 1e-9));
        // VBL and D2 to D4 must repeat the results exactly, hence no tolerance.
        EXPECT_EQ(pan.VBL, pan.sigmaBL);
        EXPECT_EQ(pan.D2, pan.tauViscX);
        EXPECT_EQ(pan.D3, pan.tauViscY);
        EXPECT_EQ(pan.D4, pan.tauViscZ);
      }
  }
}

TEST_F(BlResultsTest, FailureAndEmptyMarksAreFilledFromNeighbours) {
  const int k = 5, nC = 10;
  struct Expect {
    int j, p;
    double sigma;
  };
  struct Case {
    const char* name;
    int nS;
    // The array vt arrives as a pointer to its first half, so an edit of vt[1][0][1] changes the
    // second half, block 0 (point 7), strip 2.
    std::function<void(std::vector<std::vector<double>>*)> edit;
    int fail1, fail2;
    std::vector<Expect> expect;
  };
  // A mark of 1e10 in block 0 fails the strip on that half only. What fills it depends on its
  // place: the first strip takes the second's values, the last copies the one before it, and a
  // middle or single strip gets 0. The same mark in a later block affects just that point, which
  // takes the value of the point before it: strip 2 gets its point 7 value at point 8.
  const Case cases[] = {
      {"1e10 on the middle strip of the second half",
       3,
       [](auto* vt) { vt[1][0][1] = 1e10; },
       0,
       1,
       {{2, 7, 0.0}, {2, 10, 0.0}, {1, 8, vt_code(1, 8)}, {2, 3, vt_code(2, 3)}}},
      {"9.99e9 is a value, not a failure",
       3,
       [](auto* vt) { vt[1][0][1] = 9.99e9; },
       0,
       0,
       {{2, 10, vt_code(2, 10)}}},
      {"failed middle strip of the first half: 0 on that side",
       3,
       [](auto* vt) { vt[0][0][1] = 1e10; },
       1,
       0,
       {{2, 1, 0.0}, {2, 3, 0.0}, {2, 8, vt_code(2, 8)}}},
      {"failed first strip takes the second strip's values",
       3,
       [](auto* vt) { vt[0][0][0] = 1e10; },
       1,
       0,
       {{1, 1, vt_code(2, 1)}, {1, 2, vt_code(2, 2)}, {1, 3, vt_code(2, 3)}}},
      {"failed last strip copies the strip before it",
       3,
       [](auto* vt) { vt[1][0][2] = 1e10; },
       0,
       1,
       {{3, 7, vt_code(2, 7)}, {3, 10, vt_code(2, 10)}, {3, 3, vt_code(3, 3)}}},
      {"5e10 later on a healthy strip takes the point before it",
       3,
       [](auto* vt) { vt[1][1][1] = 5e10; },
       0,
       0,
       {{2, 8, vt_code(2, 7)}, {2, 9, vt_code(2, 9)}}},
      {"a negative value counts as 0",
       3,
       [](auto* vt) { vt[0][0][2] = -0.3; },
       0,
       0,
       {{3, 3, 0.0}, {3, 2, vt_code(3, 2)}}},
      {"single strip failed: the strip-1 rule without a second strip",
       1,
       [](auto* vt) { vt[1][0][0] = 1e10; },
       0,
       1,
       {{1, 7, 0.0}, {1, 10, 0.0}, {1, 1, vt_code(1, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup(c.nS, nC, k);
    // The edit has to fall between setup, which rebuilds vt, and write_files, which puts it on
    // disk.
    c.edit(vt);
    write_files();
    READBLRESULTS(1);
    EXPECT_EQ(blState.blFailP1, c.fail1);
    EXPECT_EQ(blState.blFailP2, c.fail2);
    for (const Expect& e : c.expect)
      EXPECT_TRUE(Approx(panel(e.j, e.p).sigmaBL, e.sigma, 1e-12)) << "strip " << e.j << " panel " << e.p;
  }
}

TEST_F(BlResultsTest, TranspirationIsUnderRelaxedOncePerCall) {
  setup(2, 10, 5);
  write_files();
  cfg.blRelax = 0.2;
  // A start value of 1 on all 20 panels makes the share of the old value visible.
  for (int p = 1; p <= 20; ++p) sys.bodies(1).panels(p).sigmaBL = 1.0;
  READBLRESULTS(1);
  READBLRESULTS(1);
  for (int j = 1; j <= 2; ++j)
    for (int p : {1, 2, 3, 7, 8, 9, 10}) {
      // The first call gives 0.8 + 0.2 v and the second 0.8 (0.8 + 0.2 v) + 0.2 v = 0.64 + 0.36 v.
      EXPECT_TRUE(Approx(panel(j, p).sigmaBL, 0.64 + 0.36 * vt_code(j, p), 1e-12)) << j << " " << p;
      EXPECT_TRUE(Approx(panel(j, p).tauViscX, tau_code(j, p)[0], 1e-9));  // replaced, not relaxed
    }
  // The panels around the split are set to 0 outright; relaxation would have left 0.64 of their
  // start value.
  for (int p = 4; p <= 6; ++p) EXPECT_EQ(panel(1, p).sigmaBL, 0.0);
}

// Values linear in the aligned arc length come back linear in the panel arc
// length: the panels lie between aligned points (A = L + 0.3 inside).
TEST_F(BlResultsTest, InterpolationIsLinearInArcLength) {
  setup(1, 10, 5);
  // The end points 1 and 10 stay in place, so the aligned points still span the strip from 0.5 to
  // 9.5.
  for (int p = 2; p <= 9; ++p) blState.blArcAligned(1, p) += 0.3;
  for (auto& half : vt)
    for (std::size_t blk = 0; blk < half.size(); ++blk) {
      // The address tells the halves apart; block 0 is point 3 in the first and point 7 in the
      // second.
      const int m = &half == &vt[0] ? 3 - static_cast<int>(blk) : 7 + static_cast<int>(blk);
      half[blk][0] = 0.01 * blState.blArcAligned(1, m);
    }
  write_files();
  READBLRESULTS(1);
  // Panel 7 is left out: its arc length 6.5 lies before aligned point 7 at 6.8, the first one of
  // the second half with a value.
  for (int p : {2, 3, 8, 9}) EXPECT_TRUE(Approx(panel(1, p).sigmaBL, 0.01 * (p - 0.5), 1e-12)) << p;
  // Panel 3 at 2.5 lies between aligned points 2 and 3 at 1.8 and 2.8, a fraction of 0.7 along.
  EXPECT_TRUE(Approx(panel(1, 3).tauViscY, -(2 + 0.7), 1e-9));  // -m between aligned points 2 and 3
}

// Files that a solver on a full disk or a failing solver leaves: missing,
// cut at a block or inside a row, with a value that is not a number or not
// readable. Each stops the run naming the file, before any panel changes;
// blank lines at the end of a sound file are harmless.
TEST_F(BlResultsTest, MissingCutAndDamagedFilesStopTheRun) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(std::string&)> edit;  // on the file's text; nullptr removes it
    const char* what;                        // "" when the file reads
  };
  auto replace = [](const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, which puts the damage in block 1. The strings are
    // captured by value because the inner function outlives this call.
    return [=](std::string& t) { t.replace(t.find(from), from.size(), to); };
  };
  // The cuts leave text that still parses. Taking 9 characters off the first transpiration file
  // turns 3.100000000000E-02 into 3.1, and taking 20 off the table leaves the 3 of the last
  // stress. The messages count blocks from 1, while the titles in the file start at 0, so erasing
  // from " block 1" leaves one block.
  const Case cases[] = {
      {"no transpiration file", "vtran_0001_p1.dat", nullptr, "cannot be read"},
      {"no result table", "tec_body_0001_p2.dat", nullptr, "cannot be read"},
      {"empty transpiration file", "vtran_0001_p2.dat", [](std::string& t) { t.clear(); }, "is empty"},
      {"transpiration file cut after a block", "vtran_0001_p2.dat",
       [](std::string& t) { t.erase(t.find(" block 1")); }, "ends after 1 of its 4 blocks; it has been cut"},
      {"transpiration file cut inside a row", "vtran_0001_p1.dat",
       [](std::string& t) { t.erase(t.size() - 9); }, "ends in block 3, strip 3; it has been cut"},
      {"transpiration velocity NaN", "vtran_0001_p2.dat", replace("2, ", "2, 1e999 "),
       "holds a value that is not a finite number in block 1, strip 2"},
      {"unreadable transpiration row", "vtran_0001_p1.dat", replace("1, ", "1, x"),
       "has an unreadable row in block 1, strip 1"},
      {"result table cut inside a row", "tec_body_0001_p1.dat",
       [](std::string& t) { t.erase(t.size() - 20); }, "ends in block 9, strip 3; it has been cut"},
      {"result table with three header lines only", "tec_body_0001_p2.dat",
       [](std::string& t) { t.erase(t.find("\n ") + 1); }, "ends in block 1, strip 1; it has been cut"},
      {"infinite stress on a kept point", "tec_body_0001_p1.dat",
       [](std::string& t) { t.replace(t.rfind("1.000000000000E+00 7\n"), 18, "-1e999"); },
       "holds a value that is not a finite number in block 9, strip 1"},
      {"blank lines after the last block", "vtran_0001_p2.dat", [](std::string& t) { t += "\n  \n"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup(3, 10, 5);
    write_files();
    const auto path = vyrn / c.file;
    if (c.edit) {
      std::string text = test::read_file(path);
      c.edit(text);
      test::write_file(path, text);
    } else {
      std::filesystem::remove(path);
    }
    // A marker on all 30 panels, checked after the stop: the files must be read and verified in
    // full before a panel is written, or a bad file would leave the body half updated.
    for (int p = 1; p <= 30; ++p) sys.bodies(1).panels(p).sigmaBL = 0.25;
    if (*c.what == 0) {
      READBLRESULTS(1);
      EXPECT_TRUE(Approx(panel(2, 10).sigmaBL, vt_code(2, 10), 1e-12));
      continue;
    }
    try {
      READBLRESULTS(1);
      // ADD_FAILURE does not leave the test, so the panels are still checked and the next cases
      // run.
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& e) {
      EXPECT_EQ(e.message, "Error ! The boundary layer result file " + path.string() + " " + c.what + ".");
    }
    for (int p = 1; p <= 30; ++p) EXPECT_EQ(sys.bodies(1).panels(p).sigmaBL, 0.25) << p;
  }
}

}  // namespace
}  // namespace tarvik

// GMRES entry: the default controls, every control error and warning with
// its exact text, the workspace-size rule, and the header lines that depend
// on the controls.
#include <gtest/gtest.h>

#include "run/fortfmt.hpp"
#include "solve/gmres_serve.hpp"
#include "solve/gmresrc.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

// Checks how the GMRES entry reacts to its controls: return codes, text on three output units, and
// workspace sizes. Each test fills a test::RcSolve, changes a few entries of ctlInt or ctlReal,
// runs it on a small diagonal matrix and compares info, m and the text. The fixture ties the three
// unit numbers to files in a scratch directory before each test. Reading a file through output()
// closes the units, so the loops assign a unit again before the next row runs.
constexpr int kErrUnit = 31, kWarnUnit = 32, kHistUnit = 33;

class GmresEntry : public test::StateTest {
 protected:
  void SetUp() override {
    test::StateTest::SetUp();
    dir_ = test::scratch_dir();
    gmres_assign_unit(kErrUnit, (dir_ / "err.txt").string());
    gmres_assign_unit(kWarnUnit, (dir_ / "warn.txt").string());
    gmres_assign_unit(kHistUnit, (dir_ / "hist.txt").string());
  }
  void TearDown() override {
    gmres_close_units();
    test::StateTest::TearDown();
  }
  // Closes the units first, so that what was written is on disk before the file is read. A file
  // that doesn't exist gives an empty string, the same as an empty file.
  std::string output(const char* name) {
    gmres_close_units();
    const auto p = dir_ / name;
    return std::filesystem::exists(p) ? test::read_file(p) : std::string();
  }
  // Sets just the diagonal: n = 3 gives 3, 4, 5, with no zero among them.
  static DArray identity_plus(int n) {
    DArray A(n, n);
    for (int i = 1; i <= n; ++i) A(i, i) = 2.0 + i;
    return A;
  }
  std::filesystem::path dir_;
};

TEST_F(GmresEntry, DefaultsRefuseTheirOwnPreconditioningCode) {
  IArray ci;
  DArray cr;
  GMRESDEFAULTS(ci, cr);
  const int expectInt[] = {6, 6, 0, 4, 0, 0, -1, 1};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(ci(k), expectInt[k - 1]) << k;
  EXPECT_EQ(cr(1), 1.0e-5);
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(cr(k), 0.0);

  test::RcSolve g(3, 3);
  // Puts the defaults over the controls RcSolve starts with. Their fourth entry, the
  // preconditioning code, is 4, and that alone leads to code -5; the error unit is changed only to
  // bring the text into err.txt.
  GMRESDEFAULTS(g.ctlInt, g.ctlReal);
  g.ctlInt(1) = kErrUnit;
  g.run(identity_plus(3));
  EXPECT_EQ(g.info(1), -5);
  EXPECT_EQ(g.calls, 1);
  EXPECT_EQ(output("err.txt"), "\n  ERROR GMRES : \n      Undefined preconditioner \n\n");
}

TEST_F(GmresEntry, ControlErrorsReturnAtOnceWithTheirText) {
  struct Row {
    const char* name;
    int n, nloc, m, precond;
    std::int64_t lwork;
    int code;
    const char* text;
  };
  // By the size rule with controls 0 and 1, n = 4 needs 1 * 10 + 21 + 1 = 32 even for m = 1, so a
  // length of 20 holds no m. In the last row nloc is below n. For a length of 4 the rule gives 58
  // at m = 3 and 44 at m = 2, yet 50 still ends in -3 instead of a smaller m, and the text lacks
  // the line about no m.
  const Row rows[] = {
      {"n < 1", 0, 0, 3, 0, 10000, -1, "\n  ERROR GMRES : \n      N < 1 \n\n"},
      {"nloc < 1", 4, 0, 3, 0, 10000, -1, "\n  ERROR GMRES : \n      N < 1 \n\n"},
      {"m < 1", 4, 4, 0, 0, 10000, -2, "\n  ERROR GMRES :\n      M < 1 \n\n"},
      {"preconditioning", 4, 4, 3, -1, 10000, -5, "\n  ERROR GMRES : \n      Undefined preconditioner \n\n"},
      {"no m fits", 4, 4, 3, 0, 20, -3,
       "\n  ERROR GMRES : \n      Not enough space for the problem\n      the space does not permit any "
       "m\n\n"},
      {"distributed vector", 8, 4, 3, 0, 50, -3,
       "\n  ERROR GMRES : \n      Not enough space for the problem\n\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Built with valid sizes, so the arrays exist; the row's bad values then replace only the
    // arguments.
    test::RcSolve g(4, 3, 10000);
    g.n = r.n;
    g.nloc = r.nloc;
    g.m = r.m;
    g.lwork = r.lwork;
    g.ctlInt(1) = kErrUnit;
    g.ctlInt(4) = r.precond;
    g.ctlInt(6) = 1;
    // A marker in the starting guess, which ctlInt(6) = 1 says the caller supplies. A refused call
    // must leave it as it was.
    g.x(1) = 7.0;
    g.run(identity_plus(4));
    EXPECT_EQ(g.info(1), r.code);
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.x(1), 7.0);
    // Compares the whole file, so a later row passes only if its unit starts on an empty file.
    EXPECT_EQ(output("err.txt"), r.text);
    // The next call starts a new solve: its checks run again.
    gmres_assign_unit(kErrUnit, (dir_ / "err.txt").string());
  }
}

TEST_F(GmresEntry, WarningsCorrectTheControlsInPlace) {
  const int n = 4;
  struct Row {
    const char* name;
    int entry, value, corrected;
    const char* text;
  };
  const Row rows[] = {
      {"orthogonalisation", 5, 9, 0,
       "\n  WARNING  GMRES : \n        Undefined orthogonalisation \n        Default MGS \n\n"},
      {"initial guess", 6, 3, 0,
       "\n  WARNING GMRES : \n        Undefined intial guess \n        Default x0 = 0 \n\n"},
      {"iteration limit", 7, -1, n,
       "\n  WARNING GMRES :\n        Negative max number of iterations\n        Default N \n\n"},
      {"residual strategy", 8, 5, 1,
       "\n  WARNING GMRES :\n        Undefined strategy for the residual\n        at restart\n        "
       "Default 1 \n\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::RcSolve g(n, n, 10000);
    g.ctlInt(2) = kWarnUnit;
    // Set before the row's own entry, so that the iteration limit row can replace 20 with -1 while
    // the other rows keep a valid limit.
    g.ctlInt(7) = 20;
    g.ctlInt(r.entry) = r.value;
    for (int i = 1; i <= n; ++i) g.b(i) = 1.0;
    g.run(identity_plus(n));
    EXPECT_EQ(g.info(1), 0);
    EXPECT_EQ(g.ctlInt(r.entry), r.corrected);
    const std::string w = output("warn.txt");
    EXPECT_NE(w.find(r.text), std::string::npos) << w;
    // The sizes warning of every solve, with m and the size as the caller set them.
    const std::int64_t size = gmres_work_size(n, n, 0, r.entry == 8 ? r.value : 1);
    // The size takes the residual code as the caller gave it (5 in the last row), but 0 for the
    // orthogonalisation even where the caller gave 9. With codes 0 and 1 it is 4 * 13 + 21 + 1 =
    // 74.
    ff::FreeRecord first, second;
    first << "       For M = " << n << " optimal value ";
    second << "       for LWORK =  " << size;
    EXPECT_NE(w.find("\n  WARNING GMRES : \n" + first.str() + "\n" + second.str() + "\n\n"),
              std::string::npos)
        << w;
    gmres_assign_unit(kWarnUnit, (dir_ / "warn.txt").string());
  }
  // With warnings off nothing is written, whatever is corrected.
  std::filesystem::remove(dir_ / "warn.txt");
  // Here m is 9 for n = 4, so it must also be cut to 4, and ctlInt(2) is left as RcSolve sets it.
  test::RcSolve g(n, n + 5, 10000);
  g.ctlInt(5) = 9;
  g.ctlInt(6) = 3;
  g.ctlInt(7) = 0;
  g.ctlInt(8) = 5;
  g.b(1) = 1.0;
  g.run(identity_plus(n));
  EXPECT_EQ(g.info(1), 0);
  EXPECT_EQ(g.m, n);
  EXPECT_EQ(output("warn.txt"), "");
}

TEST_F(GmresEntry, WorkspaceSizeRule) {
  const int n = 10;
  // The rule: m (m + n + 5) + 5 n + 1, plus n for the recurrence residual,
  // plus m for classical Gram-Schmidt (else 1).
  EXPECT_EQ(gmres_work_size(4, n, 0, 1), 4 * 19 + 51 + 1);
  // Code 0 as the last argument is the recurrence residual: 76 + 51 + 10 + 1 = 138, against 128
  // with code 1.
  EXPECT_EQ(gmres_work_size(4, n, 1, 0), 4 * 19 + 51 + n + 1);
  EXPECT_EQ(gmres_work_size(4, n, 3, 1), 4 * 19 + 51 + 4);
  struct Row {
    const char* name;
    int m;
    std::int64_t lwork;
    int mAfter;
    const char* warning;
  };
  // For m = 6 and n = 10 this is 6 * 21 + 51 + 1 = 178. At 177 the search steps down once, to m =
  // 5, which needs 152.
  const std::int64_t exact = gmres_work_size(6, n, 0, 1);
  // Largest m whose size fits one less than the size for 6.
  int fit = 6;
  while (gmres_work_size(fit, n, 0, 1) > exact - 1) --fit;
  const Row rows[] = {
      {"exact length", 6, exact, 6, nullptr},
      {"one less", 6, exact - 1, fit, "        Workspace too small for M\n"},
      {"m above n", n + 5, 10000, n, "        Parameter M bigger than N\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::RcSolve g(n, r.m, r.lwork);
    g.ctlInt(2) = kWarnUnit;
    g.ctlInt(3) = kHistUnit;
    g.ctlInt(7) = 100;
    for (int i = 1; i <= n; ++i) g.b(i) = 1.0 / i;
    g.run(identity_plus(n));
    EXPECT_EQ(g.info(1), 0);
    EXPECT_EQ(g.m, r.mAfter);
    // info(3) reports the size for the m asked for, capped at n, not for the m used: the short
    // workspace still gives 178 though the run goes on with 5, and m = 15 gives the 302 of m = 10.
    EXPECT_EQ(g.info(3), gmres_work_size(std::min(r.m, n), n, 0, 1));
    const std::string w = output("warn.txt");
    if (r.warning) {
      ff::FreeRecord newM;
      newM << "       New value for M " << r.mAfter;
      EXPECT_NE(w.find(std::string(r.warning) + newM.str() + "\n"), std::string::npos) << w;
    } else {
      EXPECT_EQ(w.find("New value"), std::string::npos) << w;
    }
    const std::string h = output("hist.txt");
    // The history shows the m in use after any correction, in a field of seven characters.
    EXPECT_NE(h.find("\nRestart: " + ff::I(r.mAfter, 7) + "\n"), std::string::npos);
    gmres_assign_unit(kWarnUnit, (dir_ / "warn.txt").string());
    gmres_assign_unit(kHistUnit, (dir_ / "hist.txt").string());
  }
}

TEST_F(GmresEntry, HeaderFollowsTheControls) {
  test::RcSolve g(3, 3);
  // A negative error unit isn't refused: the header below names unit 6 in its place.
  g.ctlInt(1) = -2;
  g.ctlInt(2) = kWarnUnit;
  g.ctlInt(3) = kHistUnit;
  g.ctlInt(4) = 3;
  g.ctlInt(5) = 3;
  g.ctlInt(6) = 1;
  g.ctlInt(7) = 12;
  g.ctlInt(8) = 0;
  g.ctlReal(1) = 1e-6;
  g.ctlReal(2) = 0.5;
  // ctlReal(3) is left alone, and the header prints it as the 0.00E+00 added to ||x||.
  g.ctlReal(4) = 2.0;
  g.ctlReal(5) = 1.0;
  g.b(2) = 1.0;
  g.run(identity_plus(3));
  EXPECT_EQ(g.info(1), 0);
  const std::string h = output("hist.txt");
  const std::string expected =
      "                    CONVERGENCE HISTORY FOR GMRES\n"
      "\n"
      "Errors are displayed in unit:  6\n"
      "Warnings are displayed in unit: 32\n"
      "Matrix size:       3\n"
      "Local matrix size:       3\n"
      "Restart:       3\n"
      "Left and right preconditioning\n"
      "Iterative classical Gram-Schmidt\n"
      "User supplied initial guess\n"
      "Recurrence residual at restart\n"
      "Maximum number of iterations:    12\n"
      "Tolerance for convergence: 0.10E-05\n"
      "Backward error on the unpreconditioned system Ax = b:\n"
      "    the residual is normalised by         0.50E+00 * ||x|| + 0.00E+00\n"
      "Backward error on the preconditioned system (P1)A(P2)y = (P1)b:\n"
      "    the preconditioned residual is normalised by 0.20E+01 * ||(P2)y|| + 0.10E+01\n"
      "Optimal size for the local workspace:     55\n"
      "\n"
      "Convergence history: b.e. on the preconditioned system\n"
      " Iteration   Arnoldi b.e.    True b.e.\n";
  // Only the header is compared; the iteration lines that follow it may vary.
  EXPECT_EQ(h.substr(0, expected.size()), expected);
  // The figure in the header by the rule: 3 * 11 + 16 = 49, plus 3 for the recurrence residual and
  // 3 for classical Gram-Schmidt.
  EXPECT_EQ(gmres_work_size(3, 3, 3, 0), 55);
}

}  // namespace
}  // namespace tarvik

// The flow file reader: the grammar of the boxed entries, every key with an
// accepted value, a refused value and its default, the per-body keys, and the
// checks after the file in their order.
#include <cmath>
#include <functional>
#include <limits>

#include "flowcase.hpp"

namespace tarvik {
namespace {

using test::box;
using test::FlowRun;
using test::minimal_flow;

// Hands whole flow files, written as text, to the reader and checks the values it leaves in the
// shared cfg, sys and paths, or the message it stops with. Many tests append boxes to
// minimal_flow(), a case complete enough to read; a later box for the same setting overrides the
// earlier one. The FlowRun that comes back holds the stop flag, the message and the screen text.
// State outlives a read, so reset_state() separates reads whose results must not mix. The last
// tests tell checks made while a box is read from those made after the file has ended.
const std::string sepLine = "++++++++++++++++++++++++++++++++\n";

class ReadFlow : public test::StateTest {
 protected:
  // The folder is chosen here for each call, so a test that wants a file beside the flow file must
  // ask paths.workDir after the read.
  FlowRun read(const std::string& text) { return test::read_flow_text(test::scratch_dir(), text); }
  // The file stops the reading with message.
  void expect_stop(const std::string& text, const std::string& message) {
    // The reset is done here, so callers can loop over rows without one. It also means that state
    // set up before the call does not reach the reader.
    reset_state();
    const FlowRun run = read(text);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.message, message);
  }
};

// Each row is a whole file; the reader must give rho (or stop with message).
TEST_F(ReadFlow, GrammarOfBoxes) {
  // The minimal case gives the density 1025. A result of 998 therefore proves that the appended
  // box was read, and 1025 that it was passed over without harm.
  const std::string base = minimal_flow();
  // A box is an opening line that starts with '+', a key line with the key between double plus
  // signs, a separator with '+' in column 1, and the value on the next line that is not blank. In
  // "swallowed entry" the stray "+++" opens a box and takes the real opening line as its key line,
  // so the key line that follows is out of place and 1025 stays.
  struct Row {
    const char* name;
    std::string text;  // appended to the minimal case
    double rho;        // expected density when the file reads
    // nullptr when the file reads. When it is set, rho is not looked at, which is why the stopping
    // rows carry 0.
    const char* message;
  } rows[] = {
      {"key without blanks", "+++\n++Fluid density++\n+++\n998\n", 998, nullptr},
      {"several blanks around the key", "+++\n++     Fluid density      ++\n+++\n998\n", 998, nullptr},
      {"text after the closing plus signs", "+++\n++ Fluid density ++ in kg/m3\n+++\n998\n", 998, nullptr},
      {"key line indented", "+++\n    ++ Fluid density ++\n+++\n998\n", 998, nullptr},
      {"tabs and carriage returns", "+++\r\n++\tFluid density\t++\r\n+++\r\n998\r\n", 998, nullptr},
      {"comment and blank lines between boxes",
       "\nsome comment\n\n" + box("Fluid density", "998") + "\nend\n", 998, nullptr},
      {"value after blank lines", "+++\n++ Fluid density ++\n+++\n\n\n998\n", 998, nullptr},
      {"D exponent", box("Fluid density", "0.998D3"), 998, nullptr},
      {"integer for a real", box("Fluid density", "998"), 998, nullptr},
      {"repeated key, last wins", box("Fluid density", "1") + box("Fluid density", "998"), 998, nullptr},
      {"slash keeps the value", box("Fluid density", "/"), 1025, nullptr},
      {"line beginning with + opens a box", "+3\n++ Fluid density ++\n+++\n998\n", 998, nullptr},
      {"key line of three plus signs is no key", "+++\n+++ Fluid density ++\n+++\n998\n", 1025, nullptr},
      {"swallowed entry", "+++\n" + box("Fluid density", "998"), 1025, nullptr},
      {"misspelt key passed over", box("Fluid densty", "998"), 1025, nullptr},
      {"unknown key whose values follow", box("Unknown", "1 2") + box("Fluid density", "998"), 998, nullptr},
      {"separator not in column 1", "+++\n++ Fluid density ++\n +++\n998\n", 0,
       "Error ! Wrong input for the density. Check flow.dat file."},
      {"separator missing at the end of the file", "+++\n++ Fluid density ++\n", 0,
       "Error ! Wrong input for the density. Check flow.dat file."},
      {"text for a number", box("Fluid density", "water"), 0,
       "Error for input \"Fluid density\" in file flow.dat !"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    const FlowRun run = read(base + r.text);
    // A known key with a bad separator stops the reader with the message of that key, whereas the
    // case-name pre-read on the command line passes such a box over. Text where a number belongs
    // gives the general "Error for input" message with the key in it.
    if (r.message) {
      EXPECT_TRUE(run.stopped);
      EXPECT_EQ(run.message, r.message);
      // A stop leaves its status in the working folder too, so both the exception and the file
      // tell of the failure.
      EXPECT_EQ(test::read_file(paths.workDir + "status.dat"), "10\n");
    } else {
      ASSERT_FALSE(run.stopped) << run.message;
      // Compared exactly: "0.998D3" has to convert to 998 itself, not to a value near it.
      EXPECT_EQ(cfg.rho, r.rho);
    }
  }
}

// A flow file saved with a UTF-8 byte-order mark (Windows editors) keeps its
// first box: the mark stood in front of its opening line.
TEST_F(ReadFlow, ByteOrderMarkBeforeTheFirstBox) {
  const FlowRun run = read("\xEF\xBB\xBF" + minimal_flow());
  ASSERT_FALSE(run.stopped) << run.message;
  EXPECT_EQ(cfg.nBodies, 1);
}

TEST_F(ReadFlow, ValueLists) {
  // The other required entries, but no velocity, so the box under test is the only one that gives
  // it. A component the list leaves out then shows the zero it started from: "1 2 /" gives (1, 2,
  // 0).
  const std::string head = box("No. bodies", "1") + box("Body 1: Mesh", "w.dat") + box("Fluid density", "1") +
                           box("Number of time steps", "1") + box("Time step value", "1");
  // The lists follow the rules of Fortran list-directed input: blanks, commas or line ends
  // separate values, "3*1.5" stands for 1.5 three times, an empty place keeps the old value and a
  // slash ends the list. Reading ends once three values are found, so "five" in the last row is
  // never converted and raises no error.
  struct Row {
    const char* name;
    const char* values;
    Vec3 v;
  } rows[] = {
      {"one line", "1 2 3", {1, 2, 3}},
      {"commas", "1,2 , 3", {1, 2, 3}},
      {"three lines", "1\n2\n3", {1, 2, 3}},
      {"slash after two", "1 2 /", {1, 2, 0}},
      {"empty value keeps it", "1,,3", {1, 0, 3}},
      {"repeat count", "3*1.5", {1.5, 1.5, 1.5}},
      {"exponents", "1D0 2e0 3.E+00", {1, 2, 3}},
      {"rest of the line ignored", "1 2 3 4 five", {1, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    const FlowRun run = read(head + box("Free stream velocities", r.values));
    ASSERT_FALSE(run.stopped) << run.message;
    EXPECT_EQ(cfg.vInf, r.v);
    // One entry fills both vectors, so a change to the reader must keep the two equal after
    // reading.
    EXPECT_EQ(cfg.vRef, r.v);
  }
}

TEST_F(ReadFlow, EntryCutByTheEndOfTheFileIsStillChecked) {
  // Each file ends right after a separator, with no value line. The count keeps its starting value
  // and still goes through its range check, so the message is the one for a wrong value. Had the
  // entry been treated as absent, the second row would stop with "Number of time steps must be
  // provided" instead.
  struct Row {
    const char* name;
    std::string text;
    const char* message;
  } rows[] = {
      {"count of bodies without value",
       box("Body 1: Mesh", "w.dat") + box("Free stream velocities", "1 0 0") + box("Fluid density", "1") +
           box("Number of time steps", "1") + box("Time step value", "1") + sepLine + "++ No. bodies ++\n" +
           sepLine,
       R"(Error ! Wrong input for "No. bodies". At least 1 body should exist !.)"},
      {"count of steps without value",
       box("No. bodies", "1") + box("Body 1: Mesh", "w.dat") + box("Free stream velocities", "1 0 0") +
           box("Fluid density", "1") + box("Time step value", "1") + sepLine +
           "++ Number of time steps ++\n" + sepLine,
       "Error ! Wrong input for the number of time step. At least one time step must be computed !."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_stop(r.text, r.message);
  }
  // a velocity list cut short keeps the values not read and counts as given
  reset_state();
  // The file ends after "4 5" without a newline. The third component stays at the 0 left by the
  // reset, and the check for a missing velocity does not stop the run.
  const FlowRun run = read(box("No. bodies", "1") + box("Body 1: Mesh", "w.dat") + box("Fluid density", "1") +
                           box("Number of time steps", "1") + box("Time step value", "1") + sepLine +
                           "++ Free stream velocities ++\n" + sepLine + "4 5");
  ASSERT_FALSE(run.stopped) << run.message;
  EXPECT_EQ(cfg.vInf, Vec3(4, 5, 0));
}

// A key that the reader does not know gives one warning line naming it, per
// box, and the run goes on with the default (a misspelt "Probes interval"
// was replaced by the default without a word); keys of the first pass, of
// the bodies and of both groups give none.
TEST_F(ReadFlow, UnknownKeyGivesOneWarningPerBox) {
  // Four boxes here are unknown: "Probe interval" twice, "Translation" without its final s, and a
  // mesh for body 2 while there is one body. The rest are known keys from different groups, and
  // the closing lines form a box whose key line is nothing but plus signs, which must not be
  // reported as a key.
  const std::string text = minimal_flow() + box("Probe interval", "7") + box("Probe interval", "8") +
                           box("Body 1: Mesh: Translation", "1 2 3") + box("Body 2: Mesh", "b2.dat") +
                           box("No. cores ", "1") + box("Double body ?", "0") + box("Free Surface ?", "0") +
                           box("Body 1: Lifting", "1") + box("Body 1: Probes interval", "3") +
                           box("Verbose ?", "0") + box("Name", "w") + "+++\n++++++\n+++\n";
  const FlowRun run = read(text);
  ASSERT_FALSE(run.stopped) << run.message;
  EXPECT_EQ(cfg.probeInterval, 3);  // a body's sub-key that is a key of the second group is read
  const std::string warn = "Warning ! Unknown key \"";
  std::vector<std::string> named;
  // Starting the next search at at + 1 keeps find() from returning the same place again. Each line
  // is cut at its newline, and the order of the list is the order on the screen.
  for (auto at = run.screen.find(warn); at != std::string::npos; at = run.screen.find(warn, at + 1))
    named.push_back(run.screen.substr(at, run.screen.find('\n', at) - at));
  const std::string tail = "\" in file flow.dat: this entry is ignored.";
  // The whole list is compared, so a missing warning, a doubled one, an extra one or a change of
  // order fails.
  EXPECT_EQ(named, (std::vector<std::string>{warn + "Probe interval" + tail, warn + "Probe interval" + tail,
                                             warn + "Body 1: Mesh: Translation" + tail,
                                             warn + "Body 2: Mesh" + tail}))
      << run.screen;
}

TEST_F(ReadFlow, PerBodyKeys) {
  // Twelve bodies bring in numbers of two digits: a reader that matched just the beginning "Body
  // 1" would also catch the entries of bodies 10, 11 and 12.
  std::string text = box("No. bodies", "12") + box("Free stream velocities", "1 0 0") +
                     box("Fluid density", "1") + box("Number of time steps", "1") +
                     box("Time step value", "1");
  for (int j = 1; j <= 12; ++j)
    text += box("Body " + std::to_string(j) + ": Mesh", "body " + std::to_string(j) + ".dat");
  // The keys vary in spelling around the body number. "Body 1 Mesh: Rotations" without a colon and
  // "Body 2:Mesh: Center of rotations" without a blank are accepted; "Body 3 : Lifting" and "Body
  // 01: Lifting" change nothing.
  text += box("Body 1: Lifting", "0") + box("Body 12: Lifting", "0") + box("Body 12: Lifting", "1") +
          box("Body 10: Mesh: Translations", "1 2 3") + box("Body 1 Mesh: Rotations", "0 0 90") +
          box("Body 2:Mesh: Center of rotations", "4 5 6") + box("Body 3 : Lifting", "0") +
          box("Body 01: Lifting", "7");
  const FlowRun run = read(text);
  ASSERT_FALSE(run.stopped) << run.message;
  const Array<Body>& b = sys.bodies;
  // Fatal, because the lines below index up to b(12). The array counts from 1, so b(1) is the body
  // called "Body 1" in the file.
  ASSERT_EQ(b.size(), 12);
  // The 0 comes from "Body 1: Lifting". If "Body 01" were taken for the same body, the 7 at the
  // end of the file would show here.
  EXPECT_EQ(b(1).isLifting, 0);
  EXPECT_EQ(b(12).isLifting, 1);  // the second entry holds
  // Body 10 has no Lifting box and keeps the default 1, so the 0 given to body 1 has not leaked
  // into it.
  EXPECT_EQ(b(10).isLifting, 1);
  EXPECT_EQ(b(2).isLifting, 1);
  EXPECT_EQ(b(3).isLifting, 1);  // "Body 3 " is followed by a blank, its sub-key ": Lifting" matches nothing
  EXPECT_EQ(b(10).translation, Vec3(1, 2, 3));
  // The other direction of the same check: the translation given to body 10 must not reach body 1.
  EXPECT_EQ(b(1).translation, Vec3());
  EXPECT_EQ(b(1).rotation, Vec3(0, 0, 90));
  EXPECT_EQ(b(2).rotationCenter, Vec3(4, 5, 6));
  EXPECT_EQ(b(12).meshFile, "body 12.dat");  // names may hold blanks
  EXPECT_EQ(b(1).meshFile, "body 1.dat");

  // a read error names the sub-key, not the whole key
  reset_state();
  const FlowRun bad = read(minimal_flow() + box("Body 1: Mesh: Rotations", "a b c"));
  EXPECT_EQ(bad.message, "Error for input \"Mesh: Rotations\" in file flow.dat !");
}

TEST_F(ReadFlow, BodyArrayLayout) {
  // "No. bodies" in the extra text overrides the 1 of the minimal case. A free surface adds one
  // entry behind the bodies, 2 + 1 = 3, while image bodies double them, 2 + 2 = 4.
  struct Row {
    const char* name;
    std::string extra;
    int size;
  } rows[] = {
      {"bodies only", box("No. bodies", "2") + box("Body 2: Mesh", "b.dat"), 2},
      {"with a free surface",
       box("No. bodies", "2") + box("Body 2: Mesh", "b.dat") + box("Free Surface ?", "1") +
           box("Free Surface: initial position", "0") + box("Free Surface: no. panels", "4 4") +
           box("Free Surface: boundaries", "-1 1 -1 1"),
       3},
      {"with image bodies",
       box("No. bodies", "2") + box("Body 2: Mesh", "b.dat") + box("Double body ?", "2") +
           box("Free Surface: initial position", "0"),
       4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    const FlowRun run = read(minimal_flow() + r.extra);
    ASSERT_FALSE(run.stopped) << run.message;
    EXPECT_EQ(sys.bodies.size(), r.size);
    // The bodies of the file come first whatever is added behind them, and keep their default of
    // 1.
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(sys.bodies(j).isLifting, 1);
    // With size 2 the last entry is itself a body of the file and is lifting. With size 3 or 4 it
    // is an added one, a surface or an image, and has to be 0.
    EXPECT_EQ(sys.bodies(r.size).isLifting, r.size == 2 ? 1 : 0);
  }
}

// One row per key: an accepted value, the value it gives, the default, and a
// refused value with its message (none for keys without a check).
struct KeyRow {
  // Goes into the box as it stands. Trailing blanks belong to the key, as in "No. cores ".
  const char* key;
  const char* good;
  // NaN for the text settings, whose getter answers 1 when the stored text is the expected one.
  double goodValue;
  double defaultValue;  // NaN: no default (required or not set)
  // nullptr skips the refused half of the test for this key; message is nullptr in the same rows.
  const char* bad;
  const char* message;
  // Reads the global state at the moment of the call, so it has to run after the read it judges
  // and before the next reset. For a list it returns the last component, which shows that the
  // values before it were consumed too.
  std::function<double()> get;
  // Placed in front of the tested box, so the box is the last entry for its key, and entries that
  // others depend on are already read.
  std::string extra = "";  // entries the case needs beside the key
};

// NaN is not equal even to itself, so rows are tested with std::isnan and never by comparing with
// this constant.
const double none = std::numeric_limits<double>::quiet_NaN();

// Some getters fold two settings into one number so that one comparison covers both. "Body: vortex
// core ?" with 2 gives model 2 plus 10 for the flag, 12. "Check convergence ?" with 20 gives
// window 20 plus 1000 for the flag, 1020. A default of 0 then means that both are off.
std::vector<KeyRow> key_rows() {
  // Double body 1 and a free surface both ask for this position once the file has ended; without
  // it their accepted value would stop the run for another reason.
  const std::string zfs = box("Free Surface: initial position", "0");
  // A complete free surface of model 1. The model comes first, so it is already on when the tested
  // bounds are read. The tested panels or bounds then override the ones given here: "10 20" after
  // "4 4" leaves 20 as the second count.
  const std::string fs1 = box("Free Surface ?", "1") + zfs + box("Free Surface: no. panels", "4 4") +
                          box("Free Surface: boundaries", "0 1 0 1");
  // Defaults are judged after reading the minimal case, so a key which that case sets itself, such
  // as the density or the time step, carries none as its default.
  return {
      {"No. bodies", "2", 2, none, "0",
       R"(Error ! Wrong input for "No. bodies". At least 1 body should exist !.)", [] { return cfg.nBodies; },
       box("Body 2: Mesh", "b.dat")},
      {"Free Surface ?", "0", 0, 0, "6",
       R"(Error ! Wrong input value for "Free surface ?". Input value should be 0, 1, 2, 3 or 4 !)",
       [] { return cfg.isFS; }},
      {"No. cores ", "4", 4, 2, "0",
       R"(Error ! Wrong input for " No. cores ". At least 1 core should be used !.)",
       [] { return cfg.nCores; }},
      {"Double body ?", "1", 1, 0, "3",
       R"(Error ! Wrong input value for "Double body ?". Input value should be 0, 1 or 2 !)",
       [] { return cfg.isDB; }, zfs},
      {"Name", "my_case extra", none, none, nullptr, nullptr,
       [] { return cfg.simName == "my_case" ? 1.0 : 0.0; }},
      {"Restart", "12", 12, 0, nullptr, nullptr, [] { return cfg.restartStep; }},
      {"Fluid density", "998.5", 998.5, none, nullptr, nullptr, [] { return cfg.rho; }},
      {"Number of time steps", "7", 7, none, "0",
       "Error ! Wrong input for the number of time step. At least one time step must be computed !.",
       [] { return cfg.nSteps; }},
      {"Time step value", "0.5", 0.5, none, "-0.01",
       "Error ! Wrong input for the time step. Time step should be positive !.", [] { return cfg.dt; }},
      {"Kutta condition", "1", 1, 0, nullptr, nullptr, [] { return cfg.kuttaType; }},
      {"Body 1: Lifting", "0", 0, 1, nullptr, nullptr, [] { return sys.bodies(1).isLifting; }},
      {"Body 1: Mesh: Translations", "1 2 3", 3, 0, nullptr, nullptr,
       [] { return sys.bodies(1).translation[2]; }},
      {"Body 1: Mesh: Rotations", "1 2 3", 3, 0, nullptr, nullptr, [] { return sys.bodies(1).rotation[2]; }},
      {"Body 1: Mesh: Center of rotations", "1 2 3", 3, 0, nullptr, nullptr,
       [] { return sys.bodies(1).rotationCenter[2]; }},
      {"Wake: limitation method ?", "1", 1, 0, "2",
       "Error ! Wrong input for the wake limitation method. Value should be 0 or 1",
       [] { return cfg.wakeLimit; }, box("Wake: limitation: value", "50")},
      {"Wake: limitation: value", "50", 50, 1000000, nullptr, nullptr, [] { return cfg.maxWakeRows; }},
      {"Wake: vortex core ?", "4", 4, 0, "7",
       "Error ! Wrong input for the wake box method. Value should be 0,1,2,3 or 4",
       [] { return cfg.wakeCoreModel; }, box("Wake: vortex radius ?", "0.1")},
      {"Wake: vortex radius ?", "0.1", 0.1, 0, nullptr, nullptr, [] { return cfg.wakeCoreRadius; }},
      {"Body: vortex core ?", "2", 12, 0, "-1",
       "Error ! Wrong input for the wake box method. Value should be 0,1,2,3 or 4",
       [] { return cfg.coreModel + 10 * cfg.isBodyCore; }, box("Body: vortex radius ?", "0.1")},
      {"Body: vortex radius ?", "0.1", 0.1, 0, nullptr, nullptr, [] { return cfg.coreRadius; }},
      {"Free Surface: initial position", "-1.5", -1.5, 0, nullptr, nullptr, [] { return cfg.zFS; }},
      {"Free Surface: boundaries", "-1 1 -2 3", 3, 0, "1 1 -2 3",
       "Error ! Wrong input for the FS boundaries. Second value should be greater then the first.",
       [] { return cfg.fsBounds[3]; }, fs1},
      {"Free Surface: no. panels", "10 20", 20, 0, "0 20",
       "Error ! Wrong input for the FS number of panels. Value should be at least 1.",
       [] { return cfg.fsNPanels[1]; }, fs1},
      {"Free Surface: panels distribution", "0", 0, 0, "2",
       "Error ! Wrong input for the FS panels distribution. Value should be 0 or 1.",
       [] { return cfg.fsDistrib; }},
      {"Free Surface: damping layers ? ", "0", 0, 0, "2",
       R"(Error ! Wrong input for "damping layers". Value should be 0 or 1.)", [] { return cfg.isDamping; }},
      {"Free Surface: damping distances ", "1 2 3 4", 4, 0, "1 -2 3 4",
       R"(Error ! Wrong input for "damping distances". Distance should be positive.)",
       [] { return cfg.dampDist[3]; }},
      {"Free Surface: damping strength ", "1 2 3 4", 4, 0, "1 2 3 -4",
       "Error ! Wrong input for FS damping strength. Strength should be positive.",
       [] { return cfg.dampStrength[3]; }},
      {"Double body: FS ?", "1", 1, 0, "2",
       R"(Error ! Wrong input for "Double body: FS ?". Value should be 0, 1 or 2.)",
       [] { return cfg.isDBFS; }},
      {"Steady ?", "1", 1, 0, "2",
       R"(Error ! Wrong input for "steady ?". Should be 0 or 1. Check flow.dat file.)",
       [] { return cfg.isSteady ? 1 : 0; }},
      {"Time order", "3", 3, 2, "0", "Error ! Wrong input for time order. Value should be 1,2 or 3.",
       [] { return cfg.timeOrder; }},
      {"Upwind order", "1", 1, 3, "4", "Error ! Wrong input for upwind order. Value should be 1,2 or 3.",
       [] { return cfg.upwindOrder; }},
      {"NL conv order", "1e-4", 1e-4, 0.001, nullptr, nullptr, [] { return cfg.nlTol; }},
      {"NL max. iter", "3", 3, 10, "0",
       R"(Error ! Wrong input for "NL max. iter". Value should be at least 1.)",
       [] { return cfg.nlMaxIter; }},
      {"Velocity ramp", "2", 2, 0, "3",
       "Error ! Wrong input for the velocity ramp type interval. Value should be 0, 1 or 2.",
       [] { return cfg.rampType; }, box("Velocity ramp: duration", "1")},
      {"Velocity ramp: duration", "2.5", 2.5, 0, "-1",
       "Error ! Wrong input for the velocity ramp duration. Value should be positive.",
       [] { return cfg.rampTime; }},
      {"Check convergence ?", "20", 1020, 0, "-1",
       R"(Error ! Wrong input for "check convergence ?". Should be greater than 0. Check flow.dat file.)",
       [] { return cfg.convWindow + (cfg.checkConv ? 1000 : 0); }},
      {"Convergence tolerance ?", "0.01", 0.01, 0.005, "0",
       R"(Error ! Wrong input for "convergence tolerance". Should be greater than 0. Check flow.dat file.)",
       [] { return cfg.convTol; }},
      {"Linear solver", "1", 1, 0, "2", R"(Error ! Wrong input for "Linear solver". Value should be 0 or 1.)",
       [] { return cfg.linSolver; }},
      {"GMRES: m", "30", 30, 0, "0", R"(Error ! Wrong input for "GMRES: m". Value should be greater then 0.)",
       [] { return cfg.gmresM; }},
      {"GMRES: n", "300", 300, 0, "0",
       R"(Error ! Wrong input for "GMRES: n". Value should be greater then 0.)", [] { return cfg.gmresN; }},
      {"GMRES: tolerance", "1e-8", 1e-8, 1e-6, "0",
       R"(Error ! Wrong input for "GMRES: tolerance". Value should be greater then 0.)",
       [] { return cfg.gmresTol; }},
      {"Expert: gradient method", "0", 0, 1, "2",
       "Error ! Wrong input for the gradient computation method. Value should be 0 or 1.",
       [] { return cfg.gradMethod; }},
      {"Results format", "1", 1, 0, "2",
       R"(Error ! Wrong input for "Results format". Value should be 0 or 1.)",
       [] { return cfg.resultsFormat; }},
      {"Probes interval", "5", 5, 110, "-1",
       "Error ! Wrong input for the probes interval. Value should be at least 1.",
       [] { return cfg.probeInterval; }},
      {"Save results", "10", 10, 20, "0",
       "Error ! Wrong input for the saving interval. Value should be at least 1.",
       [] { return cfg.saveInterval; }},
      {"Save 2D ?", "1", 1, 0, "2", R"(Error ! Wrong input for the "Save 2D ?". Value should be 0 or 1.)",
       [] { return cfg.save2D; }},
      {"Output APAME ?", "1", 1, 0, "2", R"(Error ! Wrong input for "APAME". Value should be 0 or 1.)",
       [] { return cfg.outApame; }},
      {"Output beam ?", "1", 1, 0, "2", R"(Error ! Wrong input for "output beam". Value should be 0 or 1.)",
       [] { return cfg.outBeam; }},
      {"Reference point", "1 2 3", 3, 0, nullptr, nullptr, [] { return cfg.refPoint[2]; }},
      {"User library", "'lib one.so'", none, none, nullptr, nullptr,
       [] { return cfg.userLib == "lib one.so" ? 1.0 : 0.0; }},
      {"Verbose ?", "1", 1, 0, "2", R"(Error ! Wrong input for "VERBOSE". Value should be 0 or 1.)",
       [] { return cfg.verbose; }},
      {"Boundary layer ?", "1", 1, 0, "2",
       R"(Error ! Wrong input for "Boundary layer ?". Value should be 0 or 1.)",
       [] { return cfg.isBL ? 1 : 0; }},
      {"Boundary layer : frequency", "2", 2, 5, "0",
       R"(Error ! Wrong input for "Boundary layer : frequency". Value should greater than 0.)",
       [] { return cfg.blFreq; }},
      {"Boundary layer : start", "3", 3, 10, "0",
       R"(Error ! Wrong input for "Boundary layer : start". Value should greater than 0.)",
       [] { return cfg.blStart; }},
      {"Boundary layer : relax", "1", 1, 0.2, "1.5",
       R"(Error ! Wrong input for "Boundary layer : relax". Value should not exceed 1.)",
       [] { return cfg.blRelax; }},
      {"Dynamic positioning ?", "1", 1, 0, "2",
       R"(Error ! Wrong input for "Dynamic positioning ?". Value should be 0 or 1.)", [] { return cfg.isDP; },
       box("Dynamic positioning: target forces", "100 -50")},
      {"Dynamic positioning: start", "0", 0, 10, "-1",
       R"(Error ! Wrong input for "Dynamic positioning: start". Value should be positive.)",
       [] { return cfg.dpStart; }},
      {"Dynamic positioning: frequency", "1", 1, 5, "-1",
       R"(Error ! Wrong input for "Dynamic positioning: frequency". Value should be positive.)",
       [] { return cfg.dpFreq; }},
      {"Dynamic positioning: reference point", "1 2 3", 3, 0, nullptr, nullptr,
       [] { return cfg.dpRefPoint[2]; }},
      {"Dynamic positioning: target forces", "100 -50", -50, -123456789.0, nullptr, nullptr,
       [] { return cfg.dpTarget[1]; }},
      {"Dynamic positioning: accelerate ?", "0", 0, 1, "2",
       R"(Error ! Wrong input for "Dynamic positioning: accelerate ?". Value should be 0 or 1.)",
       [] { return cfg.dpAccel; }},
      {"Dynamic positioning: tolerance", "0", 0, 0.005, "-0.1",
       R"(Error ! Wrong input for "Dynamic positioning: tolerance". Value should be positive.)",
       [] { return cfg.dpTol; }},
  };
}

TEST_F(ReadFlow, EveryKeyAcceptedRefusedAndDefault) {
  reset_state();
  // One read serves the defaults of all keys, because the getters look at the shared state. No
  // reset may come between this read and the loop below, or the values would no longer be those a
  // real reading leaves.
  ASSERT_FALSE(read(minimal_flow()).stopped);
  for (const KeyRow& k : key_rows()) {
    SCOPED_TRACE(k.key);
    // Keys without a default are skipped: their value here comes from the minimal case or has no
    // meaning of its own.
    if (!std::isnan(k.defaultValue)) {
      EXPECT_EQ(k.get(), k.defaultValue) << "default";
    }
  }
  for (const KeyRow& k : key_rows()) {
    SCOPED_TRACE(k.key);
    reset_state();
    // The minimal case comes first, then the extra entries, then the tested box. For "No. bodies"
    // with 2, the extra text brings the second mesh, so the mesh count after the file agrees.
    const FlowRun good = read(minimal_flow() + k.extra + box(k.key, k.good));
    ASSERT_FALSE(good.stopped) << good.message;
    // For a text key the expected answer is the 1 of its getter. "my_case extra" has to be stored
    // as "my_case", since an unquoted name ends at the first blank.
    EXPECT_EQ(k.get(), std::isnan(k.goodValue) ? 1.0 : k.goodValue);
    // Leaves the row only after its accepted value has been checked.
    if (!k.bad) continue;
    reset_state();
    // The same file as before except for the value, so the stop and its message can be put down to
    // this value and not to a missing companion entry.
    const FlowRun bad = read(minimal_flow() + k.extra + box(k.key, k.bad));
    EXPECT_TRUE(bad.stopped);
    EXPECT_EQ(bad.message, k.message);
  }
}

// Checks that look at other keys see them only as far as the file has read them.
TEST_F(ReadFlow, ChecksOnReadingSeeEarlierEntries) {
  // The order of two boxes can decide the outcome. In the first row the distance -1 is read while
  // the damping layers are still off and passes; in the second the layers are already on and it
  // stops the reader. In the same way, equal bounds pass while no free-surface grid is asked for,
  // but are refused when "Free Surface ?" 5 stands before them.
  struct Row {
    const char* name;
    std::string text;
    const char* message;  // nullptr: read without a stop
  } rows[] = {
      {"negative first distance before the layers",
       box("Free Surface: damping distances ", "-1 0 0 0") + box("Free Surface: damping layers ? ", "0"),
       nullptr},
      {"negative first distance after the layers on",
       box("Free Surface: damping layers ? ", "1") + box("Free Surface: damping distances ", "-1 0 0 0"),
       R"(Error ! Wrong input for "damping distances". Distance should be positive.)"},
      {"degenerate bounds without a grid model", box("Free Surface: boundaries", "1 1 1 1"), nullptr},
      {"degenerate bounds for isFS 5",
       box("Free Surface ?", "5") + box("Free Surface: boundaries", "0 1 2 2"),
       "Error ! Wrong input for the FS boundaries. Fourth value should be greater then the third."},
      {"double body 2 sets both flags",
       box("Double body ?", "2") + box("Free Surface: initial position", "0"), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    const FlowRun run = read(minimal_flow() + r.text);
    // Checks both directions: a row without a message must read to the end, and a row with one
    // must stop.
    EXPECT_EQ(run.stopped, r.message != nullptr) << run.message;
    if (r.message) {
      EXPECT_EQ(run.message, r.message);
    }
  }
  // These look at the state left by the last row, so that row has to stay last. "Double body ?"
  // with 2 is not kept as 2 but as two flags, isDB 1 and isAntiSym 1.
  EXPECT_EQ(cfg.isDB, 1);
  EXPECT_EQ(cfg.isAntiSym, 1);
}

TEST_F(ReadFlow, ChecksAfterTheFileInOrder) {
  // One string per required entry, so a row can leave out exactly the one whose absence it tests.
  const std::string nb = box("No. bodies", "1"), mesh = box("Body 1: Mesh", "w.dat"),
                    vel = box("Free stream velocities", "1 0 0"), rho = box("Fluid density", "1"),
                    steps = box("Number of time steps", "10"), dt = box("Time step value", "0.1");
  // The complete set of required entries. It reads without a stop, so in the rows that append to
  // it, the appended text causes the message.
  const std::string all = nb + mesh + vel + rho + steps + dt;
  // Position, panel counts and bounds, which a free-surface grid needs. The model is not included,
  // so each row chooses its own "Free Surface ?" value.
  const std::string fsEntries = box("Free Surface: initial position", "0") +
                                box("Free Surface: no. panels", "8 4") +
                                box("Free Surface: boundaries", "0 4 -1 1");
  // Rows that break more than one rule fix the order of the checks. With neither velocity nor
  // density, the velocity is reported. For a free surface the position comes first, then the
  // panels, then the bounds, each row adding one entry and reaching the next check. Model 5 with a
  // ramp is refused for the model although the duration is missing too. Among the damping entries
  // the strength is asked for before the distances.
  struct Row {
    const char* name;
    // The whole file here, not a text to append to the minimal case.
    std::string text;
    // Compared to the last character, because a stop for another reason would also set the stopped
    // flag.
    const char* message;
  } rows[] = {
      {"no count of bodies", mesh + vel + rho + steps + dt,
       "Error ! Number of bodies must be provided in the input file !"},
      {"no velocity, no density: velocity first", nb + mesh + steps + dt,
       "Error ! Far field velocity must be provided in the input file !"},
      {"no density", nb + mesh + vel + steps + dt,
       "Error ! Fluid density must be provided in the input file !"},
      {"misspelt step count", nb + mesh + vel + rho + box("Number of time step", "10") + dt,
       "Error ! Number of time steps must be provided in the input file !"},
      {"no time step", nb + mesh + vel + rho + steps,
       "Error ! Time step values must be provided in the input file !"},
      {"wake limit without value", all + box("Wake: limitation method ?", "1"),
       "Error ! If the wake limitation method equals 1, maximum number of wake lines must be provided in the "
       "input "
       "file !"},
      {"free surface without position", all + box("Free Surface ?", "1"),
       "Error ! When free surface is considered, the initial free surface z position must be provided in the "
       "input "
       "file !"},
      {"free surface without panels",
       all + box("Free Surface ?", "2") + box("Free Surface: initial position", "0"),
       "Error ! When free surface is considered, number of panels used for the free surface must be provided "
       "in the "
       "input file !"},
      {"free surface without bounds",
       all + box("Free Surface ?", "2") + box("Free Surface: initial position", "0") +
           box("Free Surface: no. panels", "8 4"),
       "Error ! When free surface is considered, boundaries used for the free surface must be provided in "
       "the input "
       "file !"},
      {"isFS 5 with damping",
       all + box("Free Surface ?", "5") + fsEntries + box("Free Surface: damping layers ? ", "1"),
       "Error ! Damping layers not implemented yet for isFS=5!"},
      {"isFS 5 with a ramp", all + box("Free Surface ?", "5") + fsEntries + box("Velocity ramp", "1"),
       "Error ! Velocity ramp does not work with implementation of isFS=5!"},
      {"double body without position", all + box("Double body ?", "1"),
       "Error ! The initial free surface z position must be provided in the input file when double body "
       "formulation is used !"},
      {"double-body grid without panels",
       all + box("Double body ?", "1") + box("Free Surface: initial position", "0") +
           box("Double body: FS ?", "1"),
       "Error ! Double body formulation : the number of panels used for the free surface must be provided in "
       "the "
       "input file to output the FS elevation !"},
      {"double-body grid without bounds",
       all + box("Double body ?", "1") + box("Free Surface: initial position", "0") +
           box("Double body: FS ?", "1") + box("Free Surface: no. panels", "8 4"),
       "Error ! Double body formulation : the boundaries used for the free surface must be provided in the "
       "input "
       "file to output the FS elevation !"},
      {"ramp without duration", all + box("Velocity ramp", "2"),
       "Error ! When a velocity ramp is used, the ramp duration must be provided in the input file !"},
      {"damping without strength", all + box("Free Surface: damping layers ? ", "1"),
       "Error ! When damping layers are used for the free surface, the damping strength must be provided in "
       "the "
       "input file !"},
      {"damping without distances",
       all + box("Free Surface: damping layers ? ", "1") + box("Free Surface: damping strength ", "1 1 1 1"),
       "Error ! When damping layers are used for the free surface, the damping distances must be provided in "
       "the "
       "input file !"},
      {"free surface with image bodies",
       all + box("Free Surface ?", "3") + fsEntries + box("Double body ?", "1"),
       "Error ! Symetric bodies should not exist when an explicit free surface is used ! "},
      {"mesh count", all + box("Body 1: Mesh", "again.dat") + box("No. bodies", "3"),
       "Error ! Number of mesh files provided is different than the number of bodies. Check flow.dat file."},
      {"variable distribution", all + box("Free Surface: panels distribution", "1"),
       "Error ! Variable panels distribution for the surface not yet implemented ! Check flow.dat file."},
      {"body core without radius", all + box("Body: vortex core ?", "2"),
       R"(Error ! A vortex core model is used for the body, you need to provide the minimum radius "Body: vortex radius ?" ! Check flow.dat file.)"},
      {"wake core without radius", all + box("Wake: vortex core ?", "1"),
       R"(Error ! A vortex core model is used for the wake, you need to provide the minimum radius "Wake: vortex radius ?" ! Check flow.dat file.)"},
      // values the reading accepts but the run cannot use
      {"zero time step of an unsteady run", nb + mesh + vel + rho + steps + box("Time step value", "0"),
       "Error ! Wrong input for the time step. Time step should be positive !."},
      {"zero time step of a steady run with a wake",
       nb + mesh + vel + rho + steps + box("Time step value", "0") + box("Steady ?", "1"),
       "Error ! Wrong input for the time step. Time step should be positive !."},
      {"zero time step of a steady run under a free surface",
       nb + mesh + vel + rho + steps + box("Time step value", "0") + box("Steady ?", "1") +
           box("Body 1: Lifting", "0") + box("Free Surface ?", "1") + fsEntries,
       "Error ! Wrong input for the time step. Time step should be positive !."},
      {"zero time step of a steady ramped run (its ramp would never end)",
       nb + mesh + vel + rho + steps + box("Time step value", "0") + box("Steady ?", "1") +
           box("Body 1: Lifting", "0") + box("Velocity ramp", "1") + box("Velocity ramp: duration", "1."),
       "Error ! Wrong input for the time step. Time step should be positive !."},
      {"wake limited to one line",
       all + box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "1"),
       "Error ! Wrong input for the maximum number of wake line. At least 2 lines are needed when the wake "
       "is "
       "limited."},
      {"wake limited to -1 lines",
       all + box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "-1"),
       "Error ! Wrong input for the maximum number of wake line. At least 2 lines are needed when the wake "
       "is "
       "limited."},
      {"steady folded free surface", all + box("Free Surface ?", "5") + fsEntries + box("Steady ?", "1"),
       "Error ! Steady computation does not work with implementation of isFS=5!"},
      {"Kutta type of a lifting body", all + box("Kutta condition", "3"),
       "Error ! Wrong input for the Kutta condition type. Value should be 0, 1 or 2."},
      {"grid with one panel along y",
       all + box("Free Surface ?", "2") + box("Free Surface: initial position", "0") +
           box("Free Surface: no. panels", "8 1") + box("Free Surface: boundaries", "0 4 -1 1"),
       "Error ! Wrong input for the FS number of panels. At least 2 panels are needed in each direction."},
      {"grid with empty x extent",
       all + box("Free Surface ?", "4") + box("Free Surface: initial position", "0") +
           box("Free Surface: no. panels", "8 4") + box("Free Surface: boundaries", "4 4 -1 1"),
       "Error ! Wrong input for the FS boundaries. Second value should be greater then the first."},
      {"double-body grid with reversed y bounds",
       all + box("Double body ?", "1") + box("Free Surface: initial position", "0") +
           box("Double body: FS ?", "1") + box("Free Surface: no. panels", "8 4") +
           box("Free Surface: boundaries", "0 4 1 -1"),
       "Error ! Wrong input for the FS boundaries. Fourth value should be greater then the third."},
      {"negative damping distance read before the layers",
       all + box("Free Surface: damping distances ", "-1 0 0 0") +
           box("Free Surface: damping strength ", "1 1 1 1") + box("Free Surface: damping layers ? ", "1"),
       R"(Error ! Wrong input for "damping distances". Distance should be positive.)"},
      {"negative damping strength read before the layers",
       all + box("Free Surface: damping distances ", "0 0 0 0") +
           box("Free Surface: damping strength ", "-1 1 1 1") + box("Free Surface: damping layers ? ", "1"),
       "Error ! Wrong input for FS damping strength. Strength should be positive."},
      {"positioning every 0 steps",
       all + box("Dynamic positioning ?", "1") + box("Dynamic positioning: frequency", "0") +
           box("Dynamic positioning: target forces", "1 1"),
       R"(Error ! Wrong input for "Dynamic positioning: frequency". Value should be positive.)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from a reset state inside this call, so a flag set by one row, such as
    // damping or steady, cannot change which check the next one meets.
    expect_stop(r.text, r.message);
  }
  // what these checks leave alone
  struct Pass {
    // The rows stand beside refused ones with one condition changed. A zero time step passes for a
    // steady run once its only body is not lifting and there is neither free surface nor ramp. A
    // wake limit of 2 passes where 1 is refused, and a limit of 0 is of no account while the
    // method is off. Kutta type 5 passes once no body has Lifting equal to 1.
    const char* name;
    // The mesh check counts entries, not bodies served: two meshes for body 1 match a count of two
    // bodies and pass, while two meshes against a count of three are refused above.
    std::string text;
  } passes[] = {
      {"Kutta type 2 reaches the main program", all + box("Kutta condition", "2")},
      {"any Kutta type without a lifting body",
       all + box("Kutta condition", "5") + box("Body 1: Lifting", "0")},
      {"Lifting 2 is not lifting", all + box("Kutta condition", "5") + box("Body 1: Lifting", "2")},
      {"degenerate grid that is never built", all + box("Free Surface: no. panels", "0 0")},
      {"zero positioning period while positioning is off", all + box("Dynamic positioning: frequency", "0")},
      {"zero time step of a steady run without wake or free surface",
       nb + mesh + vel + rho + steps + box("Time step value", "0") + box("Steady ?", "1") +
           box("Body 1: Lifting", "0")},
      {"wake of two lines",
       all + box("Wake: limitation method ?", "1") + box("Wake: limitation: value", "2")},
      {"short wake limit while the limit is off", all + box("Wake: limitation: value", "0")},
      {"two meshes for body 1, none for body 2",
       all + box("No. bodies", "2") + box("Body 1: Mesh", "again.dat")},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.name);
    reset_state();
    const FlowRun run = read(p.text);
    // The message is printed on failure, since it tells which of the many checks refused the file.
    EXPECT_FALSE(run.stopped) << run.message;
  }
}

TEST_F(ReadFlow, MissingOrUnreadableFlowFile) {
  const auto dir = test::scratch_dir();
  // Set by hand because this test calls READFLOW directly, without read(). The status file of the
  // stop is written to this folder.
  paths.workDir = dir.string() + "/";
  // The first path does not exist; the second exists but is a folder, which passes a mere test for
  // existence and fails at the opening. The two cases have separate messages.
  struct Row {
    const char* name;
    std::string path;
    const char* message;
  } rows[] = {
      {"missing", (dir / "none.dat").string(),
       "Input file flow.dat not found ! Put the flow.dat file and the executable in the same folder or use "
       "argument "
       "'flow='"},
      {"a folder", dir.string(), "Error when opening flow.dat"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Only the flow path changes between the rows; the working folder stays, so both stops report
    // to the same status.dat.
    paths.flowFile = r.path;
    testing::internal::CaptureStdout();
    try {
      READFLOW();
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& s) {
      // The exception carries the bare text and the screen shows it with one newline added. Here
      // it has no leading blank, unlike the message for a missing file from the command-line
      // reader.
      EXPECT_EQ(s.message, r.message);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(r.message) + "\n");
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
  }
}

}  // namespace
}  // namespace tarvik

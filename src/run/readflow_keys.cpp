// The keys of the flow file: for each key its variable, its separator message
// and the check made when its value is read. Checks that look at another key
// see that key as far as the file has set it.
#include <algorithm>
#include <string>

#include "run/flowgrammar.hpp"
#include "run/flowreader.hpp"
#include "run/readflow.hpp"
#include "run/state.hpp"

namespace tarvik {
namespace {

using Reader = void (*)(FlowReader&);
using BodyReader = void (*)(FlowReader&, Body&);

// One row of a table of global keys. Each row carries everything read_entry needs, so a new global
// key is added as one new row. The row's read function does not deal with the separator, which
// read_entry has already consumed when it calls read.
struct KeyDef {
  // Matched as a whole and case-sensitively after rtrim, so "Velocity ramp" does not catch the
  // line "Velocity ramp: duration", and trailing blanks written in a row have no effect on the
  // match.
  const char* key;
  const char* sepMsg;  // message when the key line is not followed by "+++"
  // A plain function pointer, so the lambdas in the tables cannot capture anything. They reach the
  // settings through the global cfg and the state of the reading through the FlowReader argument.
  Reader read;
};

// Same member names as KeyDef, which lets the read_entry template work on both kinds of table. The
// difference is the read function, which also receives the Body that the entry belongs to.
struct BodyKeyDef {
  const char* key;  // the sub-key after "Body j:"
  const char* sepMsg;
  BodyReader read;
};

// Both ends belong to the range: in(3, 1, 3) is true and in(4, 1, 3) is false.
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Reads the entry after its key line: separator, values, check; the entry
// then counts as given, also when the file ended inside its values. Key texts
// compare without their trailing blanks.
template <class Def, class... Args>
bool read_entry(FlowReader& r, const Def* first, const Def* last, const std::string& key, Args&... args) {
  // The table text is trimmed but key is compared as it comes, so the caller must pass it without
  // trailing blanks: "No. cores" finds the row "No. cores ", whereas a key that still ends in a
  // blank finds nothing.
  const Def* d = std::find_if(first, last, [&](const Def& e) { return rtrim(e.key) == key; });
  // An unknown key returns before the scanner is touched, so the caller can try another table with
  // the same key line and the reading position is unchanged.
  if (d == last) return false;
  // The separator has to be consumed before the values, otherwise the row's read function would
  // meet "+++" where it expects its first value.
  r.check(r.scan.separator(), d->sepMsg);
  // Args is empty for the global tables and holds the one Body& for bodyKeys, so this call fits
  // both function pointer types. A repeated key is not refused here; its values are read again
  // into the same variables.
  d->read(r, args...);
  // The trimmed text is stored, so a later lookup has to use "No. cores" and not "No. cores ". For
  // a body entry only the sub-key goes in, without the body number: "Lifting" given for body 2 is
  // recorded simply as "Lifting".
  r.given.insert(rtrim(d->key));
  return true;
}

// The value goes straight into v and is tested afterwards, so the test sees whatever v holds once
// values returns, including an earlier setting that the entry left untouched. Keys without a
// restriction pass any_int and an empty message, which is then never shown.
void read_int(FlowReader& r, int& v, bool ok(int), const char* msg) {
  r.values({&v});
  r.check(ok(v), msg);
}

// Counterpart of read_int for reals. A test written as a comparison, such as non_negative or
// positive, also turns down NaN, because each comparison with NaN is false; any_real lets it
// through.
void read_real(FlowReader& r, double& v, bool ok(double), const char* msg) {
  r.values({&v});
  r.check(ok(v), msg);
}

// Collects the addresses of v[0] to v[n-1] and hands them over in a single values call, so the n
// numbers are read as one list and not as n separate entries. The caller must provide at least n
// consecutive doubles. No check is made here; callers that need one add it afterwards.
void read_reals(FlowReader& r, double* v, int n) {
  std::vector<ListTarget> t;
  for (int i = 0; i < n; ++i) t.push_back(&v[i]);
  r.values(t);
}

// Depends on Vec3 keeping its three components next to each other behind data().
void read_vec(FlowReader& r, Vec3& v) { read_reals(r, v.data(), 3); }

// Text is limited to 80 characters after it has been read: a name of 90 characters loses its last
// 10 without a message, and a shorter one is kept without padding.
void read_text(FlowReader& r, std::string& s) {
  r.values({&s});
  if (s.size() > 80) s.resize(80);
}

// From here on come the tests that read_int and read_real take as their ok argument. They see the
// value alone; a check that involves another setting has to be written in the row's own lambda or,
// for damping, in read_damping.
bool any_int(int) { return true; }
bool any_real(double) { return true; }
bool zero_one(int v) { return in(v, 0, 1); }
bool one_two_three(int v) { return in(v, 1, 3); }
bool core_model(int v) { return in(v, 0, 4); }
bool at_least_one(int v) { return v >= 1; }
bool non_negative_int(int v) { return v >= 0; }
bool non_negative(double v) { return v >= 0.0; }
bool positive(double v) { return v > 0.0; }

// A damping entry: the last three values must not be negative, the first only
// once the damping layers are known to be on.
void read_damping(FlowReader& r, double* v, const char* msg) {
  read_reals(r, v, 4);
  // The three values are tested whatever isDamping says. With 5 2 -1 2 the entry is refused even
  // when the layers are off, since v[2] is negative.
  const bool rest = v[1] >= 0.0 && v[2] >= 0.0 && v[3] >= 0.0;
  // The list -1 2 2 2 passes while isDamping is not 1 and is refused once it is 1. Since the
  // switch is itself a key of the second group, the outcome depends on whether its line comes
  // before this entry in the file.
  r.check(rest && (cfg.isDamping != 1 || v[0] >= 0.0), msg);
}

// Keys needed before the others. The number of bodies has to be known before sys.bodies can be
// allocated, and the body entries can be stored only after that. Having isFS from this pass also
// lets the free surface checks of the second group rely on it wherever its line stands in the
// file.
const KeyDef pass1Keys[] = {
    {"No. bodies", R"(Error ! Wrong input for "No. bodies". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.nBodies, at_least_one,
                R"(Error ! Wrong input for "No. bodies". At least 1 body should exist !.)");
     }},
    {"Free Surface ?", R"(Error ! Wrong input for "Free surface ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(
           r, cfg.isFS, [](int v) { return in(v, 0, 5); },
           R"(Error ! Wrong input value for "Free surface ?". Input value should be 0, 1, 2, 3 or 4 !)");
     }},
    // OpenMP needs at least one thread
    {"No. cores ", R"(Error ! Wrong input for " No. cores ". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.nCores, at_least_one,
                R"(Error ! Wrong input for " No. cores ". At least 1 core should be used !.)");
     }},
    {"Double body ?", R"(Error ! Wrong input for "Double body ?". Check flow.dat file.)",
     [](FlowReader& r) {
       // One number in the file stands for two flags. It is preset from the current flags, so if
       // the reading leaves code untouched, the lines below write the same state back: isDB 1 with
       // isAntiSym 1 gives 2, isDB 1 alone gives 1, and anything else gives 0.
       int code = cfg.isDB == 1 ? (cfg.isAntiSym == 1 ? 2 : 1) : 0;
       read_int(
           r, code, [](int v) { return in(v, 0, 2); },
           R"(Error ! Wrong input value for "Double body ?". Input value should be 0, 1 or 2 !)");
       // Splits the number again: 0 gives isDB 0 and isAntiSym 0, 1 gives 1 and 0, 2 gives 1 and
       // 1. Both flags are assigned each time, so isAntiSym cannot remain set from an earlier
       // entry when isDB goes back to 0.
       cfg.isDB = code >= 1 ? 1 : 0;
       cfg.isAntiSym = code == 2 ? 1 : 0;
     }},
};

// Looked up by read_first_group_key, apart from the second group. No key text occurs in more than
// one of the three global tables, so the order in which a caller tries them does not change which
// row reads a key. Keep it that way when adding rows.
const KeyDef firstGroupKeys[] = {
    {"Name", "Error ! Wrong input for the simulation name. Check flow.dat file.",
     [](FlowReader& r) { read_text(r, cfg.simName); }},
    {"Restart", "Error ! Wrong input for restart value. Check flow.dat file.",
     [](FlowReader& r) { read_int(r, cfg.restartStep, any_int, ""); }},
    {"Free stream velocities", "Error ! Wrong input for velocities. Check flow.dat file.",
     [](FlowReader& r) { read_vec(r, cfg.vInf); }},
    {"Fluid density", "Error ! Wrong input for the density. Check flow.dat file.",
     [](FlowReader& r) { read_real(r, cfg.rho, any_real, ""); }},
    {"Number of time steps", "Error ! Wrong input for the number of time step. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(
           r, cfg.nSteps, at_least_one,
           "Error ! Wrong input for the number of time step. At least one time step must be computed !.");
     }},
    {"Time step value", "Error ! Wrong input for the time step. Check flow.dat file.",
     [](FlowReader& r) {
       read_real(r, cfg.dt, non_negative,
                 "Error ! Wrong input for the time step. Time step should be positive !.");
     }},
    {"Kutta condition", "Error ! Wrong input for the Kutta condition type. Check flow.dat file.",
     [](FlowReader& r) { read_int(r, cfg.kuttaType, any_int, ""); }},
};

// One table serves all bodies; the Body& argument selects where the values go. The texts are what
// body_sub_key leaves after removing the body label, so the line "Body 2: Mesh: Rotations" is
// looked up here as "Mesh: Rotations".
const BodyKeyDef bodyKeys[] = {
    {"Lifting", R"(Error ! Wrong input for the "Lifting" value. Check flow.dat file.)",
     [](FlowReader& r, Body& b) { r.values({&b.isLifting}); }},
    {"Mesh", "Error ! Wrong input for the mesh file. Check flow.dat file.",
     [](FlowReader& r, Body& b) {
       // Uses whole_line and not values, so the path is taken as a line of text. Cutting at 100 is
       // harmless for shorter text, and an empty line simply gives an empty path.
       b.meshFile = r.whole_line().substr(0, 100);  // a path field of 100 characters
       // Counted over all bodies together. The set of given keys could not supply this number,
       // because it records "Mesh" without saying for which body or how often.
       ++r.meshCount;
     }},
    {"Mesh: Translations", "Error ! Wrong input for the translations. Check flow.dat file.",
     [](FlowReader& r, Body& b) { read_vec(r, b.translation); }},
    {"Mesh: Rotations", "Error ! Wrong input for the rotations. Check flow.dat file.",
     [](FlowReader& r, Body& b) { read_vec(r, b.rotation); }},
    {"Mesh: Center of rotations", "Error ! Wrong input for the center of rotations. Check flow.dat file.",
     [](FlowReader& r, Body& b) { read_vec(r, b.rotationCenter); }},
};

// Separator message shared by the four vortex core and vortex radius rows, wake and body alike; a
// change of wording affects them all.
const char* const boxMsg = "Error ! Wrong input for the wake box method. Check flow.dat file.";
const char* const coreMsg = "Error ! Wrong input for the wake box method. Value should be 0,1,2,3 or 4";
// Shared by the ramp type row and the ramp duration row.
const char* const rampSepMsg =
    "Error ! Wrong input for the velocity ramp type interval. Check flow.dat file.";

// The remaining global keys. Rows are independent of their place in this table, but checks that
// look at another setting see it as it stands when the line is read. For a setting of this same
// table, that depends on the order of lines in the file.
const KeyDef secondGroupKeys[] = {
    // wake and vortex cores
    {"Wake: limitation method ?", "Error ! Wrong input for the wake limitation method. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.wakeLimit, zero_one,
                "Error ! Wrong input for the wake limitation method. Value should be 0 or 1");
     }},
    {"Wake: limitation: value",
     "Error ! Wrong input for the maximum number of wake line. Check flow.dat file.",
     [](FlowReader& r) { read_int(r, cfg.maxWakeRows, any_int, ""); }},
    {"Wake: vortex core ?", boxMsg,
     [](FlowReader& r) { read_int(r, cfg.wakeCoreModel, core_model, coreMsg); }},
    {"Wake: vortex radius ?", boxMsg, [](FlowReader& r) { read_real(r, cfg.wakeCoreRadius, any_real, ""); }},
    {"Body: vortex core ?", boxMsg,
     [](FlowReader& r) {
       read_int(r, cfg.coreModel, core_model, coreMsg);
       // Derived here so that the switch follows the model each time the entry is read: model 0
       // gives 0, models 1 to 4 give 1. Code that sets coreModel elsewhere has to update
       // isBodyCore as well.
       cfg.isBodyCore = cfg.coreModel >= 1 ? 1 : 0;
     }},
    {"Body: vortex radius ?", boxMsg, [](FlowReader& r) { read_real(r, cfg.coreRadius, any_real, ""); }},
    // free surface
    {"Free Surface: initial position", "Error ! Wrong input for FS initial position. Check flow.dat file.",
     [](FlowReader& r) { read_real(r, cfg.zFS, any_real, ""); }},
    {"Free Surface: boundaries", "Error ! Wrong input for the FS boundaries. Check flow.dat file.",
     [](FlowReader& r) {
       read_reals(r, cfg.fsBounds, 4);
       // For other values of isFS the four numbers are stored but may be in any order. isFS comes
       // from the first pass, so its value from the file is already in place here.
       if (cfg.isFS != 1 && cfg.isFS != 5) return;
       // The limits are two pairs, each strictly increasing: -10 20 -5 5 passes, while -10 -10 -5
       // 5 stops here because equal limits leave no extent.
       r.check(cfg.fsBounds[0] < cfg.fsBounds[1],
               "Error ! Wrong input for the FS boundaries. Second value should be greater then the first.");
       r.check(cfg.fsBounds[2] < cfg.fsBounds[3],
               "Error ! Wrong input for the FS boundaries. Fourth value should be greater then the third.");
     }},
    {"Free Surface: no. panels", "Error ! Wrong input for the FS number of panels. Check flow.dat file.",
     [](FlowReader& r) {
       r.values({&cfg.fsNPanels[0], &cfg.fsNPanels[1]});
       // Same condition on isFS as for the boundaries: with other values the entry is stored
       // without this check. If the set of values that need panels changes, both rows have to
       // follow.
       r.check((cfg.isFS != 1 && cfg.isFS != 5) || cfg.fsNPanels[0] >= 1,
               "Error ! Wrong input for the FS number of panels. Value should be at least 1.");
     }},
    {"Free Surface: panels distribution",
     "Error ! Wrong input for the FS panels distribution. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.fsDistrib, zero_one,
                "Error ! Wrong input for the FS panels distribution. Value should be 0 or 1.");
     }},
    {"Free Surface: damping layers ? ", R"(Error ! Wrong input for "damping layers". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.isDamping, zero_one,
                R"(Error ! Wrong input for "damping layers". Value should be 0 or 1.)");
     }},
    {"Free Surface: damping distances ",
     R"(Error ! Wrong input for "damping distances". Check flow.dat file.)",
     [](FlowReader& r) {
       read_damping(r, cfg.dampDist,
                    R"(Error ! Wrong input for "damping distances". Distance should be positive.)");
     }},
    {"Free Surface: damping strength ", R"(Error ! Wrong input for "damping strength". Check flow.dat file.)",
     [](FlowReader& r) {
       read_damping(r, cfg.dampStrength,
                    "Error ! Wrong input for FS damping strength. Strength should be positive.");
     }},
    {"Double body: FS ?", R"(Error ! Wrong input for "Double body: FS ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.isDBFS, zero_one,
                R"(Error ! Wrong input for "Double body: FS ?". Value should be 0, 1 or 2.)");
     }},
    // time scheme, iterations and ramp
    {"Steady ?", R"(Error ! Wrong input for "steady ?". Check flow.dat file.)",
     [](FlowReader& r) {
       // Kept in the reader and not in cfg, so after this entry alone no setting of the run has
       // changed. Whatever depends on it must take it from the reader while that still exists.
       read_int(r, r.steadyValue, zero_one,
                R"(Error ! Wrong input for "steady ?". Should be 0 or 1. Check flow.dat file.)");
     }},
    {"Time order", "Error ! Wrong input for the the time. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.timeOrder, one_two_three,
                "Error ! Wrong input for time order. Value should be 1,2 or 3.");
     }},
    {"Upwind order", "Error ! Wrong input for the upwind order. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.upwindOrder, one_two_three,
                "Error ! Wrong input for upwind order. Value should be 1,2 or 3.");
     }},
    {"NL conv order", "Error ! Wrong input for the NL conv order. Check flow.dat file.",
     [](FlowReader& r) { read_real(r, cfg.nlTol, any_real, ""); }},
    {"NL max. iter", R"(Error ! Wrong input for "NL max. iter". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.nlMaxIter, at_least_one,
                R"(Error ! Wrong input for "NL max. iter". Value should be at least 1.)");
     }},
    {"Velocity ramp", rampSepMsg,
     [](FlowReader& r) {
       read_int(
           r, cfg.rampType, [](int v) { return in(v, 0, 2); },
           "Error ! Wrong input for the velocity ramp type interval. Value should be 0, 1 or 2.");
     }},
    {"Velocity ramp: duration", rampSepMsg,
     [](FlowReader& r) {
       read_real(r, cfg.rampTime, non_negative,
                 "Error ! Wrong input for the velocity ramp duration. Value should be positive.");
     }},
    {"Check convergence ?", R"(Error ! Wrong input for "check convergence ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(
           r, cfg.convWindow, non_negative_int,
           R"(Error ! Wrong input for "check convergence ?". Should be greater than 0. Check flow.dat file.)");
     }},
    {"Convergence tolerance ?", R"(Error ! Wrong input for  "convergence tolerance". Check flow.dat file.)",
     [](FlowReader& r) {
       read_real(
           r, cfg.convTol, positive,
           R"(Error ! Wrong input for "convergence tolerance". Should be greater than 0. Check flow.dat file.)");
     }},
    // solvers and numerics
    {"Linear solver", R"(Error ! Wrong input for "Linear solver". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.linSolver, zero_one,
                R"(Error ! Wrong input for "Linear solver". Value should be 0 or 1.)");
     }},
    {"GMRES: m", R"(Error ! Wrong input for "GMRES: m". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.gmresM, at_least_one,
                R"(Error ! Wrong input for "GMRES: m". Value should be greater then 0.)");
     }},
    {"GMRES: n", R"(Error ! Wrong input for "GMRES: n". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.gmresN, at_least_one,
                R"(Error ! Wrong input for "GMRES: n". Value should be greater then 0.)");
     }},
    {"GMRES: tolerance", R"(Error ! Wrong input for "GMRES: tolerance". Check flow.dat file.)",
     [](FlowReader& r) {
       read_real(r, cfg.gmresTol, positive,
                 R"(Error ! Wrong input for "GMRES: tolerance". Value should be greater then 0.)");
     }},
    {"Expert: gradient method",
     "Error ! Wrong input for the gradient computation method. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.gradMethod, zero_one,
                "Error ! Wrong input for the gradient computation method. Value should be 0 or 1.");
     }},
    // output
    {"Results format", R"(Error ! Wrong input for "Results format". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.resultsFormat, zero_one,
                R"(Error ! Wrong input for "Results format". Value should be 0 or 1.)");
     }},
    {"Probes interval", "Error ! Wrong input for the probes interval. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.probeInterval, non_negative_int,
                "Error ! Wrong input for the probes interval. Value should be at least 1.");
     }},
    {"Save results", "Error ! Wrong input for the saving interval. Check flow.dat file.",
     [](FlowReader& r) {
       read_int(r, cfg.saveInterval, at_least_one,
                "Error ! Wrong input for the saving interval. Value should be at least 1.");
     }},
    {"Save 2D ?", R"(Error ! Wrong input for the "Save 2D ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.save2D, zero_one,
                R"(Error ! Wrong input for the "Save 2D ?". Value should be 0 or 1.)");
     }},
    {"Output APAME ?", R"(Error ! Wrong input for "APAME". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.outApame, zero_one, R"(Error ! Wrong input for "APAME". Value should be 0 or 1.)");
     }},
    {"Output beam ?", R"(Error ! Wrong input for "output beam". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.outBeam, zero_one,
                R"(Error ! Wrong input for "output beam". Value should be 0 or 1.)");
     }},
    {"Reference point", "Error ! Wrong input for reference points for moments. Check flow.dat file.",
     [](FlowReader& r) { read_vec(r, cfg.refPoint); }},
    {"User library", "Error ! Wrong input for the user library. Check flow.dat file.",
     [](FlowReader& r) { read_text(r, cfg.userLib); }},
    {"Verbose ?", R"(Error ! Wrong input for "VERBOSE". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.verbose, zero_one, R"(Error ! Wrong input for "VERBOSE". Value should be 0 or 1.)");
     }},
    // boundary-layer coupling
    {"Boundary layer ?", R"(Error ! Wrong input for "Boundary layer ?". Check flow.dat file.)",
     [](FlowReader& r) {
       // Held in the reader like the steady value, whereas the other boundary-layer entries below
       // write directly to cfg.
       read_int(r, r.blValue, zero_one,
                R"(Error ! Wrong input for "Boundary layer ?". Value should be 0 or 1.)");
     }},
    {"Boundary layer : frequency",
     R"(Error ! Wrong input for "Boundary layer : frequency". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.blFreq, at_least_one,
                R"(Error ! Wrong input for "Boundary layer : frequency". Value should greater than 0.)");
     }},
    {"Boundary layer : start", R"(Error ! Wrong input for "Boundary layer : start". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.blStart, at_least_one,
                R"(Error ! Wrong input for "Boundary layer : start". Value should greater than 0.)");
     }},
    {"Boundary layer : relax", R"(Error ! Wrong input for "Boundary layer : relax". Check flow.dat file.)",
     [](FlowReader& r) {
       read_real(r, cfg.blRelax, positive,
                 R"(Error ! Wrong input for "Boundary layer : relax". Value should be greater than 0.)");
       // Second half of the range test, which together with positive above gives 0 < blRelax <= 1:
       // 0.3 and 1.0 pass, 0 stops at the first check, and 1.2 stops here with its own message.
       r.check(cfg.blRelax <= 1.0,
               R"(Error ! Wrong input for "Boundary layer : relax". Value should not exceed 1.)");
     }},
    // dynamic positioning of body 1
    {"Dynamic positioning ?", R"(Error ! Wrong input for "Dynamic positioning ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.isDP, zero_one,
                R"(Error ! Wrong input for "Dynamic positioning ?". Value should be 0 or 1.)");
     }},
    {"Dynamic positioning: start",
     R"(Error ! Wrong input for "Dynamic positioning: start". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.dpStart, non_negative_int,
                R"(Error ! Wrong input for "Dynamic positioning: start". Value should be positive.)");
     }},
    {"Dynamic positioning: frequency",
     R"(Error ! Wrong input for "Dynamic positioning: frequency". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.dpFreq, non_negative_int,
                R"(Error ! Wrong input for "Dynamic positioning: frequency". Value should be positive.)");
     }},
    {"Dynamic positioning: reference point",
     R"(Error ! Wrong input for "Dynamic positioning: reference point". Check flow.dat file.)",
     [](FlowReader& r) { read_vec(r, cfg.dpRefPoint); }},
    {"Dynamic positioning: target forces",
     R"(Error ! Wrong input for "Dynamic positioning: target forces". Check flow.dat file.)",
     [](FlowReader& r) { read_reals(r, cfg.dpTarget, 2); }},
    {"Dynamic positioning: accelerate ?",
     R"(Error ! Wrong input for "Dynamic positioning: accelerate ?". Check flow.dat file.)",
     [](FlowReader& r) {
       read_int(r, cfg.dpAccel, zero_one,
                R"(Error ! Wrong input for "Dynamic positioning: accelerate ?". Value should be 0 or 1.)");
     }},
    {"Dynamic positioning: tolerance",
     R"(Error ! Wrong input for "Dynamic positioning: tolerance". Check flow.dat file.)",
     [](FlowReader& r) {
       read_real(r, cfg.dpTol, non_negative,
                 R"(Error ! Wrong input for "Dynamic positioning: tolerance". Value should be positive.)");
     }},
};

}  // namespace

// True means the key was found and its entry has been read; false means that this table does not
// hold it and nothing was consumed. The other read functions below answer in the same way.
bool read_pass1_key(FlowReader& r, const std::string& key) {
  return read_entry(r, std::begin(pass1Keys), std::end(pass1Keys), key);
}

// Recognises a key of the first pass without reading its entry or changing cfg, which a later pass
// needs to tell such a key from an unknown one. The comparison must stay the same as in
// read_entry, or the two would disagree about keys whose table text ends in blanks.
bool is_pass1_key(const std::string& key) {
  return std::any_of(std::begin(pass1Keys), std::end(pass1Keys),
                     [&](const KeyDef& d) { return rtrim(d.key) == key; });
}

bool read_first_group_key(FlowReader& r, const std::string& key) {
  return read_entry(r, std::begin(firstGroupKeys), std::end(firstGroupKeys), key);
}

// sys.bodies(body) is evaluated before the sub-key is looked up, so the array must be allocated
// and body must be a valid index even when subKey turns out to be unknown.
bool read_body_key(FlowReader& r, int body, const std::string& subKey) {
  return read_entry(r, std::begin(bodyKeys), std::end(bodyKeys), subKey, sys.bodies(body));
}

bool read_second_group_key(FlowReader& r, const std::string& key) {
  return read_entry(r, std::begin(secondGroupKeys), std::end(secondGroupKeys), key);
}

// Built from the same tables that do the reading, so a new row shows up here by itself, while a
// new table needs its own loop. The texts are copied untrimmed, in table order: first pass, first
// group, second group.
FlowKeyTexts flow_key_texts() {
  FlowKeyTexts t;
  for (const KeyDef& d : pass1Keys) t.global.push_back(d.key);
  for (const KeyDef& d : firstGroupKeys) t.global.push_back(d.key);
  for (const KeyDef& d : secondGroupKeys) t.global.push_back(d.key);
  for (const BodyKeyDef& d : bodyKeys) t.body.push_back(d.key);
  return t;
}

// Tells whether key is an entry of this body and, if so, puts the rest of it in subKey. On false
// subKey keeps its old content, so a caller can try one body number after another with the same
// string.
bool body_sub_key(const std::string& key, int body, std::string& subKey) {
  const std::string label = "Body " + std::to_string(body);
  // A key shorter than the label compares as different, so the accesses below are reached only
  // when the whole label is present. The digit test that follows keeps "Body 12: Mesh" from being
  // taken for body 1, whose label "Body 1" is also its beginning.
  if (key.compare(0, label.size(), label) != 0) return false;
  // the character after the number (a blank past the end of the key) must not be a digit
  if (key.size() > label.size() && key[label.size()] >= '0' && key[label.size()] <= '9') return false;
  // Drops the label and one separator character, whatever that character is, then the leading
  // blanks. For "Body 1: Mesh" the label has 6 characters, so the text from position 7 on, "
  // Mesh", becomes "Mesh". With "Body 1" or "Body 1:" nothing is left and subKey is empty; the
  // function still returns true, and read_body_key then finds no row for it.
  subKey = key.size() > label.size() + 1 ? ltrim(key.substr(label.size() + 1)) : std::string();
  return true;
}

}  // namespace tarvik

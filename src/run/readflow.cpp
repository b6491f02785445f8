// Reading the flow file: the two passes over its boxed entries, the body
// array allocated between them, and the checks on the entries once the whole
// file is read (required entries and combinations, first failure wins).
#include "run/readflow.hpp"

#include <cmath>
#include <filesystem>

#include "run/bodylayout.hpp"
#include "run/flowgrammar.hpp"
#include "run/flowreader.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/vecmath.hpp"

namespace tarvik {
namespace {

const char* const notFoundMsg =
    "Input file flow.dat not found ! Put the flow.dat file and the executable in the same folder or use "
    "argument 'flow='";

void open_flow_file(FlowReader& r) {
  std::error_code ec;
  if (!std::filesystem::exists(paths.flowFile, ec)) stop_run(notFoundMsg);
  // a FIFO, device or folder is never opened: it could be read without end
  if (!std::filesystem::is_regular_file(paths.flowFile, ec) || !r.src.load(paths.flowFile))
    stop_run("Error when opening flow.dat");
}

// Pass 1: only the keys that size the body array.
void read_pass1(FlowReader& r) {
  r.scan.rewind();
  std::string key;
  while (r.scan.next_key(key)) {
    r.lastKey = key;
    read_pass1_key(r, key);
    if (r.atEnd) return;
  }
}

// Each body needs a "Mesh" entry of its own: a count of bodies above the
// number of entries in the file can never be met, and would size the body
// array (and the per-key loops of pass 2) by a number the file cannot name.
void check_body_count(FlowReader& r) {
  r.scan.rewind();
  std::int64_t entries = 0;
  std::string key;
  while (r.scan.next_key(key)) ++entries;
  if (cfg.nBodies > entries)
    stop_run(R"(Error ! Wrong input for "No. bodies". The flow file cannot name )" +
             std::to_string(cfg.nBodies) + " bodies: it holds " + std::to_string(entries) + " entries.");
}

// The body number that a per-body key "Body j..." names, 0 when it names none.
int named_body(const std::string& key) {
  const std::string label = "Body ";
  if (key.compare(0, label.size(), label) != 0) return 0;
  std::size_t i = label.size();
  if (i >= key.size() || key[i] < '1' || key[i] > '9') return 0;
  std::int64_t j = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    j = 10 * j + (key[i] - '0');
    if (j > cfg.nBodies) return 0;
  }
  return static_cast<int>(j);
}

// A box whose key no group knows is passed over as before, but a misspelt key
// would leave its default in place without a word: one warning per box.
void warn_unknown_key(const std::string& key) {
  WRITEMSG("Warning ! Unknown key \"" + key + "\" in file flow.dat: this entry is ignored.");
}

// Pass 2: the first group, the per-body keys (whose sub-key then stands for
// the key), the second group.
void read_pass2(FlowReader& r) {
  r.scan.rewind();
  r.atEnd = false;
  std::string key;
  while (r.scan.next_key(key)) {
    r.lastKey = key;
    const std::string boxKey = key;
    bool known = read_first_group_key(r, key);
    if (!known) {
      // The bodies are tried in increasing order and a match replaces the key
      // by its sub-key, so only a body numbered higher than the last match
      // can match again: go straight to the body that the key names.
      for (int j = named_body(key); j >= 1 && !r.atEnd;) {
        std::string sub;
        body_sub_key(key, j, sub);
        key = sub;
        r.lastKey = sub;
        known = read_body_key(r, j, key) || known;
        const int next = named_body(key);
        j = next > j ? next : 0;
      }
      if (!r.atEnd) known = read_second_group_key(r, key) || known;
    }
    // An empty key (a row of plus signs read as a key line) names nothing to warn of.
    if (!known && !r.atEnd && !boxKey.empty() && !is_pass1_key(boxKey)) warn_unknown_key(boxKey);
    if (r.atEnd) return;
  }
}

bool fs_grid_built() { return cfg.isFS != 0 || (cfg.isDB == 1 && cfg.isDBFS == 1); }

bool any_body_lifts() {
  for (int j = 1; j <= cfg.nBodies; ++j)
    if (sys.bodies(j).isLifting == 1) return true;
  return false;
}

// The stream sets the reference length (along its direction) and, squared,
// every pressure and force; the wake reaches |vInf| dt nSteps downstream and
// the kernels square its distances. Values that the reading accepts but that
// would turn these non-finite are refused here.
void check_stream_scales() {
  const double speed = VECNORM(cfg.vInf);
  if (!(speed > 0.0))
    stop_run(
        "Error ! Wrong input for velocities. The free stream velocity should not be zero. Check flow.dat "
        "file.");
  if (!std::isfinite(0.5 * cfg.rho * speed * speed))
    stop_run(
        "Error ! Wrong input for velocities. With this fluid density the dynamic pressure 0.5 rho V^2 "
        "of the free stream is not finite. Check flow.dat file.");
  const double wakeLength = speed * cfg.dt * cfg.nSteps;
  if (!std::isfinite(wakeLength * wakeLength))
    stop_run("Error ! Wrong input for the time step. The wake length " + ff::E(wakeLength, 12, 5) +
             " m (free stream x time step x number of time steps) is too large. Check flow.dat file.");
}

}  // namespace

void FlowReader::values(const std::vector<ListTarget>& targets) {
  const ListStatus st = list_read(src, targets);
  if (st == ListStatus::BadValue) read_error();
  if (st == ListStatus::EndOfFile) atEnd = true;
  // A real out of the double range reads as an infinity: no routine of the
  // run can use it, so it is refused with its key.
  for (const ListTarget& t : targets)
    if (auto* pd = std::get_if<double*>(&t); pd && !std::isfinite(**pd))
      stop_run("Error ! Wrong input for \"" + lastKey +
               "\". Values should be finite numbers. Check flow.dat file.");
}

std::string FlowReader::whole_line() {
  std::string line;
  if (!src.next(line)) {
    atEnd = true;
    return {};
  }
  return rtrim(ltrim(line));
}

void FlowReader::check(bool ok, const std::string& message) const {
  if (!ok) stop_run(message);
}

void FlowReader::read_error() const { stop_run("Error for input \"" + lastKey + "\" in file flow.dat !"); }

void check_flow_entries(const FlowReader& r) {
  auto has = [&r](const char* key) { return r.given.count(key) > 0; };
  auto need = [](bool ok, const char* message) {
    if (!ok) stop_run(message);
  };
  need(has("No. bodies"), "Error ! Number of bodies must be provided in the input file !");
  need(has("Free stream velocities"), "Error ! Far field velocity must be provided in the input file !");
  need(has("Fluid density"), "Error ! Fluid density must be provided in the input file !");
  need(has("Number of time steps"), "Error ! Number of time steps must be provided in the input file !");
  need(has("Time step value"), "Error ! Time step values must be provided in the input file !");
  need(cfg.wakeLimit != 1 || has("Wake: limitation: value"),
       "Error ! If the wake limitation method equals 1, maximum number of wake lines must be provided in the "
       "input file !");
  if (cfg.isFS != 0) {
    need(has("Free Surface: initial position"),
         "Error ! When free surface is considered, the initial free surface z position must be provided in "
         "the "
         "input file !");
    need(has("Free Surface: no. panels"),
         "Error ! When free surface is considered, number of panels used for the free surface must be "
         "provided in "
         "the input file !");
    need(has("Free Surface: boundaries"),
         "Error ! When free surface is considered, boundaries used for the free surface must be provided in "
         "the "
         "input file !");
    if (cfg.isFS == 5) {
      need(cfg.isDamping != 1, "Error ! Damping layers not implemented yet for isFS=5!");
      need(cfg.rampType == 0, "Error ! Velocity ramp does not work with implementation of isFS=5!");
    }
  }
  need(cfg.isDB != 1 || has("Free Surface: initial position"),
       "Error ! The initial free surface z position must be provided in the input file when double body "
       "formulation is used !");
  if (cfg.isDBFS == 1 && cfg.isDB == 1) {
    need(has("Free Surface: no. panels"),
         "Error ! Double body formulation : the number of panels used for the free surface must be provided "
         "in "
         "the input file to output the FS elevation !");
    need(has("Free Surface: boundaries"),
         "Error ! Double body formulation : the boundaries used for the free surface must be provided in the "
         "input file to output the FS elevation !");
  }
  need(cfg.rampType == 0 || has("Velocity ramp: duration"),
       "Error ! When a velocity ramp is used, the ramp duration must be provided in the input file !");
  if (cfg.isDamping == 1) {
    need(has("Free Surface: damping strength"),
         "Error ! When damping layers are used for the free surface, the damping strength must be provided "
         "in the "
         "input file !");
    need(has("Free Surface: damping distances"),
         "Error ! When damping layers are used for the free surface, the damping distances must be provided "
         "in "
         "the input file !");
  }
  need(cfg.isFS == 0 || cfg.isDB != 1,
       "Error ! Symetric bodies should not exist when an explicit free surface is used ! ");
  need(r.meshCount == cfg.nBodies,
       "Error ! Number of mesh files provided is different than the number of bodies. Check flow.dat file.");
  need(cfg.fsDistrib == 0,
       "Error ! Variable panels distribution for the surface not yet implemented ! Check flow.dat file.");
  need(!(cfg.coreModel >= 1 && cfg.coreModel <= 4 && cfg.coreRadius == 0.0),
       "Error ! A vortex core model is used for the body, you need to provide the minimum radius \"Body: "
       "vortex "
       "radius ?\" ! Check flow.dat file.");
  need(!(cfg.wakeCoreModel >= 1 && cfg.wakeCoreModel <= 4 && cfg.wakeCoreRadius == 0.0),
       "Error ! A vortex core model is used for the wake, you need to provide the minimum radius \"Wake: "
       "vortex "
       "radius ?\" ! Check flow.dat file.");

  // Values that the reading accepts but the run cannot use: a zero time step
  // where the run divides by it (the unsteady pressure term, the wake, the
  // free surface) or needs time to pass (a velocity ramp), a wake limited to less than one row, a steady
  // folded free surface (its operator is singular without the time term), a Kutta type no resolution knows, a
  // degenerate free-surface grid, negative damping layers, and a zero positioning period (a division by
  // zero).
  const bool steady = r.steadyValue == 1;  // cfg.isSteady is set after these checks
  need(cfg.dt != 0.0 || (steady && !any_body_lifts() && cfg.isFS == 0 && cfg.rampType == 0),
       "Error ! Wrong input for the time step. Time step should be positive !.");
  need(cfg.wakeLimit != 1 || cfg.maxWakeRows >= 2,
       "Error ! Wrong input for the maximum number of wake line. At least 2 lines are needed when the wake "
       "is limited.");
  need(cfg.isFS != 5 || !steady, "Error ! Steady computation does not work with implementation of isFS=5!");
  need(!any_body_lifts() || (cfg.kuttaType >= 0 && cfg.kuttaType <= 2),
       "Error ! Wrong input for the Kutta condition type. Value should be 0, 1 or 2.");
  if (fs_grid_built()) {
    need(cfg.fsBounds[0] < cfg.fsBounds[1],
         "Error ! Wrong input for the FS boundaries. Second value should be greater then the first.");
    need(cfg.fsBounds[2] < cfg.fsBounds[3],
         "Error ! Wrong input for the FS boundaries. Fourth value should be greater then the third.");
    need(cfg.fsNPanels[0] >= 2 && cfg.fsNPanels[1] >= 2,
         "Error ! Wrong input for the FS number of panels. At least 2 panels are needed in each direction.");
  }
  if (cfg.isDamping == 1) {
    for (double d : cfg.dampDist)
      need(d >= 0.0, "Error ! Wrong input for \"damping distances\". Distance should be positive.");
    for (double s : cfg.dampStrength)
      need(s >= 0.0, "Error ! Wrong input for FS damping strength. Strength should be positive.");
  }
  need(cfg.isDP != 1 || cfg.dpFreq >= 1,
       "Error ! Wrong input for \"Dynamic positioning: frequency\". Value should be positive.");
}

void READFLOW() {
  FlowReader r;
  open_flow_file(r);
  WRITEMSG(
      "++++++++++++++++++++++++++++++ Start reading input file flow.dat +++++++++++++++++++++++++++++++");
  read_pass1(r);
  check_body_count(r);
  size_body_arrays();
  read_pass2(r);
  check_flow_entries(r);
  check_stream_scales();
  complete_flow_input(r);
}

}  // namespace tarvik

// Start-up of a run: command line and log file, status "running", banner,
// flow file, the ParaView time-series folder, the thread count and the body
// meshes.
#include <omp.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "output/writeparaview.hpp"
#include "run/fortfmt.hpp"
#include "run/inputfiles.hpp"
#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/readcmdline.hpp"
#include "run/readflow.hpp"
#include "run/readmesh.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "run/writebanner.hpp"

namespace tarvik {
namespace {

// The name of a collection of the ParaView writers, whose pieces lie in
// "paraview_time_series".
bool is_series_collection(const std::string& name) {
  const std::string end = "_Tarvik.pvd";
  const bool ours = name.rfind("Cp_body_", 0) == 0 || name.rfind("Wake_body_", 0) == 0 ||
                    name.rfind("free_surface", 0) == 0;
  return ours && name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// True when path is a collection that a run made: a regular file (looked at
// without waiting on a FIFO) that begins as the writer begins one. A name
// alone proves nothing: a flow file or a mesh may be named so.
bool made_by_a_run(const std::filesystem::path& path) {
  const std::string start = kCollectionStart;
  return read_regular_head(path.string(), start.size()) == start;
}

// True when someone may write the file: one its owner made read-only is
// kept, and the writer refuses it should the run write that collection.
bool writable(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (fs::status(path, ec).permissions() & w) != fs::perms::none && !ec;
}

// Empties the time-series folder "paraview_time_series" of workDir (made anew)
// and leaves every other folder as it is. The collections of an earlier run
// go with their pieces, so that a run stopped before it writes its own leaves
// none that lists missing pieces; a file named like one that is an input of
// this run, that no run made or that its owner made read-only, stays. Failures are left to the writers,
// which stop with their own message when they cannot create their files.
void prepare_paraview_folder() {
  namespace fs = std::filesystem;
  const fs::path series = (paths.workDir.empty() ? fs::path(".") : fs::path(paths.workDir)) / kSeriesFolder;
  const std::string input = input_inside(series.string());
  if (!input.empty())
    stop_run("Error ! The input file " + input + " lies in the folder " + series.string() +
             ", which a run with ParaView results empties: the run stops and leaves it as it is.");
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(series, ec))) fs::remove_all(series, ec);
  std::vector<fs::path> collections;
  for (fs::directory_iterator it(series.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (is_series_collection(p.filename().string()) && input_named_by(p.string()).empty() &&
        made_by_a_run(p) && writable(p))
      collections.push_back(p);
  }
  for (const fs::path& p : collections) fs::remove(p, ec);
  fs::create_directory(series, ec);
}

}  // namespace

void startup(int argc, char** argv) {
  sys.dbfsGrid = Body{};
  READCMDLINE(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  WRITESTATUS(-1);
  WRITEBANNER();
  READFLOW();
  if (cfg.resultsFormat == 1) prepare_paraview_folder();
  // More threads than the machine has cores only make the run slower, and a
  // count in the tens of thousands exhausts the threads' stacks.
  const int cores = std::max(1, omp_get_num_procs());
  if (cfg.nCores > cores) {
    WRITEMSGLINE("No. cores lowered from " + ff::I0(cfg.nCores) + " to " + ff::I0(cores) +
                 ", the cores of this machine.");
    cfg.nCores = cores;
  }
  // The threads of the run are made by the main thread, whose flush-to-zero
  // and denormals-are-zero modes (set by RUNCASE first of all) they inherit;
  // no team is started here, which on a busy machine would wait for every one
  // of its threads to be scheduled.
  omp_set_num_threads(cfg.nCores);
  state.simTime = 0.0;
  for (int i = 1; i <= cfg.nBodies; ++i) READMESH(i);
  check_stop_signal();
  state.Nb = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) state.Nb += sys.bodies(i).nPanels;
}

}  // namespace tarvik

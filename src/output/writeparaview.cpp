// ParaView time series of the bodies, their wakes and the free surface: per
// call one structured-grid piece per surface and one entry per series in its
// ".pvd" collection, rewritten whole each time it grows; the last step writes
// "_last_" pieces.
#include "output/writeparaview.hpp"

#include <fstream>

#include "output/vtsfile.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

std::string piece_name(const Series& s, ResultStep step, int it, const std::string& suffix) {
  if (step == ResultStep::Last) return s.stem + "_last_Tarvik" + suffix + ".vts";
  return s.stem + "_Tarvik" + suffix + "_" + ff::I0(it) + ".vts";
}

// The collection lies in the working folder, so its entries name the pieces
// relative to it. XML file references take '/' whatever the platform.
std::string entry_line(const Series& s, ResultStep step, int it, const std::string& time) {
  const std::string t = step == ResultStep::First ? "0" : time;
  return "    <DataSet timestep=\"" + t + "\" name=\"" + s.name + "\" file=\"" + kSeriesFolder + "/" +
         piece_name(s, step, it, "") + "\"/>";
}

// The entry lines of the collection at path, in order; none when it is missing.
std::vector<std::string> collection_entries(const std::string& path) {
  std::vector<std::string> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("    <DataSet ", 0) == 0) entries.push_back(line);
  return entries;
}

}  // namespace

std::string piece_path(const Series& s, ResultStep step, int it, const std::string& suffix) {
  const std::string name = piece_name(s, step, it, suffix);
  if (step == ResultStep::Last) return result_path(name);
  return result_path(std::string(kSeriesFolder) + paths.pathSep + name);
}

namespace {

void collection_step(const Series& s, ResultStep step, int it, const std::string& time, bool listed) {
  // The collection is a whole XML document after every call, its closing
  // lines included, and is rewritten under a temporary name each time it
  // grows: a run that stops, is stopped or is killed at any moment leaves a
  // collection that lists every piece written so far. The last step lists
  // nothing (its pieces are the "_last_" ones), so it leaves it as it is.
  if (step == ResultStep::Last || (step == ResultStep::Probe && !listed)) return;
  // Opened before it is read: the open refuses what is not a regular file
  // (a FIFO would be waited on for ever) and leaves the file as it is.
  const std::string path = result_path(s.stem + "_Tarvik.pvd");
  TextFile f(path, TextFile::Mode::Whole);
  std::vector<std::string> entries;
  if (step == ResultStep::Probe) entries = collection_entries(path);
  if (listed) entries.push_back(entry_line(s, step, it, time));
  f.line(std::string(kCollectionStart) +
         " version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">");
  f.line("  <Collection>");
  f.lines(entries);
  f.line("  </Collection>");
  f.line("</VTKFile>");
  f.close();
}

}  // namespace

void write_surface_series(const Body& b, const SurfaceSeries& s, ResultStep step, int it, int nLift,
                          const std::string& time) {
  const ResultGrid grid = body_grid(b);
  const auto cells = body_cells(b.panels, b.nPanels, cfg.isBL ? BodyExtra::Viscous : BodyExtra::None);
  check_piece_values(piece_path(s.surface, step, it), grid, cells);
  // A body that has shed no row yet (it does not lift, or the run stops
  // before the first convection) has no wake entry, and its wake piece is a
  // grid without points or cells that carries the wake's arrays, so that
  // ParaView opens it like every other piece of the folder.
  const bool wakeOut = nLift >= 1 && b.nWakeRows >= 1;
  ResultGrid wgrid;
  std::vector<CellArray> wcells = wake_cells(b);
  if (wakeOut) {
    wgrid = wake_grid(b);
    check_piece_values(piece_path(s.wake, step, it), wgrid, wcells);
  } else {
    for (CellArray& a : wcells) {
      a.reals.clear();
      a.ints.clear();
    }
  }
  // Pieces first, then the entries that list them.
  TextFile surfaceFile(piece_path(s.surface, step, it), TextFile::Mode::Whole);
  TextFile wakeFile(piece_path(s.wake, step, it), TextFile::Mode::Whole);
  if (s.twoD) {
    // The 2D file holds no section: an empty grid, which ParaView opens.
    TextFile twoD(piece_path(s.surface, step, it, "_2D"), TextFile::Mode::Whole);
    write_vts_piece(twoD, ResultGrid{}, {}, time);
    twoD.close();
  }
  write_vts_piece(surfaceFile, grid, cells, time);
  surfaceFile.close();
  write_vts_piece(wakeFile, wgrid, wcells, time);
  wakeFile.close();
  collection_step(s.surface, step, it, time, true);
  collection_step(s.wake, step, it, time, step != ResultStep::First && wakeOut);
}

void write_grid_series(const Series& s, const ResultGrid& grid, const std::vector<CellArray>& cells,
                       ResultStep step, int it, const std::string& time) {
  const std::string path = piece_path(s, step, it);
  check_piece_values(path, grid, cells);
  TextFile f(path, TextFile::Mode::Whole);
  write_vts_piece(f, grid, cells, time);
  f.close();
  collection_step(s, step, it, time, true);
}

void WRITEPARAVIEW(int it, int nLift) {
  const std::string time = time_text(state.simTime);
  const ResultStep step = result_step(it);
  const Series fs{"free_surface", "free_surface"};
  const bool withFS = cfg.isFS >= 1 && cfg.isFS <= 5;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const std::string number = ff::I4z(ib);
    SurfaceSeries s{{"Cp_body_" + number, "Cp_body_" + number},
                    {"Wake_body_" + number, "Wake_body_" + number}};
    s.twoD = cfg.save2D == 1;
    write_surface_series(sys.bodies(ib), s, step, it, nLift, time);
  }
  if (withFS) {
    const Body& g = sys.bodies(cfg.nBodies + 1);
    write_grid_series(fs, panel_grid(g), fs_cells(g.panels, g.nPanels), step, it, time);
  }
}

}  // namespace tarvik

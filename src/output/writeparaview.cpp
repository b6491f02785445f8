// ParaView time series of the bodies, their wakes and the free surface: per
// call one structured-grid piece per surface and one entry per series in its
// ".pvd" collection; the last step writes "_last_" pieces and closes the
// collections.
#include "output/writeparaview.hpp"

#include <fstream>
#include <iterator>

#include "output/vtsfile.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

const char* const kClosing = "</VTKFile>";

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

bool is_closed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // never started: nothing to close
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end = text.find_last_not_of(" \r\n");
  const std::size_t n = std::char_traits<char>::length(kClosing);
  return end != std::string::npos && end + 1 >= n && text.compare(end + 1 - n, n, kClosing) == 0;
}

}  // namespace

std::string piece_path(const Series& s, ResultStep step, int it, const std::string& suffix) {
  const std::string name = piece_name(s, step, it, suffix);
  if (step == ResultStep::Last) return result_path(name);
  return result_path(std::string(kSeriesFolder) + paths.pathSep + name);
}

void collection_step(const Series& s, ResultStep step, int it, const std::string& time, bool listed) {
  const std::string path = result_path(s.stem + "_Tarvik.pvd");
  if (step == ResultStep::Last) {
    // Closed once, whichever way the run ends: a second last call (forces
    // converging at the last step) leaves a closed collection as it is.
    if (is_closed(path)) return;
    TextFile f(path, TextFile::Mode::Append);
    f.line("  </Collection>");
    f.line(kClosing);
    f.close();
    return;
  }
  if (step == ResultStep::Probe && !listed) return;
  TextFile f(path, step == ResultStep::First ? TextFile::Mode::Replace : TextFile::Mode::Append);
  if (step == ResultStep::First) {
    f.line(
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">");
    f.line("  <Collection>");
  }
  if (listed) f.line(entry_line(s, step, it, time));
  f.close();
}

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
  collection_step(s.surface, step, it, time, true);
  collection_step(s.wake, step, it, time, step != ResultStep::First && wakeOut);
  if (s.withCollection) collection_step(*s.withCollection, step, it, time, true);

  TextFile surfaceFile(piece_path(s.surface, step, it), TextFile::Mode::Replace);
  TextFile wakeFile(piece_path(s.wake, step, it), TextFile::Mode::Replace);
  if (s.twoD) {
    // The 2D file holds no section: an empty grid, which ParaView opens.
    TextFile twoD(piece_path(s.surface, step, it, "_2D"), TextFile::Mode::Replace);
    write_vts_piece(twoD, ResultGrid{}, {}, time);
    twoD.close();
  }
  write_vts_piece(surfaceFile, grid, cells, time);
  surfaceFile.close();
  write_vts_piece(wakeFile, wgrid, wcells, time);
  wakeFile.close();
}

void write_grid_piece(const Series& s, const ResultGrid& grid, const std::vector<CellArray>& cells,
                      ResultStep step, int it, const std::string& time) {
  const std::string path = piece_path(s, step, it);
  check_piece_values(path, grid, cells);
  TextFile f(path, TextFile::Mode::Replace);
  write_vts_piece(f, grid, cells, time);
  f.close();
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
    if (ib == 1 && withFS) s.withCollection = &fs;
    s.twoD = cfg.save2D == 1;
    write_surface_series(sys.bodies(ib), s, step, it, nLift, time);
  }
  if (withFS) {
    const Body& g = sys.bodies(cfg.nBodies + 1);
    write_grid_piece(fs, panel_grid(g), fs_cells(g.panels, g.nPanels), step, it, time);
  }
}

}  // namespace tarvik

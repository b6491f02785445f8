// Tecplot files of the image bodies: pressure coefficient, total velocity and
// singularity strengths on each mirrored body, the total velocity and doublet
// of its wake panels, and the free-surface elevation on the double-body
// output grid.
#include "output/writetecplotsym.hpp"

#include "output/resultnodes.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Writes the surface of the image at index b of sys.bodies. Nodes are panel corners and values
// belong to panels, so nChord = 20 and nSpan = 10 give 21 x 11 nodes but 200 values per variable.
void write_image_zone(TextFile& f, int b, const std::string& time) {
  const Body& body = sys.bodies(b);
  const auto header =
      zone_header("Pressure coefficient Cp on symetric of the body " + ff::I(b, 2),
                  "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet", zone_title_body(b, time),
                  strand_line(b, time), size_line(body.nChord + 1, body.nSpan + 1),
                  free_format("VARLOCATION=([4-9]=CELLCENTERED)"), free_format(single_types(9)));
  // BodyExtra::None keeps the six arrays from Cp to doublet; they must stay in step with
  // VARIABLES, the location range 4-9 and the nine types.
  write_tecplot_block(f, header, body_grid(body).nodes,
                      body_cells(body.panels, body.nPanels, BodyExtra::None));
}

// Needs at least one wake row, which WRITETECPLOTSYM checks before the call.
void write_image_wake_zone(TextFile& f, int b, const std::string& time) {
  const Body& body = sys.bodies(b);
  const auto& w = body.wakePanels;
  // Wake storage is allocated for nSteps rows at set-up, so the count of panels in use bounds the
  // arrays, not the storage size.
  const int n = body.nWakePanels;
  // Four panel arrays follow X, Y, Z, hence 4-7 in the location range and seven types; a new array
  // changes all three and VARIABLES.
  const std::vector<CellArray> cells = {cell_array("Vx", "", "", component(w, n, &Panel::vTotal, 0)),
                                        cell_array("Vy", "", "", component(w, n, &Panel::vTotal, 1)),
                                        cell_array("Vz", "", "", component(w, n, &Panel::vTotal, 2)),
                                        cell_array("doub", "", "", field(w, n, &Panel::mu))};
  const auto header = zone_header(
      "Wake of symetric of the body" + ff::I(b, 2), "VARIABLES = X,Y,Z,Vx,Vy,Vz,doub",
      zone_title_body(b, time), strand_line(b, time), size_line(body.nSpan + 1, body.nWakeRows + 1),
      free_format("VARLOCATION=([4-7]=CELLCENTERED)"), free_format(single_types(7)));
  write_tecplot_block(f, header, wake_grid(body).nodes, cells);
}

void write_grid_zone(TextFile& f, const Body& g, const std::string& time) {
  const auto& p = g.panels;
  const int n = g.nPanels;
  // Source precedes doublet here, the reverse of the ParaView list for this grid, so the order
  // must follow this zone's own VARIABLES.
  const std::vector<CellArray> cells = {cell_array("etaFS", "", "", field(p, n, &Panel::etaFS)),
                                        cell_array("Vx", "", "", component(p, n, &Panel::vTotal, 0)),
                                        cell_array("Vy", "", "", component(p, n, &Panel::vTotal, 1)),
                                        cell_array("Vz", "", "", component(p, n, &Panel::vTotal, 2)),
                                        cell_array("source", "", "", field(p, n, &Panel::sigma)),
                                        cell_array("doublet", "", "", field(p, n, &Panel::mu))};
  // The ny direction runs fastest, so it leads the size: nx = 30 and ny = 8 give 9 x 31 nodes
  // around 240 panels.
  const auto header =
      zone_header("Free Surface", "VARIABLES = X,Y,Z,etaFS,Vx,Vy,Vz,source,doublet", zone_title_grid(time),
                  strand_line(cfg.nBodies + 1, time), size_line(g.ny + 1, g.nx + 1),
                  free_format("VARLOCATION=([4-9]=CELLCENTERED)"), free_format(single_types(9)));
  write_tecplot_block(f, header, panel_grid(g).nodes, cells);
}

}  // namespace

void WRITETECPLOTSYM(int it, int nLift, const Body& grid) {
  const std::string time = time_text(state.simTime);
  const ResultStep step = result_step(it);
  // One mode, derived from the step, serves every file of the call, so the series start, grow or
  // are replaced together.
  const TextFile::Mode mode = result_mode(step);
  // Without image bodies firstImage and lastImage point past bodies.
  for (int b = state.firstImage; cfg.isDB == 1 && b <= state.lastImage; ++b) {
    // With firstImage = 4, the image at index 5 goes to the files numbered 2.
    const std::string number = ff::I4z(b - state.firstImage + 1);
    TextFile body(result_path(result_name("Cp_body_sym_" + number, step, ".dat")), mode);
    // Opened before the wake test, so a wake file exists even when no zone is written into it.
    TextFile wake(result_path(result_name("Wake_body_sym_" + number, step, ".dat")), mode);
    write_image_zone(body, b, time);
    body.close();
    // The image of a body that does not lift has no wake rows to write.
    if (nLift >= 1 && sys.bodies(b).nWakeRows >= 1) write_image_wake_zone(wake, b, time);
    wake.close();
  }
  // Tested apart from isDB: the grid comes from the caller, not from sys.bodies.
  if (cfg.isDBFS == 1) {
    TextFile f(result_path(result_name("free_surface_DB", step, ".dat")), mode);
    write_grid_zone(f, grid, time);
    f.close();
  }
}

}  // namespace tarvik

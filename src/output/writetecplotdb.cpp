// Tecplot files of the double-body base flow: pressure coefficient, velocity
// and singularity strengths on each double-body copy, and the velocity,
// doublet and box flags of its wake panels.
#include "output/writetecplotdb.hpp"

#include "output/resultnodes.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

void write_copy_zone(TextFile& f, int k, const std::string& time) {
  const Body& body = sys.dbBodies(k);
  const auto& p = body.panels;
  const int n = body.nPanels;
  const std::vector<CellArray> cells = {cell_array("Cp", "", "", field(p, n, &Panel::CpDB)),
                                        cell_array("Vx", "", "", component(p, n, &Panel::vTotalDB, 0)),
                                        cell_array("Vy", "", "", component(p, n, &Panel::vTotalDB, 1)),
                                        cell_array("Vz", "", "", component(p, n, &Panel::vTotalDB, 2)),
                                        cell_array("source", "", "", field(p, n, &Panel::sigma)),
                                        cell_array("doublet", "", "", field(p, n, &Panel::muDB))};
  const auto header = zone_header(
      "Pressure coefficient Cp on the body " + ff::I(k, 2), "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet",
      zone_title_body(k, time), strand_line(k, time), size_line(body.nChord + 1, body.nSpan + 1),
      free_format("VARLOCATION=([4-9]=CELLCENTERED)"), free_format(single_types(9)));
  write_tecplot_block(f, header, body_grid(body).nodes, cells);
}

void write_copy_wake_zone(TextFile& f, int k, const std::string& time) {
  const Body& body = sys.dbBodies(k);
  const auto& w = body.wakePanels;
  const int n = body.nWakePanels;
  std::vector<CellArray> cells = {cell_array("Vx", "", "", component(w, n, &Panel::vTotalDB, 0)),
                                  cell_array("Vy", "", "", component(w, n, &Panel::vTotalDB, 1)),
                                  cell_array("Vz", "", "", component(w, n, &Panel::vTotalDB, 2)),
                                  cell_array("doub", "", "", field(w, n, &Panel::muDB))};
  CellArray box;
  box.name = "isbox";
  box.isInt = true;
  box.ints.resize(static_cast<std::size_t>(n));
  for (int l = 1; l <= n; ++l) box.ints[static_cast<std::size_t>(l - 1)] = body.isBox(l);
  cells.push_back(std::move(box));
  const auto header = zone_header(
      "Wake of body" + ff::I(k, 2), "VARIABLES = X,Y,Z,Vx,Vy,Vz,doub,isbox", zone_title_body(k, time),
      strand_line(k, time), size_line(body.nSpan + 1, body.nWakeRows + 1),
      free_format("VARLOCATION=([4-8]=CELLCENTERED)"), free_format(single_types(8)));
  write_tecplot_block(f, header, wake_grid(body).nodes, cells);
}

}  // namespace

void WRITETECPLOTDB(int it, int nLift) {
  const std::string time = time_text(state.simTime);
  // The writer is not called at step 0: its first call below nSteps starts
  // the regular files.
  ResultStep step = result_step(it);
  if (step == ResultStep::Probe && !state.dbResultsStarted) step = ResultStep::First;
  if (step == ResultStep::First) state.dbResultsStarted = true;
  const TextFile::Mode mode = result_mode(step);
  for (int k = 1; k <= cfg.nBodies; ++k) {
    const std::string number = ff::I4z(k);
    TextFile body(result_path(result_name("Cp_body_DB_" + number, step, ".dat")), mode);
    TextFile wake(result_path(result_name("Wake_body_DB_" + number, step, ".dat")), mode);
    write_copy_zone(body, k, time);
    body.close();
    // A copy without a wake row (a body that does not lift, or a stop before
    // the first row is shed) leaves its wake file empty.
    if (nLift >= 1 && sys.dbBodies(k).nWakeRows >= 1) write_copy_wake_zone(wake, k, time);
    wake.close();
  }
}

}  // namespace tarvik

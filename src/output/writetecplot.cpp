// Tecplot result files of the bodies (surface solution, midspan strip), their
// wakes and the free surface (grid and midspan row), one block per call: the
// pressure coefficient, total velocity and singularity strengths per panel on
// a structured grid of panel corners.
#include "output/writetecplot.hpp"

#include "output/resultnodes.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

std::string body_stem(const std::string& kind, int ib) { return kind + ff::I4z(ib); }

void write_body_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  const std::vector<HeaderLine> header = {
      formatted("TITLE = \"Solutions on the body " + ff::I(ib, 2) + "\""),
      free_format(cfg.isBL ? "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet,tauViscX,tauViscY,tauViscZ,VBL"
                           : "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet,D1,D2,D3,D4"),
      zone_title_body(ib, time),
      strand_line(ib, time),
      size_line(b.nChord + 1, b.nSpan + 1),
      free_format("DATAPACKING=BLOCK"),
      free_format("VARLOCATION=([4-13]=CELLCENTERED)"),
      formatted(single_types(13))};
  write_tecplot_block(f, header, body_grid(b).nodes,
                      body_cells(b.panels, b.nPanels, cfg.isBL ? BodyExtra::Viscous : BodyExtra::Copies));
}

// The strip at midspan, panel centres as nodes and every value nodal.
void write_midspan_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  const int m = b.nSpan / 2 + 1;
  Array<Panel> strip(b.nChord);
  std::vector<Vec3> centres;
  for (int i = 1; i <= b.nChord; ++i) {
    strip(i) = b.panels((m - 1) * b.nChord + i);
    centres.push_back(strip(i).centre);
  }
  const std::vector<HeaderLine> header = {
      formatted("TITLE = \"Pressure coefficient Cp on boddy " + ff::I(ib, 2) + "at midspan\""),
      free_format("VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet"),
      zone_title_body(ib, time),
      strand_line(ib, time),
      formatted("I=" + ff::I(b.nChord, 6) + ",J=1,K=1,ZONETYPE=Ordered"),
      free_format("DATAPACKING=BLOCK"),
      free_format(single_types(9))};
  write_tecplot_block(f, header, centres, body_cells(strip, b.nChord, BodyExtra::None));
}

void write_wake_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  const std::vector<HeaderLine> header = {formatted("TITLE = \"Wake of body" + ff::I(ib, 2) + "\""),
                                          free_format("VARIABLES = X,Y,Z,doublet,isbox"),
                                          zone_title_body(ib, time),
                                          strand_line(ib, time),
                                          size_line(b.nSpan + 1, b.nWakeRows + 1),
                                          free_format("DATAPACKING=BLOCK"),
                                          free_location(5),
                                          free_format(single_types(5))};
  write_tecplot_block(f, header, wake_grid(b).nodes, wake_cells(b));
}

void write_fs_zone(TextFile& f, const Body& g, const std::string& time) {
  const std::vector<HeaderLine> header = {formatted("TITLE = \"Free Surface\""),
                                          free_format("VARIABLES = X,Y,Z,etaFS,doublet,source,CFL,Vx,Vy,Vz"),
                                          zone_title_grid(time),
                                          strand_line(cfg.nBodies + 1, time),
                                          size_line(g.ny + 1, g.nx + 1),
                                          free_format("DATAPACKING=BLOCK"),
                                          free_location(10),
                                          free_format(single_types(10))};
  write_tecplot_block(f, header, panel_grid(g).nodes, fs_cells(g.panels, g.nPanels));
}

// The row at midspan across the columns, panel centres as nodes and every
// value nodal (nx each), like the midspan strip of a body.
void write_fs_midspan_zone(TextFile& f, const Body& g, const std::string& time) {
  const int m = g.ny / 2 + 1;
  Array<Panel> row(g.nx);
  std::vector<Vec3> centres;
  for (int i = 1; i <= g.nx; ++i) {
    row(i) = g.panels((i - 1) * g.ny + m);
    centres.push_back(row(i).centre);
  }
  std::vector<CellArray> cells = fs_cells(row, g.nx);
  cells.erase(cells.begin() + 3);  // no CFL column at midspan
  const std::vector<HeaderLine> header = {formatted("TITLE = \"Free Surface at midspan\""),
                                          free_format("VARIABLES = X,Y,Z,etaFS,doublet,source,Vx,Vy,Vz"),
                                          zone_title_grid(time),
                                          strand_line(cfg.nBodies + 1, time),
                                          formatted("I=" + ff::I(g.nx, 6) + ",J=1, K=1,ZONETYPE=Ordered"),
                                          free_format("DATAPACKING=BLOCK"),
                                          free_format(single_types(9))};
  write_tecplot_block(f, header, centres, cells);
}

}  // namespace

void WRITETECPLOT(int it, int nLift) {
  const std::string time = time_text(state.simTime);
  const ResultStep step = result_step(it);
  const TextFile::Mode mode = result_mode(step);
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    TextFile body(result_path(result_name(body_stem("Cp_body_", ib), step, ".dat")), mode);
    TextFile mid;
    if (cfg.save2D == 1) mid.open(result_path(result_name(body_stem("Cp_body_", ib), step, "_2D.dat")), mode);
    TextFile wake(result_path(result_name(body_stem("Wake_body_", ib), step, ".dat")), mode);
    write_body_zone(body, ib, time);
    body.close();
    if (cfg.save2D == 1) {
      write_midspan_zone(mid, ib, time);
      mid.close();
    }
    // A body that has shed no row yet (it does not lift, or the run stops
    // before the first convection) has no wake grid to write.
    if (nLift >= 1 && sys.bodies(ib).nWakeRows >= 1) write_wake_zone(wake, ib, time);
    wake.close();
  }
  if (cfg.isFS >= 1 && cfg.isFS <= 5) {
    const Body& g = sys.bodies(cfg.nBodies + 1);
    TextFile fs(result_path(result_name("free_surface", step, ".dat")), mode);
    TextFile mid;
    if (cfg.save2D == 1) mid.open(result_path(result_name("free_surface", step, "_2D.dat")), mode);
    write_fs_zone(fs, g, time);
    fs.close();
    if (cfg.save2D == 1) {
      write_fs_midspan_zone(mid, g, time);
      mid.close();
    }
  }
}

}  // namespace tarvik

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

// Copies of the n panels first, first + stride, ... and their centres, the
// nodes of a midspan block.
Array<Panel> select_panels(const Array<Panel>& p, int n, int first, int stride, std::vector<Vec3>& centres) {
  Array<Panel> s(n);
  for (int k = 1; k <= n; ++k) {
    s(k) = p(first + (k - 1) * stride);
    centres.push_back(s(k).centre);
  }
  return s;
}

void write_body_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  const auto header =
      zone_header("Solutions on the body " + ff::I(ib, 2),
                  cfg.isBL ? "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet,tauViscX,tauViscY,tauViscZ,VBL"
                           : "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet,D1,D2,D3,D4",
                  zone_title_body(ib, time), strand_line(ib, time), size_line(b.nChord + 1, b.nSpan + 1),
                  free_format("VARLOCATION=([4-13]=CELLCENTERED)"), formatted(single_types(13)));
  write_tecplot_block(f, header, body_grid(b).nodes,
                      body_cells(b.panels, b.nPanels, cfg.isBL ? BodyExtra::Viscous : BodyExtra::Copies));
}

// The strip at midspan, panel centres as nodes and every value nodal.
void write_midspan_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  std::vector<Vec3> centres;
  const Array<Panel> strip = select_panels(b.panels, b.nChord, (b.nSpan / 2) * b.nChord + 1, 1, centres);
  const auto header = zone_header("Pressure coefficient Cp on boddy " + ff::I(ib, 2) + "at midspan",
                                  "VARIABLES = X,Y,Z,Cp,Vx,Vy,Vz,source,doublet", zone_title_body(ib, time),
                                  strand_line(ib, time), formatted("I=" + ff::I(b.nChord, 6) + ",J=1,K=1"),
                                  {}, free_format(single_types(9)));
  write_tecplot_block(f, header, centres, body_cells(strip, b.nChord, BodyExtra::None));
}

void write_wake_zone(TextFile& f, int ib, const std::string& time) {
  const Body& b = sys.bodies(ib);
  const auto header =
      zone_header("Wake of body" + ff::I(ib, 2), "VARIABLES = X,Y,Z,doublet,isbox", zone_title_body(ib, time),
                  strand_line(ib, time), size_line(b.nSpan + 1, b.nWakeRows + 1), free_location(5),
                  free_format(single_types(5)));
  write_tecplot_block(f, header, wake_grid(b).nodes, wake_cells(b));
}

void write_fs_zone(TextFile& f, const Body& g, const std::string& time) {
  const auto header =
      zone_header("Free Surface", "VARIABLES = X,Y,Z,etaFS,doublet,source,CFL,Vx,Vy,Vz",
                  zone_title_grid(time), strand_line(cfg.nBodies + 1, time), size_line(g.ny + 1, g.nx + 1),
                  free_location(10), free_format(single_types(10)));
  write_tecplot_block(f, header, panel_grid(g).nodes, fs_cells(g.panels, g.nPanels));
}

// The row at midspan across the columns, panel centres as nodes and every
// value nodal (nx each, no location line), like the midspan strip of a body.
void write_fs_midspan_zone(TextFile& f, const Body& g, const std::string& time) {
  std::vector<Vec3> centres;
  const Array<Panel> row = select_panels(g.panels, g.nx, g.ny / 2 + 1, g.ny, centres);
  std::vector<CellArray> cells = fs_cells(row, g.nx);
  cells.erase(cells.begin() + 3);  // no CFL column at midspan
  const auto header =
      zone_header("Free Surface at midspan", "VARIABLES = X,Y,Z,etaFS,doublet,source,Vx,Vy,Vz",
                  zone_title_grid(time), strand_line(cfg.nBodies + 1, time),
                  formatted("I=" + ff::I(g.nx, 6) + ",J=1, K=1"), {}, free_format(single_types(9)));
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

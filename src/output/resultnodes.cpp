// Node grids of bodies, wakes and panel grids taken from panel corners, the
// step rules and file names of the result writers, and the Tecplot block
// layout (header lines, then one free-format record per variable).
#include "output/resultnodes.hpp"

#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// A grid over nRuns runs of n consecutive panels: node row r is corner lead
// of the first panel of run r, then corner each of its n panels; the closing
// row takes corners closeLead and closeEach of the last run.
ResultGrid run_grid(const Array<Panel>& p, int nRuns, int n, int lead, int each, int closeLead,
                    int closeEach) {
  // Nodes are stored with nI + 1 points per row and nJ + 1 rows, the first index running fastest.
  // With nRuns = 2 and n = 3 that gives 3 rows of 4, so 12 nodes. At least one run is needed,
  // because the closing row starts from the panels of the last run.
  ResultGrid g;
  g.nI = n;
  g.nJ = nRuns;
  g.nodes.reserve(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(nRuns + 1));
  // Neighbouring panels share corners, so the lead corner is read once, from the first panel, and
  // each panel then adds only its far corner: n panels give n + 1 nodes.
  auto add_row = [&](int first, int cLead, int cEach) {
    g.nodes.push_back(p(first).corner(cLead));
    for (int k = 0; k < n; ++k) g.nodes.push_back(p(first + k).corner(cEach));
  };
  for (int r = 1; r <= nRuns; ++r) add_row((r - 1) * n + 1, lead, each);
  // The last run is read a second time for its opposite edge, which no further run would supply.
  // For 2 runs of 3 panels this starts again at panel 4.
  add_row((nRuns - 1) * n + 1, closeLead, closeEach);
  return g;
}

void write_reals(TextFile& f, const std::vector<double>& v) {
  ff::free_lines(v, [&f](const std::string& l) { f.line(l); });
}

void write_ints(TextFile& f, const std::vector<int>& v) {
  ff::free_lines(v, [&f](const std::string& l) { f.line(l); });
}

}  // namespace

// Unlike run_grid, the extra node of a row comes from the last panel of the strip, not the first.
// Panels must be stored strip by strip, nChord at a time: 4 chordwise and 2 spanwise panels give 3
// rows of 5 nodes.
ResultGrid body_grid(const Body& b) {
  ResultGrid g;
  g.nI = b.nChord;
  g.nJ = b.nSpan;
  g.nodes.reserve(static_cast<std::size_t>(g.nI + 1) * static_cast<std::size_t>(g.nJ + 1));
  for (int s = 1; s <= b.nSpan; ++s) {
    const int first = (s - 1) * b.nChord + 1;
    for (int i = 0; i < b.nChord; ++i) g.nodes.push_back(b.panels(first + i).corner(1));
    g.nodes.push_back(b.panels(first + b.nChord - 1).corner(4));
  }
  // First panel of the last strip, whose corners 2 and 3 close the grid on the far side; with
  // nChord = 4 and nSpan = 2 it is panel 5.
  const int last = (b.nSpan - 1) * b.nChord + 1;
  for (int i = 0; i < b.nChord; ++i) g.nodes.push_back(b.panels(last + i).corner(2));
  g.nodes.push_back(b.panels(last + b.nChord - 1).corner(3));
  return g;
}

// The first grid index runs along the span and the second along the wake rows, so the panels have
// to be stored row by row, nSpan to a row.
ResultGrid wake_grid(const Body& b) { return run_grid(b.wakePanels, b.nWakeRows, b.nSpan, 4, 3, 1, 2); }

ResultGrid panel_grid(const Body& grid) { return run_grid(grid.panels, grid.nx, grid.ny, 1, 2, 4, 3); }

std::vector<double> field(const Array<Panel>& p, int n, double Panel::*f) {
  return panel_values(p, n, [f](const Panel& q) { return q.*f; });
}

// The component index c counts from 0, while panels count from 1.
std::vector<double> component(const Array<Panel>& p, int n, Vec3 Panel::*f, int c) {
  return panel_values(p, n, [f, c](const Panel& q) { return (q.*f)[c]; });
}

CellArray cell_array(const std::string& name, const std::string& min, const std::string& max,
                     std::vector<double> values) {
  CellArray a;
  a.name = name;
  a.min = min;
  a.max = max;
  a.reals = std::move(values);
  return a;
}

// The order of the arrays is the order of the data in the file. A block layout is read by
// position, so the variable list of the header must name them in this same order, after the three
// coordinates.
std::vector<CellArray> body_cells(const Array<Panel>& p, int n, BodyExtra extra) {
  std::vector<CellArray> c;
  c.push_back(cell_array("Cp", "-5.0", "1.0", field(p, n, &Panel::Cp)));
  c.push_back(cell_array("Vx", "-50.0", "50.0", component(p, n, &Panel::vTotal, 0)));
  c.push_back(cell_array("Vy", "-50.0", "50.0", component(p, n, &Panel::vTotal, 1)));
  c.push_back(cell_array("Vz", "-50.0", "50.0", component(p, n, &Panel::vTotal, 2)));
  c.push_back(cell_array("source", "-50.0", "50.0", field(p, n, &Panel::sigma)));
  c.push_back(cell_array("doublet", "-50.0", "50.0", field(p, n, &Panel::mu)));
  if (extra == BodyExtra::Viscous) {
    c.push_back(cell_array("tauViscX", "-50.0", "50.0", field(p, n, &Panel::tauViscX)));
    c.push_back(cell_array("tauViscY", "-50.0", "50.0", field(p, n, &Panel::tauViscY)));
    c.push_back(cell_array("tauViscZ", "-50.0", "50.0", field(p, n, &Panel::tauViscZ)));
    c.push_back(cell_array("VBL", "-50.0", "50.0", field(p, n, &Panel::VBL)));
  } else if (extra == BodyExtra::Copies) {
    c.push_back(cell_array("D1", "", "", field(p, n, &Panel::VBL)));
    c.push_back(cell_array("D2", "", "", field(p, n, &Panel::D2)));
    c.push_back(cell_array("D3", "", "", field(p, n, &Panel::D3)));
    c.push_back(cell_array("D4", "", "", field(p, n, &Panel::D4)));
  }
  return c;
}

std::vector<CellArray> wake_cells(const Body& b) {
  std::vector<CellArray> c;
  c.push_back(cell_array("doublet", "-5.0", "1.0", field(b.wakePanels, b.nWakePanels, &Panel::mu)));
  CellArray box;
  box.name = "isBox";
  box.min = "-50.0";
  box.max = "50.0";
  box.isInt = true;
  // isBox counts from 1 and the vector from 0, hence the shift by one in the loop.
  box.ints.resize(static_cast<std::size_t>(b.nWakePanels));
  for (int k = 1; k <= b.nWakePanels; ++k) box.ints[static_cast<std::size_t>(k - 1)] = b.isBox(k);
  c.push_back(std::move(box));
  return c;
}

std::vector<CellArray> fs_cells(const Array<Panel>& p, int n) {
  std::vector<CellArray> c;
  c.push_back(cell_array("etaFS", "-5.0", "1.0", field(p, n, &Panel::etaFS)));
  c.push_back(cell_array("doublet", "-50.0", "50.0", field(p, n, &Panel::mu)));
  c.push_back(cell_array("source", "-50.0", "50.0", field(p, n, &Panel::sigma)));
  c.push_back(cell_array("CFL", "-50.0", "50.0", field(p, n, &Panel::CFL)));
  c.push_back(cell_array("Vx", "-50.0", "50.0", component(p, n, &Panel::vTotal, 0)));
  c.push_back(cell_array("Vy", "-50.0", "50.0", component(p, n, &Panel::vTotal, 1)));
  c.push_back(cell_array("Vz", "-50.0", "50.0", component(p, n, &Panel::vTotal, 2)));
  return c;
}

// Step 0 is tested first, so a run with nSteps = 0 gives First and not Last.
ResultStep result_step(int it) {
  if (it == 0) return ResultStep::First;
  if (it == cfg.nSteps) return ResultStep::Last;
  return ResultStep::Probe;
}

TextFile::Mode result_mode(ResultStep s) {
  return s == ResultStep::Probe ? TextFile::Mode::Append : TextFile::Mode::Whole;
}

// First and Probe share one name, so the probe steps are appended to the file of step 0, while the
// last step goes to a file of its own.
std::string result_name(const std::string& stem, ResultStep s, const std::string& suffix) {
  return stem + (s == ResultStep::Last ? "_last_Tarvik" : "_Tarvik") + suffix;
}

std::string result_path(const std::string& name) {
  // Works on a copy, stripped of trailing blanks. No separator is added, so workDir has to end
  // with one.
  std::string dir = paths.workDir;
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  return dir + name;
}

std::string time_text(double t) { return ff::F(t, 15, 7); }

HeaderLine formatted(const std::string& text) { return {{text}}; }

HeaderLine free_format(const std::string& text) {
  ff::FreeRecord r;
  r << text;
  return {r.lines()};
}

// Variables 1 to 3 are the node coordinates, so cell values start at 4. The six basic arrays of
// body_cells end at variable 9 and give [4-9].
HeaderLine free_location(int lastVariable) {
  return free_format("VARLOCATION=([4-" + ff::I0(lastVariable) + "]=CELLCENTERED)");
}

void write_file_header(TextFile& f, const std::vector<HeaderLine>& file) {
  // Zones appended to an existing file must not repeat the title and variable list, which stand
  // once at its top.
  if (!f.fresh()) return;
  for (const auto& h : file) f.lines(h.lines);
}

// Writes all x, then all y, then all z, then one record per cell array. Nodes and cells must both
// run with the first index fastest, and each array needs one value per panel of the grid, or the
// reader assigns values to the wrong variable.
void write_tecplot_block(TextFile& f, const BlockHeader& header, const std::vector<Vec3>& nodes,
                         const std::vector<CellArray>& cells) {
  write_file_header(f, header.file);
  for (const auto& h : header.zone) f.lines(h.lines);
  std::vector<double> coord(nodes.size());
  for (int c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < nodes.size(); ++k) coord[k] = nodes[k][c];
    write_reals(f, coord);
  }
  for (const auto& a : cells) {
    if (a.isInt)
      write_ints(f, a.ints);
    else
      write_reals(f, a.reals);
  }
}

BlockHeader zone_header(const std::string& title, const std::string& variables, HeaderLine zoneTitle,
                        HeaderLine strand, HeaderLine size, HeaderLine location, HeaderLine types) {
  BlockHeader h;
  h.file = {formatted("TITLE = \"" + title + "\""), free_format(variables)};
  h.zone = {std::move(zoneTitle), std::move(strand), std::move(size), free_format("DATAPACKING=BLOCK")};
  // An empty location leaves the line out, and Tecplot then takes every variable as nodal.
  if (!location.lines.empty()) h.zone.push_back(std::move(location));
  h.zone.push_back(std::move(types));
  return h;
}

HeaderLine zone_title_body(int number, const std::string& time) {
  return formatted("ZONE T=\"body" + ff::I(number, 6) + " time " + time + " s\"");
}

HeaderLine zone_title_grid(const std::string& time) {
  return formatted("ZONE T=\" free surface time " + time + " s\"");
}

// Tecplot joins zones of equal STRANDID into one time series ordered by SOLUTIONTIME, so a surface
// must keep its strand number from step to step.
HeaderLine strand_line(int strand, const std::string& time) {
  return formatted("STRANDID=" + ff::I(strand, 6) + " SOLUTIONTIME=" + time);
}

// Tecplot counts nodes here, not cells: a grid of 4 by 2 panels needs I=5 and J=3.
HeaderLine size_line(int ni, int nj) {
  return formatted("I=" + ff::I(ni, 6) + ",J=" + ff::I(nj, 6) + ", K=1");
}

// One entry is needed per variable, coordinates included; n = 3 gives DT=(SINGLE SINGLE SINGLE).
std::string single_types(int n) {
  std::string s = "DT=(";
  for (int k = 0; k < n; ++k) s += (k ? " SINGLE" : "SINGLE");
  return s + ")";
}

}  // namespace tarvik

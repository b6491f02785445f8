// What every result file of a surface shares: the structured grid of nodes
// taken from panel corners (a body, its wake, a free-surface panel grid), the
// per-cell arrays, the moment of the run a call writes (first, probe, last)
// with its file names and open modes, and the Tecplot block layout.
#pragma once

#include <string>
#include <vector>

#include "run/records.hpp"
#include "run/textfile.hpp"

namespace tarvik {

// A structured grid of nI x nJ cells and (nI+1) x (nJ+1) nodes; node (i, j),
// i = 0..nI, j = 0..nJ, is nodes[j (nI+1) + i]. Every node is one panel
// corner, never an average.
struct ResultGrid {
  int nI = 0;
  int nJ = 0;
  std::vector<Vec3> nodes;
  std::int64_t n_cells() const { return static_cast<std::int64_t>(nI) * nJ; }
};

// Body: I along the chord (corner 1 of each panel of a strip, corner 4 of its
// last panel), J across the strips; the closing row is corners 2 and 3 of the
// last strip.
ResultGrid body_grid(const Body& b);

// Wake: I across the span (corner 4 of the first panel of a row, then corner
// 3 of each panel), J along the rows from the trailing edge; the closing row
// is corners 1 and 2 of the last row. Needs nWakeRows >= 1.
ResultGrid wake_grid(const Body& b);

// Panel grid (free surface, double-body output grid): I along y within a
// column (corner 1 of its first panel, then corner 2 of each), J along the
// columns; the closing row is corners 4 and 3 of the last column.
ResultGrid panel_grid(const Body& g);

// One per-cell array of a result file. Tecplot writes the values in order;
// ParaView also needs the name and the fixed range texts. Integer arrays
// (the wake box flags) are written as integers.
struct CellArray {
  std::string name;
  std::string min;
  std::string max;
  std::vector<double> reals;
  std::vector<int> ints;
  bool isInt = false;
  std::size_t size() const { return isInt ? ints.size() : reals.size(); }
};

// Values of one field over panels 1..n of a panel array.
template <class Fn>
std::vector<double> panel_values(const Array<Panel>& panels, int n, Fn value) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) v[static_cast<std::size_t>(k - 1)] = value(panels(k));
  return v;
}

// One double field, or component c (0..2) of a vector field, over panels 1..n.
std::vector<double> field(const Array<Panel>& p, int n, double Panel::*f);
std::vector<double> component(const Array<Panel>& p, int n, Vec3 Panel::*f, int c);

CellArray cell_array(const std::string& name, const std::string& min, const std::string& max,
                     std::vector<double> values);

// Cell arrays of a body surface, panels 1..nPanels: Cp, Vx, Vy, Vz (total
// velocity), source, doublet, then the four boundary-layer columns when asked:
// tauViscX, tauViscY, tauViscZ, VBL (Viscous) or VBL, D2, D3, D4 (Copies).
enum class BodyExtra { None, Viscous, Copies };
std::vector<CellArray> body_cells(const Array<Panel>& panels, int n, BodyExtra extra);

// Cell arrays of a wake, wake panels 1..nWakePanels: doublet, then the box
// flags as integers.
std::vector<CellArray> wake_cells(const Body& b);

// Cell arrays of the free-surface grid: etaFS, doublet, source, CFL, Vx, Vy, Vz.
std::vector<CellArray> fs_cells(const Array<Panel>& panels, int n);

// The moment of the run a writer call stands for: step 0 starts the regular
// files and series, the last step (it = nSteps) writes the "_last_" files,
// any other step is a probe step that adds one block or entry.
enum class ResultStep { First, Probe, Last };
ResultStep result_step(int it);

// Regular files are started at the first call and grow by a block at probe
// steps; the "_last_" files are replaced. A file started or replaced is
// written under a temporary name and renamed, so that a killed run leaves the
// old file or the new, never a cut one; a block is added at the end of its
// file in one write, so that a stop leaves the file ending with a whole block
// and a kill at worst cuts the block it was adding.
TextFile::Mode result_mode(ResultStep s);

// stem + "_Tarvik" (or "_last_Tarvik" at the last step) + suffix.
std::string result_name(const std::string& stem, ResultStep s, const std::string& suffix);

// The working folder, trailing blanks removed, followed by the name.
std::string result_path(const std::string& name);

// simTime as a 15-character fixed-point number with 7 decimals.
std::string time_text(double t);

// One header line of a Tecplot block: a formatted line is written as it
// stands; a free-format line is a free-format record (one blank before a text
// that begins a line, numbers in their fixed-width fields).
struct HeaderLine {
  std::vector<std::string> lines;
};
HeaderLine formatted(const std::string& text);
HeaderLine free_format(const std::string& text);
// "VARLOCATION=([4-", the number of the last variable, "]=CELLCENTERED)" as
// a free-format record of one text: Tecplot's readers take a range only
// without blanks inside it.
HeaderLine free_location(int lastVariable);

// The header of a block. In Tecplot's grammar TITLE and VARIABLES are
// records of the file header: they stand once, before the first zone of a
// file, and every zone of the file takes its variables from them.
struct BlockHeader {
  std::vector<HeaderLine> file;  // title and variables
  std::vector<HeaderLine> zone;  // zone record, its auxiliary lines
};

// One Tecplot block: the file header when f held nothing before (a file
// started anew, or a missing or empty file appended to), the zone header,
// then X, Y and Z of the nodes and the cell arrays, each one free-format
// record.
void write_tecplot_block(TextFile& f, const BlockHeader& header, const std::vector<Vec3>& nodes,
                         const std::vector<CellArray>& cells);

// The header of a block, in this order: "TITLE = " and the quoted title
// (formatted), the variables line (free-format), the zone title, strand and
// size lines, "DATAPACKING=BLOCK", the location line when the block has one
// (an empty HeaderLine otherwise) and the types line.
BlockHeader zone_header(const std::string& title, const std::string& variables, HeaderLine zoneTitle,
                        HeaderLine strand, HeaderLine size, HeaderLine location, HeaderLine types);

// Writes the file header of a Tecplot file when f held nothing before.
void write_file_header(TextFile& f, const std::vector<HeaderLine>& file);

// The zone title and strand lines shared by the body and wake zones.
HeaderLine zone_title_body(int number, const std::string& time);
HeaderLine zone_title_grid(const std::string& time);
HeaderLine strand_line(int strand, const std::string& time);
// "I=", ni in 6 characters, ",J=", nj in 6 characters, ", K=1": an ordered
// zone, Tecplot's default for a zone with I, J, K. No ZONETYPE is named:
// given ZONETYPE=Ordered, VTK's and ParaView's Tecplot reader take every
// variable as nodal, whatever VARLOCATION says, and misread the cell values.
HeaderLine size_line(int ni, int nj);
// "DT=(" followed by n times SINGLE separated by single blanks, and ")".
std::string single_types(int n);

}  // namespace tarvik

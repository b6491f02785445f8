// One ParaView structured-grid piece in VTK's XML format with ASCII data: the
// time as field data, one cell array per result variable over the panels,
// and the grid points taken from the panel corners.
#include "output/vtsfile.hpp"

#include <cfloat>
#include <cmath>

#include "run/fortfmt.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

bool fits_float32(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

[[noreturn]] void stop_on_value(const std::string& piece, const std::string& what, double v) {
  std::string text = ff::free_real(v);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  stop_run("Error ! Cannot write " + text + " (" + what + ") into the ParaView piece " + piece +
           ": its values must be finite single-precision numbers.");
}

void write_record(TextFile& f, const CellArray& a) {
  const auto put = [&f](const std::string& l) { f.line(l); };
  if (a.isInt)
    ff::free_lines(a.ints, put);
  else
    ff::free_lines(a.reals, put);
}

}  // namespace

void check_piece_values(const std::string& piece, const ResultGrid& g, const std::vector<CellArray>& arrays) {
  for (const auto& a : arrays)
    for (std::size_t k = 0; !a.isInt && k < a.reals.size(); ++k)
      if (!fits_float32(a.reals[k]))
        stop_on_value(piece, a.name + " of cell " + ff::I0(static_cast<std::int64_t>(k + 1)), a.reals[k]);
  for (std::size_t k = 0; k < g.nodes.size(); ++k)
    for (int c = 0; c < 3; ++c)
      if (!fits_float32(g.nodes[k][c]))
        stop_on_value(piece, "point " + ff::I0(static_cast<std::int64_t>(k + 1)), g.nodes[k][c]);
}

void write_vts_piece(TextFile& f, const ResultGrid& g, const std::vector<CellArray>& arrays,
                     const std::string& time) {
  // A grid without nodes (the wake of a body that has shed nothing) takes
  // VTK's empty extent: no points and no cells, where "0 nI 0 0 0 0" would
  // still hold a row of nodes and nI line cells.
  const std::string extent =
      g.nodes.empty() ? "0 -1 0 -1 0 -1" : "0 " + ff::I0(g.nI) + " 0 " + ff::I0(g.nJ) + " 0 0";
  f.line(
      "<VTKFile type=\"StructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">");
  f.line("  <StructuredGrid WholeExtent=\"" + extent + "\">");
  f.line("    <FieldData>");
  f.line(
      "      <DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" format=\"ascii\" "
      "RangeMin=\"" +
      time + "\" RangeMax=\"" + time + "\">");
  f.line("        " + time);
  f.line("      </DataArray>");
  f.line("    </FieldData>");
  f.line("  <Piece Extent=\"" + extent + "\">");
  f.line("    <PointData>");
  f.line("    </PointData>");
  f.line("    <CellData>");
  for (const auto& a : arrays) {
    f.line("      <DataArray type=\"Float32\" Name=\"" + a.name + "\" format=\"ascii\" RangeMin=\"" + a.min +
           "\" RangeMax=\"" + a.max + "\">");
    write_record(f, a);
    f.line("      </DataArray>");
  }
  f.line("    </CellData>");
  f.line("    <Points>");
  f.line(
      "      <DataArray type=\"Float32\" Name=\"Points\" NumberOfComponents=\"3\" format=\"ascii\" "
      "RangeMin=\"0\" "
      "RangeMax=\"10.0\">");
  std::vector<double> nodes;
  nodes.reserve(3 * g.nodes.size());
  for (const auto& p : g.nodes) nodes.insert(nodes.end(), {p[0], p[1], p[2]});
  ff::free_lines(nodes, [&f](const std::string& l) { f.line(l); });
  f.line("      </DataArray>");
  f.line("    </Points>");
  f.line("  </Piece>");
  f.line("  </StructuredGrid>");
  f.line("</VTKFile>");
}

}  // namespace tarvik

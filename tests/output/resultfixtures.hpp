// Test fixtures of the result writers: bodies, wakes and panel grids whose
// corners follow known node functions, a Tecplot block reader that reads a
// file as Tecplot does (header records, then values in free format), and the
// VTK check of ParaView series through Debian's python3-vtk9.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/records.hpp"

namespace tarvik::test {

// Node (a, b) of a body: a along the chord (0..nChord), b across the strips
// (0..nSpan). Curved on purpose, so that an average of corners is no node.
Vec3 body_node(int a, int b, double offset);
// Node (s, r) of a wake: s across the span (0..nSpan), r rows downstream.
Vec3 wake_node(int s, int r, double offset);
// Node (i, j) of a panel grid: i along x (0..nx), j along y (0..ny).
Vec3 grid_node(int i, int j, double x0, double dx);

// A structured body with corners from body_node and per-panel values that
// encode the panel number k: Cp = -k/100, vTotal = (k, -2k, k/4), sigma = 3k,
// mu = k/8, tauViscX..Z = k + 0.1 .. 0.3, VBL = -k, D2..D4 = 10k, 20k, 30k;
// centres at the mean of the corners.
void fill_test_body(Body& b, int nChord, int nSpan, double offset);
// nRows wake rows of nSpan panels: mu = k/16 + 1, isBox = k mod 2,
// vTotal = (k, 0, -k).
void fill_test_wake(Body& b, int nRows, double offset);
// A panel grid of nx columns along x and ny rows along y (Part numbering:
// panel i ny + j + 1), etaFS = k/1000, mu = k/2, sigma = -k, CFL = k/10,
// vTotal = (1, k, -k), centres at the mean of the corners.
void fill_test_grid(Body& g, int nx, int ny, double x0, double dx);

// Node values of the test surfaces in writer order (I fastest), one vector per
// coordinate: body, wake and panel grid.
std::vector<Vec3> expected_body_nodes(int nChord, int nSpan, double offset);
std::vector<Vec3> expected_wake_nodes(int nSpan, int nRows, double offset);
std::vector<Vec3> expected_grid_nodes(int nx, int ny, double x0, double dx);

// One zone of a Tecplot file as Tecplot reads it.
struct TecZone {
  std::string title;
  std::vector<std::string> variables;
  std::string zoneTitle;
  int strand = -1;
  double solutionTime = 0;
  int I = 0, J = 0;
  bool hasLocation = false;
  int cellFirst = 0, cellLast = -1;         // cell-centred variables, 1-based
  int nTypes = 0;                           // SINGLE entries of the DT record
  std::vector<std::vector<double>> values;  // per variable
  std::vector<std::string> headerLines;
  int count(int var) const;  // values expected for variable var (1-based)
};
// Reads every zone; a malformed block (missing header, too few or too many
// values, a type list that does not match the variables) fails the test.
std::vector<TecZone> read_tecplot(const std::filesystem::path& file);

// Expectations for the VTK check: the pieces each collection lists, in
// order, and per piece its cell count, points and cell arrays.
struct PieceExpect {
  int nI = 0, nJ = 0;
  std::vector<Vec3> points;
  std::map<std::string, std::vector<double>> arrays;
  std::vector<std::string> order;  // array names in file order
};
struct SeriesExpect {
  std::map<std::filesystem::path, std::vector<std::string>> collections;  // .pvd -> listed files
  std::map<std::filesystem::path, PieceExpect> pieces;
  std::vector<std::filesystem::path> folders;  // every .vts below them must load
};
// Expected pieces of the test surfaces: body (Cp .. doublet, then the four
// viscous arrays with isBL), wake (doublet, isBox) and panel grid (the
// free-surface order, or that of the double-body output grid).
PieceExpect body_piece_expect(int nChord, int nSpan, double offset, bool isBL);
PieceExpect wake_piece_expect(int nSpan, int nRows, double offset);
// A piece without points or cells, with the named arrays (of no values).
PieceExpect empty_piece_expect(const std::vector<std::string>& order);
PieceExpect grid_piece_expect(int nx, int ny, double x0, double dx, bool doubleBodyGrid);

// Runs tests/output/check_vts.py on the expectations; returns "" when VTK
// loads everything as expected, "skip: ..." when python3-vtk9 is missing,
// else the script's report.
std::string check_with_vtk(const SeriesExpect& e, const std::filesystem::path& dir);

}  // namespace tarvik::test

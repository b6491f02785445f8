// Flat structured panel grids at the free-surface level: the free-surface grid
// (x increasing with the column) and the double-body output grid (x
// decreasing with the column).
#include "freesurface/buildfsmesh.hpp"

#include <climits>
#include <cstdint>
#include <string>

#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// Distribution 1 is not implemented and stops the run; false for every code
// that builds nothing.
bool uniform_distribution(int distrib) {
  if (distrib == 1) stop_run("Attention taille variable FS pas implementee !!!!!!!!!", StopText::Log);
  return distrib == 0;
}

void set_counts(Body& g, const int counts[2]) {
  g.nPanels = fs_grid_panels(counts);
  g.nx = counts[0];
  g.ny = counts[1];
  g.nNodes = (g.nx + 1) * (g.ny + 1);
  g.panels.allocate(g.nPanels);
}

// Row lines y_0..y_ny, the last one exactly ymax.
double row_line(const double b[4], int ny, double hy, int j) { return j == ny ? b[3] : j * hy + b[2]; }

// Grid with x increasing with the column: corners 1 and 2 from their column
// line, corners 3 and 4 copied from the next column (the last column on xmax).
void build_increasing(const double b[4], int nx, int ny, double z0, Body& g) {
  const double hx = (b[1] - b[0]) / nx;
  const double hy = (b[3] - b[2]) / ny;
  for (int i = 0; i < nx; ++i) {
    const double x = i * hx + b[0];
    for (int j = 0; j < ny; ++j) {
      Panel& p = g.panels(i * ny + j + 1);
      p.corner(1) = {x, row_line(b, ny, hy, j), z0};
      p.corner(2) = {x, row_line(b, ny, hy, j + 1), z0};
    }
  }
  for (int p = 1; p <= g.nPanels - ny; ++p) {
    g.panels(p).corner(3) = g.panels(p + ny).corner(2);
    g.panels(p).corner(4) = g.panels(p + ny).corner(1);
  }
  for (int j = 0; j < ny; ++j) {
    Panel& p = g.panels(g.nPanels - ny + j + 1);
    p.corner(4) = {b[1], row_line(b, ny, hy, j), z0};
    p.corner(3) = {b[1], row_line(b, ny, hy, j + 1), z0};
  }
}

// Grid with x decreasing from xmax with the column, the last line on xmin.
void build_decreasing(const double b[4], int nx, int ny, double z0, Body& g) {
  const double hx = (b[1] - b[0]) / nx;
  const double hy = (b[3] - b[2]) / ny;
  auto column_line = [&](int i) { return i == nx ? b[0] : b[1] - i * hx; };
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      Panel& p = g.panels(i * ny + j + 1);
      const double y0 = row_line(b, ny, hy, j), y1 = row_line(b, ny, hy, j + 1);
      p.corner(1) = {column_line(i), y0, z0};
      p.corner(2) = {column_line(i), y1, z0};
      p.corner(3) = {column_line(i + 1), y1, z0};
      p.corner(4) = {column_line(i + 1), y0, z0};
    }
  }
}

}  // namespace

int fs_grid_panels(const int counts[2]) {
  const std::int64_t nx = counts[0], ny = counts[1];
  if ((nx + 1) * (ny + 1) > INT_MAX)
    stop_run("Error ! The free-surface grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
             " panels is too large: its panels and nodes are numbered up to 2147483647.");
  return static_cast<int>(nx * ny);
}

void BUILDFSMESH(const double bounds[4], const int counts[2], double z0, int distrib) {
  if (!uniform_distribution(distrib)) return;
  Body& g = sys.bodies(cfg.nBodies + 1);
  set_counts(g, counts);
  build_increasing(bounds, counts[0], counts[1], z0, g);
}

void BUILDFSMESHDB(const double bounds[4], const int counts[2], double z0, int distrib, Body& grid) {
  if (!uniform_distribution(distrib)) return;
  set_counts(grid, counts);
  build_decreasing(bounds, counts[0], counts[1], z0, grid);
}

void BUILDFSMESH2(const double bounds[4], const int counts[2], double z0, int distrib) {
  BUILDFSMESHDB(bounds, counts, z0, distrib, sys.bodies(cfg.nBodies + 1));
}

}  // namespace tarvik

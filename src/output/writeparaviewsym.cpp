// ParaView series of the image bodies (pressure coefficient, total velocity
// and singularities on each mirrored body, doublets of its wake) and of the
// free-surface elevation and velocity on the double-body output grid.
#include "output/writeparaviewsym.hpp"

#include "output/vtsfile.hpp"
#include "output/writeparaview.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// The output grid's arrays, in an order of their own (no CFL number).
std::vector<CellArray> grid_cells(const Body& g) {
  const auto& p = g.panels;
  const int n = g.nPanels;
  return {cell_array("etaFS", "-5.0", "1.0", field(p, n, &Panel::etaFS)),
          cell_array("Vx", "-50.0", "50.0", component(p, n, &Panel::vTotal, 0)),
          cell_array("Vy", "-50.0", "50.0", component(p, n, &Panel::vTotal, 1)),
          cell_array("Vz", "-50.0", "50.0", component(p, n, &Panel::vTotal, 2)),
          cell_array("doublet", "-50.0", "50.0", field(p, n, &Panel::mu)),
          cell_array("source", "-50.0", "50.0", field(p, n, &Panel::sigma))};
}

}  // namespace

void WRITEPARAVIEWSYM(int it, int nLift, const Body& grid) {
  const std::string time = time_text(state.simTime);
  const ResultStep step = result_step(it);
  const Series fs{"free_surface_DB", "free_surface"};
  // Without image bodies firstImage and lastImage point past bodies.
  for (int b = state.firstImage; cfg.isDB == 1 && b <= state.lastImage; ++b) {
    const std::string number = ff::I4z(b - state.firstImage + 1);
    SurfaceSeries s{{"Cp_body_sym_" + number, "Cp_body_sym_" + number},
                    {"Wake_body_sym_" + number, "Wake_body_sym_" + number}};
    write_surface_series(sys.bodies(b), s, step, it, nLift, time);
  }
  if (cfg.isDBFS == 1) write_grid_series(fs, panel_grid(grid), grid_cells(grid), step, it, time);
}

}  // namespace tarvik

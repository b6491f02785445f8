// ParaView series of the image bodies and of the double-body output grid,
// loaded with VTK's structured-grid reader.
#include <gtest/gtest.h>

#include "output/resultfixtures.hpp"
#include "output/writeparaviewsym.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(WriteParaviewSym, ImageAndGridSeriesLoadInVtk) {
  reset_state();
  const fs::path dir = test::scratch_dir();
  const fs::path series = dir / "paraview_time_series";
  fs::create_directories(series);
  paths.workDir = dir.string() + "/";
  cfg.nSteps = 12;
  cfg.nBodies = 2;
  cfg.isDB = 1;
  cfg.isDBFS = 1;
  state.firstImage = 3;
  state.lastImage = 4;
  sys.bodies.allocate(4);
  for (int b = 1; b <= 4; ++b) test::fill_test_body(sys.bodies(b), 3, 2, 1.0 * b);
  test::fill_test_grid(sys.dbfsGrid, 4, 3, 5.0, -0.5);
  WRITEPARAVIEWSYM(0, 0, sys.dbfsGrid);
  test::fill_test_wake(sys.bodies(3), 2, 0.0);
  state.simTime = 0.5;
  WRITEPARAVIEWSYM(5, 1, sys.dbfsGrid);
  state.simTime = 1.2;
  WRITEPARAVIEWSYM(12, 1, sys.dbfsGrid);
  WRITEPARAVIEWSYM(12, 1, sys.dbfsGrid);  // a second last call leaves the collections closed once

  test::SeriesExpect e;
  auto list = [](const std::string& stem, std::initializer_list<int> steps) {
    std::vector<std::string> v;
    for (int s : steps) v.push_back("paraview_time_series/" + stem + "_Tarvik_" + std::to_string(s) + ".vts");
    return v;
  };
  e.collections[dir / "Cp_body_sym_0001_Tarvik.pvd"] = list("Cp_body_sym_0001", {0, 5});
  e.collections[dir / "Cp_body_sym_0002_Tarvik.pvd"] = list("Cp_body_sym_0002", {0, 5});
  e.collections[dir / "Wake_body_sym_0001_Tarvik.pvd"] = list("Wake_body_sym_0001", {5});
  e.collections[dir / "Wake_body_sym_0002_Tarvik.pvd"] = {};
  e.collections[dir / "free_surface_DB_Tarvik.pvd"] = list("free_surface_DB", {0, 5});
  e.pieces[series / "Cp_body_sym_0002_Tarvik_5.vts"] = test::body_piece_expect(3, 2, 4.0, false);
  e.pieces[series / "Wake_body_sym_0001_Tarvik_5.vts"] = test::wake_piece_expect(2, 2, 0.0);
  e.pieces[series / "free_surface_DB_Tarvik_0.vts"] = test::grid_piece_expect(4, 3, 5.0, -0.5, true);
  e.pieces[dir / "free_surface_DB_last_Tarvik.vts"] = test::grid_piece_expect(4, 3, 5.0, -0.5, true);
  e.pieces[dir / "Cp_body_sym_0001_last_Tarvik.vts"] = test::body_piece_expect(3, 2, 3.0, false);
  const std::string report = test::check_with_vtk(e, dir);
  reset_state();
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  const std::string grid = test::read_file(dir / "free_surface_DB_Tarvik.pvd");
  EXPECT_NE(grid.find("name=\"free_surface\" file=\"paraview_time_series/free_surface_DB_Tarvik_5.vts\""),
            std::string::npos);
  for (const auto& [pvd, files] : e.collections) {
    const std::string text = test::read_file(pvd);
    EXPECT_EQ(text.find("</VTKFile>"), text.size() - 11) << pvd;
  }
}

}  // namespace
}  // namespace tarvik

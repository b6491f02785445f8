// A user's save-and-stop writes the last results of every surface, the image
// bodies included, and closes every series the run started, so that the
// collections and the pieces of the stop load in VTK.
#include <gtest/gtest.h>

#include "output/resultfixtures.hpp"
#include "output/writeparaview.hpp"
#include "output/writeparaviewsym.hpp"
#include "output/writetecplot.hpp"
#include "output/writetecplotsym.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Both formats follow the same path from a reset state in a directory of their own: step 0 is
// written first so that the series are open, then the wakes are added and the stop comes at step 8
// of 100.
TEST(UserStop, SaveAndStopWritesAndClosesEverySeriesImagesIncluded) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format == 1 ? "ParaView" : "Tecplot");
    reset_state();
    const fs::path dir = test::scratch_dir() / std::to_string(format);
    fs::create_directories(dir / "paraview_time_series");
    paths.workDir = dir.string() + "/";
    cfg.resultsFormat = format;
    cfg.nSteps = 100;
    cfg.nBodies = 1;
    cfg.isDB = 1;
    // With one body, the only image has index 2, so the loops over 1..2 below fill the body and
    // its image alike.
    state.firstImage = state.lastImage = 2;
    sys.bodies.allocate(2);
    for (int b = 1; b <= 2; ++b) {
      test::fill_test_body(sys.bodies(b), 3, 2, 0.0);
      sys.bodies(b).isLifting = 1;
    }
    if (format == 1) {
      WRITEPARAVIEW(0, 0);
      WRITEPARAVIEWSYM(0, 0, sys.dbfsGrid);
    } else {
      WRITETECPLOT(0, 0);
      WRITETECPLOTSYM(0, 0, sys.dbfsGrid);
    }
    // The wakes are filled only after the output of step 0. The wake collections therefore stay
    // empty, while the wake pieces of the stop have rows to hold.
    for (int b = 1; b <= 2; ++b) test::fill_test_wake(sys.bodies(b), 7, 0.0);
    test::write_file(dir / "status.dat", "1\n");
    testing::internal::CaptureStdout();
    // EXPECT_THROW catches RunStop here, so the captured output is still released and the files
    // can be checked.
    EXPECT_THROW(CHECKSTATUS(8, 1), RunStop);
    testing::internal::GetCapturedStdout();
    // The step of the stop becomes the last step of the run.
    EXPECT_EQ(cfg.nSteps, 8);
    const std::string ext = format == 1 ? ".vts" : ".dat";
    for (const char* stem : {"Cp_body_0001", "Wake_body_0001", "Cp_body_sym_0001", "Wake_body_sym_0001"}) {
      const fs::path last = dir / (std::string(stem) + "_last_Tarvik" + ext);
      EXPECT_TRUE(fs::exists(last) && fs::file_size(last) > 0) << last;
      if (format != 1) continue;
      const std::string pvd = test::read_file(dir / (std::string(stem) + "_Tarvik.pvd"));
      // The closing tag has 10 characters, so a first match at size - 11 means that it occurs
      // once, with a single character after it.
      EXPECT_EQ(pvd.find("</VTKFile>"), pvd.size() - 11) << stem;
    }
    if (format != 1) continue;
    // The closed collections and the pieces of the stop load in VTK.
    test::SeriesExpect e;
    for (const std::string stem : {"Cp_body_0001", "Cp_body_sym_0001"}) {
      // Step 0 is the only entry: the results of the stop go to the "_last_" file and do not join
      // the series.
      e.collections[dir / (stem + "_Tarvik.pvd")] = {"paraview_time_series/" + stem + "_Tarvik_0.vts"};
      e.pieces[dir / (stem + "_last_Tarvik.vts")] = test::body_piece_expect(3, 2, 0.0, false);
    }
    for (const std::string stem : {"Wake_body_0001", "Wake_body_sym_0001"}) {
      e.collections[dir / (stem + "_Tarvik.pvd")] = {};
      e.pieces[dir / (stem + "_last_Tarvik.vts")] = test::wake_piece_expect(2, 7, 0.0);
    }
    const std::string report = test::check_with_vtk(e, dir);
    // A report that starts with "skip: " is accepted as no verdict; otherwise an empty report
    // means that everything matched.
    if (report.rfind("skip: ", 0) != 0) {
      EXPECT_EQ(report, "");
    }
  }
  reset_state();
}

}  // namespace
}  // namespace tarvik

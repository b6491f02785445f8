// The iterative solver ("Linear solver" 1) in whole runs through the
// executable: a case without lifting bodies is solved directly with the
// inverse built anyway, exactly as with the direct solver.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/flowcase.hpp"
#include "run/refusals.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::box;

class GmresRefusal : public test::StateTest {};

TEST_F(GmresRefusal, TheIterativeSolverIsAccepted) {
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  cfg.linSolver = 1;
  EXPECT_NO_THROW(refuse_unbuilt_features());
}

// A sphere (no lifting body) with either solver: the direct solution by the
// stored inverse, which the GMRES run builds as well.
TEST(GmresRun, CaseWithoutLiftingBodyMatchesTheDirectSolver) {
  const fs::path root = test::scratch_dir();
  std::string results[2];
  for (int solver = 0; solver <= 1; ++solver) {
    SCOPED_TRACE(solver);
    const fs::path dir = root / ("solver" + std::to_string(solver));
    fs::create_directories(dir);
    write_mesh_file(dir / "sphere.dat", sphere_mesh(1.0, 8, 8));
    test::write_file(dir / "flow.dat",
                     box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
                         box("Body 1: Lifting", "0") + box("Free stream velocities", "1. 0. 0.") +
                         box("Fluid density", "1000.") + box("Number of time steps", "2") +
                         box("Time step value", "0.1") + box("Linear solver", std::to_string(solver)));
    std::string out;
    ASSERT_EQ(test::run_tarvik(dir, "flow=" + (dir / "flow.dat").string(), &out), 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
    EXPECT_NE(out.find("Inverting global influence matrix"), std::string::npos);
    results[solver] = test::read_file(dir / "Cp_body_0001_last_Tarvik.dat");
    EXPECT_FALSE(fs::exists(dir / "fort.20")) << "no GMRES solve without lifting bodies";
  }
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace tarvik

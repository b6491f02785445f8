// Start-up through the executable, as a user runs a case: the example case
// reads its flow file and mesh; bad input of each kind ends with its message,
// status 10 and a non-zero exit; the ParaView folder is cleared and made anew.
#include <sys/stat.h>

#include <filesystem>

#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

const fs::path exampleDir = fs::path(TARVIK_SOURCE_DIR) / "examples" / "wing";

std::string box(const std::string& key, const std::string& values) {
  return "++++++++++\n++ " + key + " ++\n++++++++++\n" + values + "\n";
}

// A one-body case in dir with a flat plate mesh and extra entries.
void write_case(const fs::path& dir, const std::string& extra, const std::string& flowName = "flow.dat",
                const std::string& meshName = "plate.dat") {
  fs::create_directories(dir);
  write_mesh_file(dir / meshName, flat_plate_mesh(2.0, 1.0, 2, 2));
  test::write_file(dir / flowName,
                   box("Name", "plate") + box("No. bodies", "1") + box("Body 1: Mesh", meshName) +
                       box("Free stream velocities", "1 0 0") + box("Fluid density", "1000") +
                       box("Number of time steps", "2") + box("Time step value", "0.1") + extra);
}

// A collection as an earlier run leaves it.
const char* const kCollection =
    "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
    "  <Collection>\n  </Collection>\n</VTKFile>\n";

TEST(Startup, ExampleCaseReadsFlowFileAndMesh) {
  const fs::path dir = test::scratch_dir();
  fs::copy_file(exampleDir / "flow.dat", dir / "flow.dat");
  fs::copy_file(exampleDir / "wing_naca0012.dat", dir / "wing_naca0012.dat");
  std::string out;
  const int rc = test::run_tarvik(dir, "flow=flow.dat", &out);
  EXPECT_EQ(rc, 0) << out;
  const std::string log = test::read_file(dir / "wing_example.log");
  for (const char* text :
       {"Tarvik version 0.1", "Summary of flow input parameters",
        "    body   1 is rotated with angles      0.000     5.000     0.000 (degrees)",
        "- Time step value:   0.2500E-01 s", "Name of the mesh : NACA 0012 rectangular wing\n",
        "+++ READING NODES CONNECTIVITIES\n"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text;
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

TEST(Startup, BadInputEndsWithItsMessage) {
  const std::string plateNodes = "nodes\n1 ";
  struct Row {
    const char* name;
    std::string extra;     // entries added to the plate case
    std::string meshEdit;  // replaces the first node record's number; no edit and no entry: no mesh file
    std::string message;
  } rows[] = {
      {"bad value", box("Time order", "7"), "",
       "Error ! Wrong input for time order. Value should be 1,2 or 3."},
      {"missing mesh file", "", "", "Error opening the mesh file: \n./plate.dat\n"},
      {"bad node number", "", "nodes\n99 ",
       "Error ! Node number 99 is outside 1..9 in the mesh file ./plate.dat"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path dir = test::scratch_dir() / "case";
    write_case(dir, r.extra);
    if (r.meshEdit.empty() && r.extra.empty()) fs::remove(dir / "plate.dat");
    if (!r.meshEdit.empty()) {
      std::string mesh = test::read_file(dir / "plate.dat");
      mesh.replace(mesh.find(plateNodes), plateNodes.size(), r.meshEdit);
      test::write_file(dir / "plate.dat", mesh);
    }
    std::string out;
    EXPECT_EQ(test::run_tarvik(dir, "flow=flow.dat", &out), 10) << out;
    EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_NE(test::read_file(dir / "plate.log").find(r.message), std::string::npos);
  }
  // a missing required key: the density box misspelt
  const fs::path dir = test::scratch_dir() / "nodensity";
  write_case(dir, "");
  std::string flow = test::read_file(dir / "flow.dat");
  flow.replace(flow.find("++ Fluid density ++"), 19, "++ Fluid densty ++");
  test::write_file(dir / "flow.dat", flow);
  std::string out;
  EXPECT_EQ(test::run_tarvik(dir, "flow=flow.dat", &out), 10);
  EXPECT_NE(out.find("Error ! Fluid density must be provided in the input file !"), std::string::npos) << out;
  EXPECT_EQ(test::read_file(dir / "status.dat"), "10\n");
}

// Only the program's own "paraview_time_series" is emptied: other folders
// whose names begin with "paraview_time_" are the user's (seen: removed with
// all they held).
TEST(Startup, ParaViewFolderClearedAndMadeInAFolderWithBlanks) {
  const fs::path top = test::scratch_dir();
  const fs::path dir = top / "my case";
  write_case(dir, box("Results format", "1"));
  fs::create_directories(dir / "paraview_time_old" / "deep");
  test::write_file(dir / "paraview_time_old" / "deep" / "a.vts", "x");
  fs::create_directories(dir / "paraview_time_series");
  test::write_file(dir / "paraview_time_series" / "b.vts", "x");
  test::write_file(dir / "paraview_time_note.txt", "kept");
  // An earlier run's collections go with their pieces; other files stay,
  // also one named like a collection that no run made.
  for (const char* f :
       {"Cp_body_0007_Tarvik.pvd", "Wake_body_sym_0003_Tarvik.pvd", "Wake_body_0009_Tarvik.pvd"})
    test::write_file(dir / f, kCollection);
  fs::permissions(dir / "Wake_body_0009_Tarvik.pvd", fs::perms::owner_read);  // the user's protection
  for (const char* f : {"mine.pvd", "Cp_body_0007_Tarvik.pvd.bak", "free_surface_Tarvik.pvd"})
    test::write_file(dir / f, "x");
  fs::create_directories(dir / "other");
  std::string out;
  test::run_tarvik(top, "\"flow=my case/flow.dat\"", &out);
  EXPECT_NE(out.find("Name of the mesh : flat plate"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "paraview_time_old" / "deep" / "a.vts"));
  EXPECT_TRUE(fs::is_directory(dir / "paraview_time_series"));
  EXPECT_FALSE(fs::exists(dir / "paraview_time_series" / "b.vts"));
  EXPECT_TRUE(fs::exists(dir / "paraview_time_note.txt"));
  EXPECT_FALSE(fs::exists(dir / "Cp_body_0007_Tarvik.pvd"));
  EXPECT_FALSE(fs::exists(dir / "Wake_body_sym_0003_Tarvik.pvd"));
  EXPECT_TRUE(fs::exists(dir / "mine.pvd"));
  EXPECT_TRUE(fs::exists(dir / "Cp_body_0007_Tarvik.pvd.bak"));
  EXPECT_EQ(test::read_file(dir / "free_surface_Tarvik.pvd"), "x");
  EXPECT_EQ(test::read_file(dir / "Wake_body_0009_Tarvik.pvd"), kCollection);
  EXPECT_TRUE(fs::is_directory(dir / "other"));

  // Tecplot results leave the folder alone
  const fs::path tec = top / "tecplot";
  write_case(tec, "");
  fs::create_directories(tec / "paraview_time_old");
  test::run_tarvik(tec, "flow=flow.dat", &out);
  EXPECT_TRUE(fs::exists(tec / "paraview_time_old"));
  EXPECT_FALSE(fs::exists(tec / "paraview_time_series"));
}

// The inputs of a run are never among the collections the start-up removes,
// however they are named, nor is a FIFO named like one waited on (seen: a
// flow file named like a wake collection read, deleted, and the run ending
// normally; a mesh so named deleted before it was read).
TEST(Startup, InputsNamedLikeCollectionsStay) {
  const fs::path top = test::scratch_dir();
  const struct {
    const char* name;
    const char* flow;
    const char* mesh;
  } rows[] = {{"flow file", "Wake_body_study_Tarvik.pvd", "plate.dat"},
              {"mesh", "flow.dat", "Cp_body_mesh_Tarvik.pvd"},
              {"both", "free_surface_case_Tarvik.pvd", "Wake_body_plate_Tarvik.pvd"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path dir = top / r.name;
    write_case(dir, box("Results format", "1"), r.flow, r.mesh);
    write_mesh_file(dir / r.mesh, flat_plate_mesh(2.0, 1.0, 2, 4));  // enough panels to lift
    ASSERT_EQ(mkfifo((dir / "Cp_body_fifo_Tarvik.pvd").c_str(), 0644), 0);
    const std::string flow = test::read_file(dir / r.flow), mesh = test::read_file(dir / r.mesh);
    std::string out;
    const int rc = test::run_tarvik(dir, std::string("flow=") + r.flow, &out);
    EXPECT_EQ(test::read_file(dir / r.flow), flow);
    EXPECT_EQ(test::read_file(dir / r.mesh), mesh);
    EXPECT_TRUE(fs::is_fifo(dir / "Cp_body_fifo_Tarvik.pvd"));
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("Normal end of Tarvik"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvik

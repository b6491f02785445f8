// The body mesh reader: counts, corners and trailing-edge data from the file,
// records in any order, placement (rotations about x, y, z through the centre,
// then the translation), box and length along the stream, and every fault of
// a mesh file refused with its message.
#include <cmath>

#include "run/bodylayout.hpp"
#include "run/readmesh.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"
#include "tools/meshlib.hpp"

namespace tarvik {
namespace {

using test::Approx;

// Two strips of three panels on a unit-square plate: nodes (i, j) at x = 3 - i,
// y = j, panel i of strip j from node column i - 1 to i.
const char* const plate23 =
    "two strips\n"
    "2 3 12\n"
    "nodes\n"
    "1 3 0 0\n2 2 0 0\n3 1 0 0\n4 0 0 0\n"
    "5 3 1 0\n6 2 1 0\n7 1 1 0\n8 0 1 0\n"
    "9 3 2 0\n10 2 2 0\n11 1 2 0\n12 0 2 0\n"
    "connectivities\n"
    "1 1 5 6 2\n2 2 6 7 3\n3 3 7 8 4\n"
    "4 5 9 10 6\n5 6 10 11 7\n6 7 11 12 8\n";

// Puts a one-body case into the global state and lets a test give the mesh as plain text. read()
// writes that text to the file named by body 1, runs READMESH on it and returns the stop message,
// while screen_ keeps what was printed. Tests then look at sys.bodies(1), meshName or status.dat,
// so the state left by the last read is what they check.
class ReadMesh : public test::StateTest {
 protected:
  // Table tests call this again after reset_state() for each row, so everything a read depends on
  // has to be set here. The body count comes before size_body_arrays(), and body 1 is touched only
  // after it. The working folder ends in a slash because the mesh name is appended to it directly.
  void SetUp() override {
    StateTest::SetUp();
    dir_ = test::scratch_dir();
    paths.workDir = dir_.string() + "/";
    cfg.nBodies = 1;
    cfg.vInf = Vec3(1, 0, 0);
    size_body_arrays();
    sys.bodies(1).meshFile = "mesh.dat";
  }
  // Reads text as body 1's mesh; the stop message, or empty.
  std::string read(const std::string& text) {
    // Overwrites the mesh of an earlier read, so a test can call read() repeatedly without naming
    // a new file.
    test::write_file(dir_ / "mesh.dat", text);
    testing::internal::CaptureStdout();
    std::string msg;
    try {
      READMESH(1);
    } catch (const RunStop& s) {
      // An empty return value means success, so a stop that carries no message is turned into
      // "stopped" to keep the two apart.
      msg = s.message.empty() ? "stopped" : s.message;
    }
    // Reached after a stop as well as after a normal return, since the handler swallows RunStop.
    // The capture therefore ends in both cases and the next read can begin its own.
    screen_ = testing::internal::GetCapturedStdout();
    return msg;
  }
  std::filesystem::path dir_;
  std::string screen_;
};

TEST_F(ReadMesh, StripsAndTrailingEdge) {
  ASSERT_EQ(read(plate23), "");
  const Body& b = sys.bodies(1);
  EXPECT_EQ(b.nSpan, 2);
  EXPECT_EQ(b.nChord, 3);
  EXPECT_EQ(b.nPanels, 6);
  EXPECT_EQ(b.nNodes, 12);
  // Panels are numbered strip by strip from 1, so with three per strip, strip 1 holds 1 to 3 and
  // strip 2 holds 4 to 6.
  EXPECT_EQ(b.teFirst(1), 1);
  EXPECT_EQ(b.teFirst(2), 4);
  EXPECT_EQ(b.teLast(1), 3);
  EXPECT_EQ(b.teLast(2), 6);
  // Stations along the trailing edge are fractions of its whole length. The edge runs through
  // nodes 1, 5 and 9 at y = 0, 1 and 2, which gives 0, 0.5 and 1, with the strip middles at 0.25
  // and 0.75. These values are exact in binary, so no tolerance is needed.
  EXPECT_EQ(b.sTE(1), 0.0);
  EXPECT_EQ(b.sTE(2), 0.5);
  EXPECT_EQ(b.sTE(3), 1.0);
  EXPECT_EQ(b.sTEMid(1), 0.25);
  EXPECT_EQ(b.sTEMid(2), 0.75);
  // Midway between nodes 5 and 9, the first two corners of panel 4, which opens strip 2: y = (1 +
  // 2) / 2.
  EXPECT_EQ(b.teMid(2), Vec3(3, 1.5, 0));
  // The record "5 6 10 11 7" gives the panel number and then its corners in order, so corner 3 is
  // node 11 at (1, 2, 0).
  EXPECT_EQ(b.panels(5).corner(3), Vec3(1, 2, 0));
  EXPECT_EQ(b.lengthRef, 3.0);
  for (double v : b.box) EXPECT_EQ(v, 0.0);  // no vortex cores: the box keeps its zeros
  // The whole output is compared, blanks included: both banner lines are 96 characters wide, and
  // the second one ends in eight blanks that must stay.
  EXPECT_EQ(screen_, std::string(30, '+') + std::string(10, ' ') + "Mesh parameters" + std::string(10, ' ') +
                         std::string(31, '+') + "\n" + std::string(8, ' ') + std::string(22, '+') +
                         std::string(6, ' ') + "Starts reading mesh file" + std::string(5, ' ') +
                         std::string(23, '+') + std::string(8, ' ') +
                         "\nName of the mesh : two strips\n+++ READING NODES COORDINATES\n"
                         "+++ READING NODES CONNECTIVITIES\n");
}

TEST_F(ReadMesh, LayoutVariantsReadAlike) {
  ASSERT_EQ(read(plate23), "");
  // A copy, not a reference: the rows below reset the state and read into body 1 again, while the
  // panels kept here must survive.
  const Body ref = sys.bodies(1);
  // In the last row, offset 11 is just past the name line and the 13 characters replaced are the
  // header and the "nodes" line. The header now announces 13 nodes and an extra record puts node 1
  // at (9, 9, 9). The usual record of node 1 follows and overrides it, while node 13 gets no
  // record, which is accepted because no panel uses it.
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"shuffled records",
       "two strips\n2 3 12\nnodes\n12 0 2 0\n1 3 0 0\n7 1 1 0\n2 2 0 0\n3 1 0 0\n4 0 0 0\n5 3 1 0\n6 2 1 0\n"
       "8 0 1 0\n9 3 2 0\n11 1 2 0\n10 2 2 0\nconnectivities\n6 7 11 12 8\n1 1 5 6 2\n4 5 9 10 6\n3 3 7 8 4\n"
       "2 2 6 7 3\n5 6 10 11 7\n"},
      {"header over two lines, commas, CR, tabs and blank lines",
       "two strips\r\n2,\t3\r\n\r\n12\r\nnodes extra words\r\n1 3 0 0\r\n2 2 0 0\r\n3 1 0 0\r\n4 0 0 0\r\n"
       "5 3 1 0\r\n6 2 1 0\r\n7 1 1 0\r\n8 0 1 0\r\n9 3 2 0\r\n10 2 2 0\r\n11 1 2 0\r\n12 0 2 0\r\n"
       "connectivities\r\n1 1 5 6 2\r\n2 2 6 7 3\r\n3 3 7 8 4\r\n4 5 9 10 6\r\n5 6 10 11 7\r\n6 7 11 12 "
       "8\r\n"},
      {"a node given twice, the later one holds; an unused node left undefined",
       std::string(plate23).replace(11, 13, "2 3 13\nnodes\n1 9 9 9\n")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears the body of the previous row, so that panels left from an earlier read cannot make
    // this row pass.
    reset_state();
    SetUp();
    ASSERT_EQ(read(r.text), "");
    const Body& b = sys.bodies(1);
    ASSERT_EQ(b.nPanels, ref.nPanels);
    for (int k = 1; k <= b.nPanels; ++k)
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(b.panels(k).corner(c), ref.panels(k).corner(c)) << k << " " << c;
  }
}

// Lines after the announced records: the body is read as its header
// announces (as stored meshes with a closing comment need), and the user is
// told the file and the count; a byte-order mark in front of the name line
// is no part of the name.
TEST_F(ReadMesh, RecordsLeftAfterTheAnnouncedOnesAreNamedInAWarning) {
  const std::string file = dir_.string() + "/mesh.dat";
  // The first row changes only the header, from two strips to one: three of the six panel records
  // are read and the other three are counted as left over. Blank lines never count, so the closing
  // comment amid blank lines gives 1 and blank lines alone give no warning. The expected texts
  // also fix the singular and plural of "line" and "strip".
  struct Row {
    const char* name;
    std::string text;
    int nPanels;
    std::string warning;  // empty: none
  } rows[] = {
      {"header of one strip for a file of two", std::string(plate23).replace(11, 6, "1 3 12"), 3,
       "Warning ! The mesh file " + file +
           " holds 3 more lines after the 3 panels (1 strip of 3) that its header announces; they are not "
           "read.\n"},
      {"a closing comment", std::string(plate23) + "\n  end of mesh\n\n", 6,
       "Warning ! The mesh file " + file +
           " holds 1 more line after the 6 panels (2 strips of 3) that its header announces; they are not "
           "read.\n"},
      {"blank lines only", std::string(plate23) + "\n  \n", 6, ""},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(plate23), 6, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    SetUp();
    ASSERT_EQ(read(r.text), "");
    EXPECT_EQ(sys.bodies(1).nPanels, r.nPanels);
    // The blank after the name shows that meshName is padded beyond the text read. It also fails
    // if the byte-order mark is kept, as the name would then start three bytes later.
    EXPECT_EQ(meshName.substr(0, 11), "two strips ");
    const bool warned = screen_.find("Warning !") != std::string::npos;
    EXPECT_EQ(warned, !r.warning.empty()) << screen_;
    if (warned) {
      EXPECT_NE(screen_.find(r.warning), std::string::npos) << screen_;
    }
  }
}

// Compares the route through the file with fill_body() working on the same mesh in memory.
// Equality is exact, so the writer must print enough digits for every coordinate to come back as
// the same double.
TEST_F(ReadMesh, GeneratedMeshRoundTrip) {
  const BodyMesh m = naca_wing_mesh("2412", 3.0, 0.7, 5, 16, true);
  write_mesh_file(dir_ / "wing.dat", m);
  sys.bodies(1).meshFile = "wing.dat";
  testing::internal::CaptureStdout();
  READMESH(1);
  testing::internal::GetCapturedStdout();
  Body ref;
  fill_body(ref, m);
  const Body& b = sys.bodies(1);
  ASSERT_EQ(b.nPanels, ref.nPanels);
  for (int k = 1; k <= b.nPanels; ++k)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(b.panels(k).corner(c), ref.panels(k).corner(c));
  // There is one more station than strips, since both ends of the trailing edge count.
  for (int j = 1; j <= b.nSpan + 1; ++j) EXPECT_EQ(b.sTE(j), ref.sTE(j));
}

TEST_F(ReadMesh, PlacementRotatesAboutXThenYThenZThenTranslates) {
  // one panel whose corner 1 is the point followed
  auto one_panel = [](const Vec3& p) {
    // std::to_string prints six decimals, which is enough for the points used here to stay within
    // the 1e-12 tolerance below.
    auto s = [](double v) { return std::to_string(v); };
    return "p\n1 1 4\nnodes\n1 " + s(p[0]) + " " + s(p[1]) + " " + s(p[2]) +
           "\n2 0 1 0\n3 0 1 1\n4 0 0 1\nconnectivities\n1 1 2 3 4\n";
  };
  // The points are chosen so that a wrong order gives another result. Turning (0, 1, 0) about x
  // gives (0, 0, 1), then about y (1, 0, 0); with y first it would end at (0, 0, 1). About the
  // centre (1, 0, 0), the point (2, 0, 0) has the offset (1, 0, 0), which turns to (0, 1, 0),
  // giving (1, 1, 0) and, after the translation, (1, 1, 5).
  struct Row {
    const char* name;
    Vec3 point, rotation, centre, translation, expected;
  } rows[] = {
      {"quarter turn about z off the origin", {2, 0, 0}, {0, 0, 90}, {1, 0, 0}, {0, 0, 5}, {1, 1, 5}},
      {"x first, then y", {0, 1, 0}, {90, 90, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
      {"y first, then z", {1, 0, 0}, {0, 90, 90}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}},
      {"translation after the rotation", {1, 0, 0}, {0, 0, 180}, {0, 0, 0}, {10, 0, 0}, {9, 0, 0}},
      {"nothing", {0.3, -0.2, 0.1}, {0, 0, 0}, {5, 5, 5}, {0, 0, 0}, {0.3, -0.2, 0.1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    SetUp();
    Body& b = sys.bodies(1);
    b.rotation = r.rotation;
    b.rotationCenter = r.centre;
    b.translation = r.translation;
    // Corners 1 and 2 form the trailing edge of this single panel. In the row that follows (0, 1,
    // 0) they coincide, and a lifting body would be refused for a trailing edge of zero length.
    b.isLifting = 0;
    ASSERT_EQ(read(one_panel(r.point)), "");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Approx(b.panels(1).corner(1)[i], r.expected[i], 1e-12)) << i;
  }
}

TEST_F(ReadMesh, BoxAndLengthAlongTheStream) {
  // The length is the extent of the nodes along the stream direction, whatever its speed or sign.
  // For the oblique stream, (x + y) / sqrt(2) runs from 0 to 5 / sqrt(2). The box lists the three
  // minima, then the three maxima, each moved outward by six core radii: with 0.1, x from 0 to 3
  // becomes -0.6 to 3.6.
  struct Row {
    const char* name;
    Vec3 vInf;
    double coreRadius;
    double lengthRef;
    double box[6];
  } rows[] = {
      {"stream along x, no cores", {2, 0, 0}, 0.0, 3.0, {0, 0, 0, 0, 0, 0}},
      {"stream along y, cores", {0, -1, 0}, 0.1, 2.0, {-0.6, -0.6, -0.6, 3.6, 2.6, 0.6}},
      {"oblique stream", {1, 1, 0}, 0.0, 5.0 / std::sqrt(2.0), {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    SetUp();
    cfg.vInf = r.vInf;
    cfg.coreRadius = r.coreRadius;
    ASSERT_EQ(read(plate23), "");
    const Body& b = sys.bodies(1);
    EXPECT_TRUE(Approx(b.lengthRef, r.lengthRef, 1e-14));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Approx(b.box[i], r.box[i], 1e-14)) << i;
  }
}

TEST_F(ReadMesh, LongNameCutInTheMessage) {
  // Dropping the first 10 characters removes "two strips" but keeps its line end, so the 90
  // letters form the whole name line.
  ASSERT_EQ(read(std::string(90, 'n') + std::string(plate23).substr(10)), "");
  EXPECT_NE(screen_.find("Name of the mesh : " + std::string(80, 'n') + "\n"), std::string::npos);
  EXPECT_EQ(meshName, std::string(80, 'n'));
}

TEST_F(ReadMesh, FaultsOfTheMeshFile) {
  const std::string good = plate23;
  // Replaces the first occurrence only. A text that is not in the plate makes std::string::replace
  // throw, so a mistyped row cannot pass as an unchanged mesh.
  auto with = [&good](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string file = dir_.string() + "/mesh.dat";
  // Each row spoils one thing. With 11 nodes announced, the twelfth record stands where
  // "connectivities" is expected; with 13, that keyword is read as a node record. Cutting 12
  // characters removes exactly the last panel line. Repeating number 3 or 5 keeps the record count
  // right but leaves node 4 or panel 6 undefined. The last row moves nodes 5 and 9 onto node 1;
  // the first replacement keeps the text length, so the offset found in the good mesh still holds.
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  } rows[] = {
      {"empty file", "", "Unexpected end of mesh file"},
      {"no header", "name\n", "Unexpected end of mesh file"},
      {"text in the header", "name\n2 x 12\n", "Error reading the mesh file"},
      {"keyword with a capital", with("nodes", "Nodes"), "Nodes list should start with string 'nodes'"},
      {"more node records than nodes", with("2 3 12", "2 3 11"),
       "Check numbers of nodes ! (connectivities list should start with string 'connectivities')"},
      {"fewer node records than nodes", with("2 3 12", "2 3 13"), "Error reading the mesh file"},
      {"fewer panel records", good.substr(0, good.size() - 12), "Unexpected end of mesh file"},
      {"text for a coordinate", with("4 0 0 0", "4 0 zero 0"), "Error reading the mesh file"},
      {"no strips", with("2 3 12", "0 3 12"),
       "Error ! The counts of strips, panels per strip and nodes must be at least 1 (read 0 3 12) in the "
       "mesh file " +
           file},
      {"no panels per strip", with("2 3 12", "2 0 12"),
       "Error ! The counts of strips, panels per strip and nodes must be at least 1 (read 2 0 12) in the "
       "mesh file " +
           file},
      {"node number 0", with("4 0 0 0", "0 0 0 0"),
       "Error ! Node number 0 is outside 1..12 in the mesh file " + file},
      {"node number past the count", with("4 0 0 0", "13 0 0 0"),
       "Error ! Node number 13 is outside 1..12 in the mesh file " + file},
      {"panel number past the count", with("6 7 11 12 8", "7 7 11 12 8"),
       "Error ! Panel number 7 is outside 1..6 in the mesh file " + file},
      {"corner node past the count", with("6 7 11 12 8", "6 7 11 13 8"),
       "Error ! Panel 6 uses node 13, which no node record of 1..12 defines in the mesh file " + file},
      {"corner node never defined", with("4 0 0 0", "3 1 0 0"),
       "Error ! Panel 3 uses node 4, which no node record of 1..12 defines in the mesh file " + file},
      {"panel never defined", with("6 7 11 12 8", "5 7 11 12 8"),
       "Error ! Panel 6 is not defined in the mesh file " + file},
      {"lifting body with a trailing edge of zero length",
       with("5 3 1 0", "5 3 0 0").replace(good.find("9 3 2 0"), 7, "9 3 0 0"),
       "Error ! The trailing edge of body 1 has zero length in the mesh file " + file},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_state();
    SetUp();
    EXPECT_EQ(read(r.text), r.message);
    EXPECT_NE(screen_.find(r.message + "\n"), std::string::npos);
    // A refusal also leaves code 10 in the status file of the working folder, besides the message
    // on the screen.
    EXPECT_EQ(test::read_file(dir_ / "status.dat"), "10\n");
  }
  // the node list is announced before its keyword is tested
  reset_state();
  SetUp();
  read(with("nodes", "Nodes"));
  EXPECT_NE(screen_.find("+++ READING NODES COORDINATES\nNodes list should start with string 'nodes'\n"),
            std::string::npos)
      << screen_;
  // the same degenerate trailing edge is fine on a body that does not lift
  reset_state();
  SetUp();
  sys.bodies(1).isLifting = 0;
  EXPECT_EQ(read(with("5 3 1 0", "5 3 0 0").replace(good.find("9 3 2 0"), 7, "9 3 0 0")), "");
}

TEST_F(ReadMesh, MeshFileThatCannotBeOpened) {
  // Some systems let a folder be opened like a file and fail only when it is read, yet the message
  // must be that of a failed opening. The empty name is the same case, as the path is then the
  // working folder itself.
  std::filesystem::create_directory(dir_ / "folder");
  struct Row {
    const char* name;
    std::string meshFile;
  } rows[] = {{"missing", "none.dat"}, {"no name", ""}, {"a folder", "folder"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    sys.bodies(1).meshFile = r.meshFile;
    testing::internal::CaptureStdout();
    EXPECT_THROW(READMESH(1), RunStop);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error opening the mesh file: \n" + paths.workDir + r.meshFile + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(test::read_file(dir_ / "status.dat"), "10\n");
  }
}

// This reader expects no keywords: a record numbered 0 ends each list. Too many nodes or panels
// stop the run, whereas a read error, an early end of file or a file that cannot be opened only
// prints a message and returns.
TEST_F(ReadMesh, KeywordFreeReader) {
  const std::string file = (dir_ / "prop.dat").string();
  // The full path is given because READPROPELLER takes the name as it stands, while READMESH puts
  // the working folder in front.
  sys.bodies(1).meshFile = file;
  struct Row {
    const char* name;
    std::string text;
    std::string message;  // last screen line
    bool stops;
  } rows[] = {
      {"lists ended by 0", "prop\n1 1 4\n1 0 0 0\n2 0 1 0\n3 1 1 0\n4 1 0 0\n0 0 0 0\n1 1 2 3 4\n0 0 0 0 0\n",
       "+++ READING NODES CONNECTIVITIES", false},
      {"too many nodes", "prop\n1 1 4\n1 0 0 0\n2 0 1 0\n3 1 1 0\n4 1 0 0\n5 1 0 0\n",
       "Problem reading mesh file, too many nodes !", true},
      {"too many panels", "prop\n1 1 4\n1 0 0 0\n2 0 1 0\n3 1 1 0\n4 1 0 0\n0 0 0 0\n1 1 2 3 4\n2 1 2 3 4\n",
       " Error, number of panels in mesh file is greater than expected", true},
      {"end of file", "prop\n1 1 4\n1 0 0 0\n", "Fin de fichier helice.dat imprevu", false},
      {"read error", "prop\n1 1 4\n1 0 x 0\n", "Erreur en lisant helice.dat", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::write_file(file, r.text);
    testing::internal::CaptureStdout();
    bool stopped = false;
    try {
      READPROPELLER(1);
    } catch (const RunStop&) {
      stopped = true;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped, r.stops);
    EXPECT_NE(out.find(r.message + "\n"), std::string::npos) << out;
    // Only the first row has five zeros on one line, the end of its panel list, so only the
    // complete mesh has its geometry checked. Corner 3 is node 3, and x runs from 0 to 1 along the
    // stream, hence the length 1.
    if (r.text.find("0 0 0 0 0") != std::string::npos) {
      EXPECT_EQ(sys.bodies(1).panels(1).corner(3), Vec3(1, 1, 0));
      EXPECT_EQ(sys.bodies(1).lengthRef, 1.0);
    }
  }
  sys.bodies(1).meshFile = "none.dat";
  testing::internal::CaptureStdout();
  // Called without a handler: a RunStop here would fail the test, so a missing file must be
  // reported by the message alone.
  READPROPELLER(1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Erreur a l'ouverture de helice.dat\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvik

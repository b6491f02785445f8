// APAME geometry export: node and panel counts, the node records of body and
// wake corners, the panel records with neighbours and trailing-edge panels,
// counts too wide for their five columns, one file per body.
#include "exportfixtures.hpp"
#include "output/writeapame.hpp"
#include "run/fortfmt.hpp"

namespace tarvik {
namespace {

class ApameTest : public test::StateTest {};

TEST_F(ApameTest, PlateOfTwoStripsWithTwoWakeRows) {
  const auto dir = test::scratch_workdir();
  cfg.nBodies = 2;
  sys.bodies.allocate(2);
  test::make_plate_body(1, 2, 3, 2);
  test::make_plate_body(2, 1, 2, 0, Vec3(0, 0, -5));  // does not lift
  Body& b = sys.bodies(1);
  // The panels across the edges as the neighbour search found them; the
  // gradient stencils' entries (panel 3 for the trailing edge of panel 1,
  // the second panel along its strip) lie across no edge.
  const int found[2][4] = {{-2, 0, 2, 4}, {0, 3, -1, 1}};
  for (int i = 1; i <= 2; ++i)
    for (int k = 0; k < 4; ++k) b.panels(i).meshNeighbours[k] = b.panels(i).neighbours[k] = found[i - 1][k];
  b.panels(1).neighbour(1) = 3;
  b.panels(2).neighbour(3) = 5;
  WRITEAPAME(1);

  const auto L = test::file_lines(dir / "geometry_body_0001_apame.dat");
  ASSERT_EQ(L.size(), 1u + 40 + 1 + 10 + 1);
  EXPECT_EQ(L[0], "NODES   40");
  // Node 4 (i - 1) + c is corner c of body panel i; wake panel w follows from node 25.
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 4; ++c) {
      const std::string& line = L[static_cast<std::size_t>(4 * (i - 1) + c)];
      const Vec3& p = b.panels(i).corner(c);
      ff::FreeRecord r;
      r << p.x() << p.y() << p.z();
      EXPECT_EQ(line, r.str());
    }
  for (int w = 1; w <= 4; ++w)
    for (int c = 1; c <= 4; ++c) {
      const auto v = test::numbers(L[static_cast<std::size_t>(24 + 4 * (w - 1) + c)]);
      ASSERT_EQ(v.size(), 3u);
      EXPECT_EQ(v[2], b.wakePanels(w).corner(c).z());
      EXPECT_EQ(v[0], b.wakePanels(w).corner(c).x());
    }
  EXPECT_EQ(L[41], "PANELS   10");
  EXPECT_EQ(L[42], "1  1  2  3  4  0  0  2  4");
  EXPECT_EQ(L[43], "1  5  6  7  8  0  3  0  1");
  EXPECT_EQ(L[47], "1  21  22  23  24  0  0  0  0");
  EXPECT_EQ(L[48], "10  25  26  27  28  1  3");  // strip 1 sheds from panels 1 and 3
  EXPECT_EQ(L[49], "10  29  30  31  32  4  6");
  EXPECT_EQ(L[50], "10  33  34  35  36  1  3");  // second row, strip 1 again
  EXPECT_EQ(L[51], "10  37  38  39  40  4  6");
  EXPECT_EQ(L[52], "  ");

  // A body without wake: four nodes per panel and type-1 records only.
  const auto M = test::file_lines(dir / "geometry_body_0002_apame.dat");
  ASSERT_EQ(M.size(), 1u + 8 + 1 + 2 + 1);
  EXPECT_EQ(M[0], "NODES    8");
  EXPECT_EQ(M[9], "PANELS    2");
  EXPECT_EQ(M[10].substr(0, 3), "1  ");
  EXPECT_EQ(M[11].substr(0, 3), "1  ");
  EXPECT_FALSE(std::filesystem::exists(dir / "geometry_body_0003_apame.dat"));
}

// A count above 99999 is written in full, not as five asterisks.
TEST_F(ApameTest, CountsWiderThanFiveColumnsAreWrittenInFull) {
  const auto dir = test::scratch_workdir();
  cfg.nBodies = 1;
  sys.bodies.allocate(1);
  Body& b = sys.bodies(1);
  b.nSpan = 1;
  b.nChord = b.nPanels = 25000;
  b.panels.allocate(b.nPanels);
  WRITEAPAME(0);
  const auto L = test::file_lines(dir / "geometry_body_0001_apame.dat");
  EXPECT_EQ(L[0], "NODES100000");
  EXPECT_EQ(L[100001], "PANELS25000");
  EXPECT_EQ(L[100002 + 24999], "1  99997  99998  99999  100000  0  0  0  0");
}

}  // namespace
}  // namespace tarvik

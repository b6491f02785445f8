// Layout of the surfaces array: real bodies, free surface, image bodies.
#include <gtest/gtest.h>

#include "run/bodylayout.hpp"
#include "run/state.hpp"
#include "testutil.hpp"

namespace tarvik {
namespace {

class BodyLayoutTest : public test::StateTest {};

TEST_F(BodyLayoutTest, ElementsAndImageRange) {
  const struct {
    int nBodies, isDB, isFS;
    int nElements, firstImage, lastImage;
  } table[] = {
      {1, 0, 0, 1, 3, 3}, {3, 0, 0, 3, 5, 5}, {2, 0, 1, 3, 4, 4},     {2, 0, 4, 3, 4, 4}, {1, 1, 0, 2, 2, 2},
      {3, 1, 0, 6, 4, 6}, {2, 1, 1, 5, 4, 5}, {12, 1, 0, 24, 13, 24}, {0, 0, 0, 0, 2, 2},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(testing::Message() << "nBodies " << r.nBodies << " isDB " << r.isDB << " isFS " << r.isFS);
    const BodyLayout l = body_layout(r.nBodies, r.isDB, r.isFS);
    EXPECT_EQ(l.nElements, r.nElements);
    EXPECT_EQ(l.firstImage, r.firstImage);
    EXPECT_EQ(l.lastImage, r.lastImage);
    if (r.isDB == 1) {
      // The image of body j is firstImage + j - 1, and the images fill the end of the array.
      EXPECT_EQ(l.lastImage - l.firstImage + 1, r.nBodies);
      EXPECT_EQ(l.lastImage, l.nElements);
    } else {
      EXPECT_GT(l.firstImage, l.nElements);  // outside the array: never visited
    }
  }
}

TEST_F(BodyLayoutTest, SizesTheBodiesWithDefaultRecords) {
  cfg.nBodies = 2;
  cfg.isDB = 1;
  size_body_arrays();
  ASSERT_TRUE(sys.bodies.allocated());
  ASSERT_EQ(sys.bodies.size(), 4);
  EXPECT_EQ(state.firstImage, 4);
  EXPECT_EQ(state.lastImage, 4);
  for (int j = 1; j <= 4; ++j) {
    SCOPED_TRACE(j);
    const Body& b = sys.bodies(j);
    EXPECT_EQ(b.isLifting, j <= 2 ? 1 : 0);
    EXPECT_EQ(b.nPanels, 0);
    EXPECT_FALSE(b.panels.allocated());
    EXPECT_EQ(b.translation, Vec3());
    EXPECT_EQ(b.rotationCenter, Vec3());
  }
  set_image_range();
  EXPECT_EQ(state.firstImage, 3);
  EXPECT_EQ(state.lastImage, 4);
}

}  // namespace
}  // namespace tarvik

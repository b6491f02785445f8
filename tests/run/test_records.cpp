// Body and panel records: zero start values, absent versus empty arrays, and
// whole-record copies that are deep (image bodies and double-body copies
// start from such a copy of their body).
#include <gtest/gtest.h>

#include "run/records.hpp"

namespace tarvik {
namespace {

TEST(Records, CopiesAreDeepAndKeepAbsentArraysAbsent) {
  Body b;
  EXPECT_FALSE(b.panels.allocated());
  b.nPanels = 2;
  b.panels.allocate(2);
  b.panels(2).corner(3) = Vec3(1, 2, 3);
  b.panels(2).mu = 0.5;
  b.kuttaRHS.allocate(0);  // created empty: not the same as absent
  b.box[4] = 7;

  Body copy = b;
  copy.panels(2).corner(3)(1) = -1;
  copy.panels(2).mu = 9;
  copy.box[4] = 0;
  EXPECT_EQ(b.panels(2).corner(3), Vec3(1, 2, 3));
  EXPECT_EQ(b.panels(2).mu, 0.5);
  EXPECT_EQ(b.box[4], 7);
  EXPECT_TRUE(copy.kuttaRHS.allocated());
  EXPECT_EQ(copy.kuttaRHS.size(), 0);
  EXPECT_FALSE(copy.kuttaMat.allocated());
  EXPECT_FALSE(copy.wakePanels.allocated());
}

TEST(Records, NewPanelsAreAllZero) {
  Array<Panel> panels(3);
  const Panel& p = panels(3);
  EXPECT_EQ(p.corner(4), Vec3());
  EXPECT_EQ(p.neighbour(1), 0);
  EXPECT_EQ(p.gradNb(4), Vec3());
  EXPECT_EQ(p.area + p.sigma + p.mu + p.etaFS + p.tauViscZ, 0.0);
}

}  // namespace
}  // namespace tarvik

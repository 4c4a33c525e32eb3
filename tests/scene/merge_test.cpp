#include <gtest/gtest.h>

#include "scene/primitives.h"
#include "scene/unit_merge.h"
#include "scene_test_util.h"

namespace {

float leftEdge(const Unit& u) {
  float left = 1e9f;
  for (const Vec2& p : u[0]) left = std::min(left, p.x);
  return left;
}

TEST(UnitMerge, SeparateUnitsComeOutLeftToRightTopFirst) {
  // File order scrambled; two slices share a left edge within 0.4 px.
  const std::vector<Loop> loops{rectLoop(500, 0, 600, 100), rectLoop(0.4f, 0, 100, 100),
                                rectLoop(0, 300, 100, 400), rectLoop(250, 0, 350, 100)};
  UnitList units;
  mergeUnits(loops, kJoinMerged, units);
  ASSERT_EQ(units.units.size(), 4u);
  EXPECT_TRUE(units.merged);
  EXPECT_NEAR(leftEdge(units.units[0]), 0.0f, 0.01f);  // the higher one of the two at x = 0
  float top = -1e9f;
  for (const Vec2& p : units.units[0][0]) top = std::max(top, p.y);
  EXPECT_NEAR(top, 400.0f, 0.01f);
  EXPECT_NEAR(leftEdge(units.units[1]), 0.4f, 0.01f);
  EXPECT_NEAR(leftEdge(units.units[2]), 250.0f, 0.01f);
  EXPECT_NEAR(leftEdge(units.units[3]), 500.0f, 0.01f);

  mergeUnits(loops, 0, units);  // Join Borders off: loop order
  EXPECT_FALSE(units.merged);
  EXPECT_EQ(units.units[0][0][0].x, 500.0f);
}

TEST(UnitMerge, SingleLoopSkipsTheLibrary) {
  const Loop odd{{0, 0}, {10.003f, 0}, {10, 10}};  // would be rounded to 0.01 px by the union
  UnitList units;
  mergeUnits({odd}, kJoinMerged, units);
  ASSERT_EQ(units.units.size(), 1u);
  EXPECT_EQ(units.units[0][0][1].x, 10.003f);
}

TEST(UnitMerge, BoxesFindTheirUnits) {
  // Two touching slices (one unit) left, a lone one right, and a box whose centre lies in
  // no unit (it goes to the nearest unit centre).
  const std::vector<Loop> loops{rectLoop(0, 0, 100, 100), rectLoop(100, 0, 200, 100),
                                rectLoop(300, 0, 400, 100)};
  UnitList units;
  mergeUnits(loops, kJoinMerged, units);
  ASSERT_EQ(units.units.size(), 2u);
  PrimitiveSet set;
  buildPrimitives(units, 0.0f, set);
  std::vector<Vec2> centres;
  unitCentres(set, centres);
  std::vector<SliceBox> boxes(4);
  const float cx[4] = {50, 150, 350, 260};
  for (int i = 0; i < 4; ++i) {
    boxes[size_t(i)].centreX = cx[i];
    boxes[size_t(i)].centreY = 50;
  }
  std::vector<int32_t> boxUnit;
  assignBoxUnits(boxes, units, centres, boxUnit);
  EXPECT_EQ(boxUnit, (std::vector<int32_t>{0, 0, 1, 1}));

  mergeUnits(loops, 0, units);
  assignBoxUnits(boxes, units, centres, boxUnit);
  EXPECT_EQ(boxUnit, (std::vector<int32_t>{0, 1, 2, 3}));

  mergeUnits({loops[0], loops[1]}, kJoinMerged, units);  // one unit: every box to 0
  assignBoxUnits(boxes, units, centres, boxUnit);
  EXPECT_EQ(boxUnit, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(UnitMerge, CrossingRuleOnAConcavePath) {
  const Loop u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  EXPECT_TRUE(pathContains(u, {5, 20}));
  EXPECT_FALSE(pathContains(u, {15, 20}));
  EXPECT_TRUE(pathContains(u, {15, 5}));
  EXPECT_FALSE(pathContains(u, {35, 5}));
}

}  // namespace

namespace {

TEST(UnitMerge, IsolatedConvexSlicesKeepTheirExactOutline) {
  // A far-away convex slice skips the library (no 0.01 px rounding); a concave one and the
  // touching pair go through it.
  const Loop lone{{0, 0}, {10.003f, 0}, {10, 10}, {0, 10}};
  const Loop concave{{500, 0},  {530.003f, 0}, {530, 30}, {520, 30},
                     {520, 10}, {510, 10},     {510, 30}, {500, 30}};
  UnitList units;
  mergeUnits({lone, concave, rectLoop(200, 0, 300, 100), rectLoop(300, 0, 400, 100)}, kJoinMerged,
             units);
  ASSERT_EQ(units.units.size(), 3u);
  EXPECT_EQ(units.units[0][0], lone);
  float right = 0.0f;
  for (const Vec2& p : units.units[2][0]) right = std::max(right, p.x);
  EXPECT_FLOAT_EQ(right, 530.0f);  // rounded by the library
  EXPECT_EQ(units.units[1][0].size(), 4u);
}

}  // namespace

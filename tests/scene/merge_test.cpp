#include <gtest/gtest.h>

#include <cmath>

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

// Slices that meet at a slant or at a point leave the union thin slits and slivers; each
// would become an outline of its own about a pixel wide (doubled lines, glow fanning out of
// it). The merge closes slits narrower than 1.8 px and drops slivers narrower than 2 px, and
// gives every other corner back where it was: one 100 x 40 outline, no hole, no spur.
TEST(UnitMerge, ThinSlitsAndSliversLeaveNoTrace) {
  struct Case {
    const char* name;
    std::vector<Loop> loops;
  };
  const std::vector<Case> cases = {
      // The upper slice's lower edge leaves a wedge 0 to 1.5 px high along the lower one.
      {"open wedge slit", {rectLoop(0, 0, 100, 20), {{0, 20}, {100, 21.5f}, {100, 40}, {0, 40}}}},
      // The same wedge closed at both ends by a third slice: a sliver hole.
      {"sliver hole",
       {rectLoop(0, 0, 100, 20),
        {{0, 20}, {60, 21.2f}, {60, 40}, {0, 40}},
        {{60, 21.2f}, {100, 20}, {100, 40}, {60, 40}}}},
      // A 1.2 px sliver standing out of the right side.
      {"sliver spur", {rectLoop(0, 0, 100, 40), rectLoop(100, 10, 130, 11.2f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitList units;
    mergeUnits(c.loops, kJoinMerged, units);
    ASSERT_EQ(units.units.size(), 1u);
    ASSERT_EQ(units.units[0].size(), 1u) << "a hole";
    const Loop& outline = units.units[0][0];
    EXPECT_NEAR(std::fabs(loopArea(outline)), 4000.0f, 1.0f);
    for (const Vec2& p : outline) {
      // Every point on the box's edge (within the library's 0.01 px rounding).
      const float off = std::min(std::min(std::fabs(p.x), std::fabs(p.x - 100.0f)),
                                 std::min(std::fabs(p.y), std::fabs(p.y - 40.0f)));
      EXPECT_LE(off, 0.02f) << p.x << ", " << p.y;
      EXPECT_GE(p.x, -0.02f);
      EXPECT_LE(p.x, 100.02f);
      EXPECT_GE(p.y, -0.02f);
      EXPECT_LE(p.y, 40.02f);
    }
  }
}

}  // namespace

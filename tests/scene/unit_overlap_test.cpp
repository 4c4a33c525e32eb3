#include "scene/unit_overlap.h"

#include <gtest/gtest.h>

#include <utility>

#include "scene_test_util.h"

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

struct OverlapCase {
  const char* name;
  UnitList units;
  float radius;  // corner radius, px
  Pairs overlaps;
};

TEST(UnitOverlap, OnlyUnitsThatShareInsideOverlap) {
  // A frame with a 60 px hole.
  const Unit frame = {rectLoop(0, 0, 100, 100), rectLoop(20, 20, 80, 80)};
  const std::vector<OverlapCase> cases = {
      {"apart", unitsOf({{rectLoop(0, 0, 50, 50)}, {rectLoop(56, 0, 100, 50)}}), 0, {}},
      {"touching along a side",
       unitsOf({{rectLoop(0, 0, 50, 50)}, {rectLoop(50, 0, 100, 50)}, {rectLoop(0, 50, 50, 90)}}),
       0,
       {}},
      {"overlapping by 4 px",
       unitsOf({{rectLoop(0, 0, 50, 50)}, {rectLoop(200, 0, 250, 50)}, {rectLoop(46, 0, 100, 50)}}),
       0,
       {{0, 2}}},
      {"one inside another",
       unitsOf({{rectLoop(0, 0, 100, 100)}, {rectLoop(30, 30, 60, 60)}}),
       0,
       {{0, 1}}},
      {"inside a hole", unitsOf({frame, {rectLoop(30, 30, 70, 70)}}), 0, {}},
      {"across a hole's edge", unitsOf({frame, {rectLoop(30, 30, 90, 70)}}), 0, {{0, 1}}},
      // Rounded corners: the arc pieces' middles stay within their units.
      {"touching, rounded",
       unitsOf({{rectLoop(0, 0, 50, 50)}, {rectLoop(50, 0, 100, 50)}}),
       10,
       {}},
      {"overlapping, rounded",
       unitsOf({{rectLoop(0, 0, 50, 50)}, {rectLoop(40, 0, 100, 50)}}),
       10,
       {{0, 1}}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveSet set;
    buildPrimitives(c.units, c.radius, set);
    findOverlappingUnits(set);
    EXPECT_EQ(set.overlaps, c.overlaps);
  }
}

// A screen-sized slice with a small one far inside it (a real setup has such a background
// slice): they overlap, but neither's outline comes near the other's, so no primitive is
// marked; moved near the big one's left side, all of the small one's sides and that side are.
TEST(UnitOverlap, OnlyPrimitivesNearAnOverlappingUnitsOutlineAreMarked) {
  for (const bool nearEdge : {false, true}) {
    SCOPED_TRACE(nearEdge ? "near the left side" : "far inside");
    const float x0 = nearEdge ? 30.0f : 400.0f;
    PrimitiveSet set;
    buildPrimitives(unitsOf({{rectLoop(0, 0, 1000, 600)}, {rectLoop(x0, 280, x0 + 40, 320)}}), 0,
                    set);
    findOverlappingUnits(set);
    ASSERT_EQ(set.overlaps, (Pairs{{0, 1}}));
    std::vector<uint8_t> near;
    markPrimitivesNearOtherUnits(set, 2.0f * 41.0f, near);
    ASSERT_EQ(near.size(), 8u);
    int marked = 0;
    for (size_t k = 0; k < 8; ++k) {
      const PrimitiveRecord& p = set.prims[k];
      // The big unit's left side (x = 0), and every side of the small one within 82 px of it.
      const bool leftSide = p.unit == 0 && p.a.x == 0.0f && p.b.x == 0.0f;
      const bool expected =
          nearEdge && (leftSide || (p.unit == 1 && std::min(p.a.x, p.b.x) <= 82.0f));
      EXPECT_EQ(near[k] != 0, expected) << "primitive " << k;
      marked += near[k];
    }
    EXPECT_EQ(marked, nearEdge ? 5 : 0);
  }
}

}  // namespace

#include "scene/primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_test_util.h"

namespace {

constexpr float kPi = 3.14159265f;

PrimitiveSet build(const UnitList& units, float radius) {
  PrimitiveSet set;
  buildPrimitives(units, radius, set);
  return set;
}

TEST(Primitives, SquareWithoutRadiusIsFourConvexSegments) {
  // Clockwise input (grid order) is turned counter-clockwise for an outer ring.
  const PrimitiveSet set = build(unitsOf({{Loop{{0, 100}, {100, 100}, {100, 0}, {0, 0}}}}), 0.0f);
  ASSERT_EQ(set.prims.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(p.side, int32_t(k));
    EXPECT_FALSE(p.arc);
    EXPECT_FLOAT_EQ(p.length, 100.0f);
    EXPECT_FLOAT_EQ(p.s0, 100.0f * k);
    EXPECT_EQ(p.flags, kConvexStart | kConvexEnd);
    EXPECT_NEAR(p.startTrim, 1.0f, 1e-6);
    EXPECT_NEAR(p.endTrim, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(p.insideDepth, 100.0f);
    EXPECT_FLOAT_EQ(p.ringLength, 400.0f);
    EXPECT_EQ(p.prev, int32_t((k + 3) % 4));
    EXPECT_EQ(p.next, int32_t((k + 1) % 4));
    EXPECT_EQ(p.ringFirst, 0);
    EXPECT_EQ(p.ringCount, 4);
    // Inside on the left: the left normal points to the square's centre.
    const Vec2 d{p.b.x - p.a.x, p.b.y - p.a.y};
    const Vec2 mid{(p.a.x + p.b.x) / 2, (p.a.y + p.b.y) / 2};
    EXPECT_GT(-d.y * (50 - mid.x) + d.x * (50 - mid.y), 0.0f);
  }
  ASSERT_EQ(set.units.size(), 1u);
  const UnitRecord& u = set.units[0];
  EXPECT_FLOAT_EQ(u.centreX, 50.0f);
  EXPECT_FLOAT_EQ(u.maxY, 100.0f);
  EXPECT_FLOAT_EQ(u.outerLength, 400.0f);
  ASSERT_EQ(set.ringCount(), 1u);
  EXPECT_EQ(set.sideCount(0), 4);
  EXPECT_FLOAT_EQ(set.sideLengths[2], 100.0f);
}

TEST(Primitives, SquareWithRadiusSplitsEveryCornerIntoTwoArcPieces) {
  const PrimitiveSet set = build(unitsOf({{rectLoop(0, 0, 100, 100)}}), 10.0f);
  ASSERT_EQ(set.prims.size(), 12u);
  const float arcLength = 10.0f * kPi / 4.0f;
  const float bulge = 10.0f * (1.0f - std::cos(kPi / 8.0f));
  for (size_t k = 0; k < 12; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(p.side, int32_t(k / 3));
    EXPECT_EQ(p.arc, k % 3 != 1);  // second half of the start corner, segment, first half
    // Smooth and convex at both ends; an arc piece names the side it continues: the segment
    // after it (the second half of a corner, before the side) or before it (the first half).
    const int32_t beside = k % 3 == 0 ? kSideBeside | kSideAtEnd : k % 3 == 2 ? kSideBeside : 0;
    EXPECT_EQ(p.flags, 15 | beside);
    if (p.arc) {
      EXPECT_NEAR(p.radius, 10.0f, 1e-4);
      EXPECT_EQ(p.turn, 1.0f);
      EXPECT_NEAR(p.length, arcLength, 1e-4);
      EXPECT_NEAR(p.bulge, bulge, 1e-4);
    } else {
      EXPECT_NEAR(p.length, 80.0f, 1e-4);
      EXPECT_EQ(p.startTrim, 0.0f);
      EXPECT_EQ(p.endTrim, 0.0f);
    }
    if (!p.arc) {
      EXPECT_NEAR(p.insideDepth, 100.0f + bulge, 0.01);  // the far side plus the largest bulge
    }
  }
  // The ring starts at the middle of corner 0, the side-length list covers whole sides.
  EXPECT_NEAR(set.sideLengths[0], 80.0f + 2 * arcLength, 1e-3);
}

TEST(Primitives, RadiusIsLimitedByHalfTheShortSide) {
  const PrimitiveSet set = build(unitsOf({{rectLoop(0, 0, 100, 40)}}), 300.0f);
  for (const PrimitiveRecord& p : set.prims)
    if (p.arc) {
      EXPECT_NEAR(p.radius, 20.0f, 1e-4);
    }
}

TEST(Primitives, HoleRingRunsClockwiseWithNegativeTrims) {
  const Unit unit{rectLoop(0, 0, 300, 300), rectLoop(100, 100, 200, 200)};
  const PrimitiveSet sharp = build(unitsOf({unit}), 0.0f);
  ASSERT_EQ(sharp.prims.size(), 8u);
  for (size_t k = 4; k < 8; ++k) {
    const PrimitiveRecord& p = sharp.prims[k];
    EXPECT_EQ(p.flags & (kConvexStart | kConvexEnd), 0);
    EXPECT_NEAR(p.startTrim, -1.0f, 1e-6);
    EXPECT_NEAR(p.endTrim, -1.0f, 1e-6);
    EXPECT_EQ(p.ringFirst, 4);
    EXPECT_EQ(sharp.ringOfPrim[k], 1);
  }
  Loop hole{sharp.prims[4].a, sharp.prims[5].a, sharp.prims[6].a, sharp.prims[7].a};
  EXPECT_LT(loopArea(hole), 0.0f);
  // Behind every hole side lies 100 px of material up to the outer edge.
  for (size_t k = 4; k < 8; ++k) {
    EXPECT_FLOAT_EQ(sharp.prims[k].insideDepth, 100.0f);
  }

  const PrimitiveSet rounded = build(unitsOf({unit}), 10.0f);
  for (const PrimitiveRecord& p : rounded.prims)
    if (p.arc) {
      EXPECT_EQ(p.turn, p.ringFirst == 0 ? 1.0f : -1.0f);
    }
}

TEST(Primitives, ConcaveCornerHasClearBitAndNegativeTrim) {
  // An L: the corner at (50, 50) turns right.
  const Loop l{{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}};
  const PrimitiveSet set = build(unitsOf({{l}}), 0.0f);
  ASSERT_EQ(set.prims.size(), 6u);
  const PrimitiveRecord& into = set.prims[2];  // (100,50) -> (50,50)
  const PrimitiveRecord& out = set.prims[3];   // (50,50) -> (50,100)
  EXPECT_EQ(into.flags & kConvexEnd, 0);
  EXPECT_EQ(out.flags & kConvexStart, 0);
  EXPECT_NEAR(into.endTrim, -1.0f, 1e-6);
  EXPECT_NEAR(out.startTrim, -1.0f, 1e-6);
}

TEST(Primitives, NarrowSpikeStaysSharp) {
  // 2 degree tip at (400, 0): a turn above 3.05 rad.
  std::vector<LinePrimitive> ring;
  roundCorners(Loop{{0, 0}, {400, 0}, {0, 13.9676f}}, 5.0f, ring);
  for (const LinePrimitive& p : ring) {
    const bool touchesTip =
        (p.a.x == 400.0f && p.a.y == 0.0f) || (p.b.x == 400.0f && p.b.y == 0.0f);
    if (touchesTip) {
      EXPECT_FALSE(p.arc);
    }
  }
  int tipEnds = 0;
  for (const LinePrimitive& p : ring) tipEnds += (p.b.x == 400.0f && p.b.y == 0.0f) ? 1 : 0;
  EXPECT_EQ(tipEnds, 1);
}

TEST(Primitives, RingThatWouldPassTheLimitIsDroppedSmallerLaterOneKept) {
  UnitList units;
  // 16 rings of 1000 fit in the 16384 primitives, the 17th does not, the rectangle does.
  for (int i = 0; i < 17; ++i) units.units.push_back({starLoop(1000.0f * i, 0, 400, 0, 1000)});
  units.units.push_back({rectLoop(0, 2000, 10, 2010)});
  const PrimitiveSet set = build(units, 0.0f);
  EXPECT_EQ(set.prims.size(), 16004u);
  ASSERT_EQ(set.units.size(), 18u);
  EXPECT_EQ(set.units[16].outerLength, 0.0f);  // the dropped ring's unit: zeros
  EXPECT_EQ(set.units[16].maxX, 0.0f);
  EXPECT_EQ(set.prims.back().unit, 17);
}

TEST(Primitives, OnlyTheFirst4096UnitsCount) {
  // As many rectangles as the largest grid has cells fill the primitive limit exactly.
  UnitList units;
  for (int i = 0; i < 4200; ++i)
    units.units.push_back({rectLoop(4.0f * float(i % 600), 4.0f * float(i / 600),
                                    4.0f * float(i % 600) + 3, 4.0f * float(i / 600) + 3)});
  const PrimitiveSet set = build(units, 0.0f);
  EXPECT_EQ(set.units.size(), 4096u);
  EXPECT_EQ(set.prims.size(), 16384u);
  EXPECT_EQ(set.prims.back().unit, 4095);
  std::vector<float> values;
  buildUnitValues(set.units.size(), values);
  ASSERT_EQ(values.size(), 16384u);
  EXPECT_EQ(values[4 * 4095], 1.0f);
  EXPECT_EQ(values[4 * 4095 + 1], 0.0f);

  buildUnitValues(3, values);
  EXPECT_EQ(values[8], 1.0f);
  EXPECT_EQ(values[12], 0.0f);
}

TEST(Primitives, BoxInstancesCarryBoxAndUnitIndex) {
  std::vector<SliceBox> boxes(2);
  boxes[1].centreX = 7.0f;
  boxes[1].halfHeight = 3.0f;
  std::vector<BoxInstance> out;
  buildBoxInstances(boxes, {0, 5}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].centreX, 7.0f);
  EXPECT_EQ(out[1].halfHeight, 3.0f);
  EXPECT_EQ(out[1].box, 1.0f);
  EXPECT_EQ(out[1].unit, 5.0f);
  static_assert(sizeof(BoxInstance) == 8 * sizeof(float), "two vec4 attributes");
}

}  // namespace

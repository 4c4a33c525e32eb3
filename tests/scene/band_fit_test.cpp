// Fit depths and the sides facing across, from the rings alone (scene/band_fit).
#include "scene/band_fit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/primitives.h"
#include "scene_test_util.h"

namespace {

// The straight primitive of a set whose chord runs from a to b (within 0.01 px), -1 for none.
int segmentFrom(const PrimitiveSet& set, Vec2 a, Vec2 b) {
  for (size_t k = 0; k < set.prims.size(); ++k) {
    const PrimitiveRecord& p = set.prims[k];
    if (!p.arc && std::fabs(p.a.x - a.x) < 0.01f && std::fabs(p.a.y - a.y) < 0.01f &&
        std::fabs(p.b.x - b.x) < 0.01f && std::fabs(p.b.y - b.y) < 0.01f)
      return int(k);
  }
  return -1;
}

TEST(BandFit, FitDepthsOfBarsTrianglesAndCutCorners) {
  struct Case {
    const char* name;
    Loop loop;
    float radius;
    Vec2 a, b;    // a side of the loop (as the ring runs, counter-clockwise)
    float depth;  // its own fit depth, px (kNoFitLimit: none)
  };
  const Loop triangle{{0, 0}, {60, 0}, {30, 51.9615f}};  // side 60, inradius 17.32
  // A 300 x 70 bar whose lower right corner is cut off by a 10 px chamfer.
  const Loop chamfered{{0, 0}, {290, 0}, {300, 10}, {300, 70}, {0, 70}};
  const std::vector<Case> cases = {
      {"bar, short end: half the width", rectLoop(0, 0, 300, 70), 0, {300, 0}, {300, 70}, 35},
      {"bar, long side: half its length", rectLoop(0, 0, 300, 70), 0, {0, 0}, {300, 0}, 150},
      {"triangle: the inradius", triangle, 0, {0, 0}, {60, 0}, 17.3205f},
      // Rounded by 10 px: the short end counts as the sharp end it rounds off.
      {"rounded bar, short end", rectLoop(0, 0, 300, 70), 10, {300, 10}, {300, 60}, 35},
      // Its neighbours turn 90 degrees between them: they carry the line on beyond it.
      {"chamfer: no limit of its own", chamfered, 0, {290, 0}, {300, 10}, kNoFitLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveSet set;
    buildPrimitives(unitsOf({{c.loop}}), c.radius, set);
    const int k = segmentFrom(set, c.a, c.b);
    ASSERT_GE(k, 0);
    EXPECT_NEAR(set.prims[size_t(k)].fitDepth, c.depth, c.depth * 1e-3f);
  }
}

TEST(BandFit, OppositeSidesAndHolesFaceAcrossCornersJoin) {
  // A 300 x 70 bar with rounded corners and a star beside it with a star-shaped hole.
  PrimitiveSet set;
  const Loop bar = rectLoop(0, 0, 300, 70);
  const Loop hole = starLoop(600, 200, 40, 20, 10);
  buildPrimitives(unitsOf({{bar}, {starLoop(600, 200, 150, 70, 10), hole}}), 12, set);
  const int bottom = segmentFrom(set, {12, 0}, {288, 0});
  const int top = segmentFrom(set, {288, 70}, {12, 70});
  const int right = segmentFrom(set, {300, 12}, {300, 58});
  ASSERT_GE(bottom, 0);
  ASSERT_GE(top, 0);
  ASSERT_GE(right, 0);
  EXPECT_TRUE(facesAcross(set, bottom, top));
  EXPECT_TRUE(facesAcross(set, top, bottom));
  // Across the rounded corner (90 degrees of arc pieces between them): a join.
  EXPECT_FALSE(facesAcross(set, bottom, right));
  EXPECT_FALSE(facesAcross(set, bottom, set.prims[size_t(bottom)].next));
  // The star's first straight side and the hole's ring; the next straight side across one
  // corner (a tip of about 135 degrees of turning with its arc pieces, or a notch) joins.
  size_t starFirst = 0;
  while (set.prims[starFirst].unit == 0 || set.prims[starFirst].arc) ++starFirst;
  int holeFirst = -1;
  for (size_t k = starFirst; k < set.prims.size(); ++k)
    if (set.ringOfPrim[k] != set.ringOfPrim[starFirst]) {
      holeFirst = int(k);
      break;
    }
  ASSERT_GE(holeFirst, 0);
  EXPECT_TRUE(facesAcross(set, int(starFirst), holeFirst));  // the hole's ring
  int tipOther = -1;
  for (size_t k = starFirst + 1; k < size_t(holeFirst); ++k)
    if (!set.prims[k].arc) {
      tipOther = int(k);
      break;
    }
  ASSERT_GE(tipOther, 0);
  EXPECT_FALSE(facesAcross(set, int(starFirst), tipOther));
}

}  // namespace

// The deepest fit of a unit is the radius of the largest disc inside it: half a bar's width,
// a triangle's inradius, a star's inner radius (its widest disc touches only the inner
// corners), a round disc's radius, a frame round a hole: a disc in one of its corners.
TEST(BandFit, DeepestFitIsTheWidestDiscInsideTheUnit) {
  Loop star;
  for (int i = 0; i < 10; ++i) {
    const float an = 1.5707963f + 0.6283185f * float(i);
    const float r = i % 2 == 0 ? 100.0f : 40.0f;
    star.push_back({200.0f + r * std::cos(an), 200.0f + r * std::sin(an)});
  }
  // The inner corners lie 40 px from the centre, and each side's nearest point to the centre
  // is its inner corner.
  const float starFit = 40.0f;
  struct Case {
    const char* name;
    std::vector<Loop> unit;
    float radius;
    float fit;  // px
  };
  const std::vector<Case> cases = {
      {"bar", {rectLoop(0, 0, 300, 10)}, 0, 5},
      {"triangle", {{{0, 0}, {60, 0}, {30, 51.9615f}}}, 0, 17.3205f},
      {"rounded square: a disc", {rectLoop(0, 0, 80, 80)}, 40, 40},
      // In a corner of the frame: 20 sqrt 2 / (1 + sqrt 2) from both outer sides and from the
      // hole's corner.
      {"frame round a hole", {rectLoop(0, 0, 100, 100), rectLoop(20, 20, 80, 80)}, 0, 11.7157f},
      {"star", {star}, 0, starFit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveSet set;
    buildPrimitives(unitsOf({c.unit}), c.radius, set);
    ASSERT_EQ(set.units.size(), 1u);
    const float fit = set.units[0].deepestFit;
    EXPECT_LE(fit, c.fit * 1.002f);
    EXPECT_GE(fit, c.fit * 0.99f);
  }
}

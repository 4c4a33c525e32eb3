/*
 * Checks how host row values become a scene request: makeSceneRequest fills the slice fields and
 * output size, then applyStyleRows overwrites the reaches, dash period and join mode in that same
 * request. quantiseReach is checked separately; it rounds a reach up to a step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/accel_grid.h"
#include "scene/scene_request.h"

namespace {

TEST(SceneRequest, RoundingHalfAwayFromZero) {
  EXPECT_EQ(roundHalfAway(3.5f), 4);
  EXPECT_EQ(roundHalfAway(2.49f), 2);
  EXPECT_EQ(roundHalfAway(-2.5f), -3);
  // The largest float below 0.5: adding 0.5 in float arithmetic gives exactly 1, so flooring that
  // sum would return 1.
  EXPECT_EQ(roundHalfAway(0.49999997f), 0);
  EXPECT_EQ(roundHalfAway(NAN), 0);
  EXPECT_EQ(roundHalfAway(1e20f), INT32_MAX);
}

TEST(SceneRequest, SliceRowsAndOutputSize) {
  SliceRowValues rows;
  rows.slices = 1;
  rows.gridColumns = 3.5f;
  rows.gridRows = 2.49f;
  rows.gridGap = 12.7f;
  rows.nameFilter = "left";
  const SceneRequest r = makeSceneRequest(rows, 640, 360);
  EXPECT_EQ(r.sliceMode, 1);
  EXPECT_EQ(r.gridColumns, 4);
  EXPECT_EQ(r.gridRows, 2);
  // Column and row counts are rounded to integers, but the gap keeps its fraction.
  EXPECT_FLOAT_EQ(r.gridGap, 12.7f);
  EXPECT_EQ(r.nameFilter, "left");
  EXPECT_EQ(r.viewWidth, 640);
  EXPECT_EQ(r.insideReach, 16.0f);  // style fields untouched
  EXPECT_EQ(r.dashPeriod, 40.0f);
}

TEST(SceneRequest, StyleRowsDecideReachesPeriodAndJoin) {
  struct Case {
    const char* what;
    StyleRowValues rows;
    float inside, outside, period;
    int join;
  };
  StyleRowValues lines;
  lines.thickness[0] = 4;
  lines.distance[0] = 2;
  lines.thickness[2] = 3;
  lines.distance[2] = 30;
  lines.thickness[1] = 0.01f;  // not drawn: its depth does not count
  lines.distance[1] = 100;
  lines.glow = 0.5f;
  lines.glowSize = 10;
  lines.joinBorders = 0.51f;
  StyleRowValues none;
  none.glowSize = 10;  // glow 0: the size drops out
  none.joinBorders = 0.5f;
  none.dashLength = 2;
  none.dashGap = 0;
  StyleRowValues nan = none;
  nan.dashLength = NAN;
  // The deepest drawn line ends at 30 + 3 = 33 px; glow size 10 adds 22 and a fixed 2 px follows,
  // so inside is 57 and outside, without line depth, 24.
  const Case cases[] = {
      {"three lines and glow", lines, 33 + 22 + 2, 22 + 2, 40, 2},
      {"no line, no glow", none, 2, 2, 2, 0},
      {"period not a number", nan, 2, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneRequest r;
    applyStyleRows(c.rows, r);
    EXPECT_FLOAT_EQ(r.insideReach, c.inside);
    EXPECT_FLOAT_EQ(r.outsideReach, c.outside);
    EXPECT_FLOAT_EQ(r.dashPeriod, c.period);
    EXPECT_EQ(r.joinMode, c.join);
  }
}

TEST(SceneRequest, ReachesQuantiseToPowersOf125) {
  // 1.25^3 is 1.95, below the minimum of 2, so the fourth power is the first that fits.
  EXPECT_FLOAT_EQ(quantiseReach(1.0f), std::pow(1.25f, 4.0f));  // 2 at least, rounded up
  EXPECT_NEAR(quantiseReach(63.0f), 69.389f, 0.01f);
  EXPECT_NEAR(quantiseReach(64.0f), 69.389f, 0.01f);
  EXPECT_NEAR(quantiseReach(70.0f), 86.736f, 0.01f);
}

}  // namespace

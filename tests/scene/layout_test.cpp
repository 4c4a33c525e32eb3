/*
 * Builds slice snapshots and scene requests in memory, runs selectSlices and layoutSlices on them,
 * and compares the resulting loops and boxes with values worked out by hand. Mode 0 lays out the
 * snapshot's slices and mode 1 a grid that needs no snapshot; the full frame is the fallback.
 * Snapshot points have y running down and the output has y running up, so expected y values are
 * flipped. Most tests pass one SliceLayout to several calls, which therefore also checks that each
 * call replaces the earlier result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/slice_layout.h"
#include "slices/slice_snapshot.h"

namespace {

// The points are a flat list of alternating x and y, so a corner takes two entries.
Slice makeSlice(const char* name, int screen, std::vector<float> points, bool isRect = false,
                bool enabled = true) {
  Slice s;
  s.name = name;
  s.screen = screen;
  s.points = std::move(points);
  s.isRect = isRect;
  s.enabled = enabled;
  return s;
}

// Starts at the corner with the smallest x and y, so after the flip loop corner 0 is top left and
// corner 2 bottom right.
std::vector<float> rectPoints(float x, float y, float w, float h) {
  return {x, y, x + w, y, x + w, y + h, x, y + h};
}

SceneRequest request(int mode, int w = 1920, int h = 1080) {
  SceneRequest r;
  r.sliceMode = mode;
  r.viewWidth = w;
  r.viewHeight = h;
  return r;
}

// Two opposite corners, compared exactly, fix the extent and the corner order: (0, h) first and
// (w, 0) third.
bool isFullFrame(const SliceLayout& l, float w, float h) {
  return l.loops.size() == 1 && l.loops[0].size() == 4 && l.loops[0][0].x == 0 &&
         l.loops[0][0].y == h && l.loops[0][2].x == w && l.loops[0][2].y == 0;
}

// The kept values are indices into the snapshot, while from and to are positions counted from 1
// among the slices that passed the other tests. Zero leaves screen, from or to open. With no
// filter 0, 1, 2 and 4 pass, so positions 2 to 3 keep 1 and 2. Name tokens match anywhere in a
// name, ignoring case.
TEST(SliceLayout, SelectionByEnabledScreenPositionAndName) {
  SliceSnapshot snap;
  snap.slices = {makeSlice("Upper-Left", 1, rectPoints(0, 0, 10, 10)),
                 makeSlice("Centre", 1, rectPoints(0, 0, 10, 10)),
                 makeSlice("right wing", 2, rectPoints(0, 0, 10, 10)),
                 makeSlice("Left off", 1, rectPoints(0, 0, 10, 10), false, false),
                 makeSlice("LEFT low", 2, rectPoints(0, 0, 10, 10))};
  struct Case {
    int screen, from, to;
    const char* filter;
    std::vector<int32_t> kept;
  };
  const Case cases[] = {
      {0, 0, 0, "", {0, 1, 2, 4}},
      {2, 0, 0, "", {2, 4}},
      {5, 0, 0, "", {}},
      {0, 2, 3, "", {1, 2}},
      {0, 3, 2, "", {}},
      {0, 0, 0, "  Left ;RIGHT , ", {0, 2, 4}},
      {0, 2, 0, "left;right,", {2, 4}},  // positions count only the slices that passed
      {0, 0, 0, " ; , ", {0, 1, 2, 4}},  // only empty tokens: no filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(selectSlices(snap, c.screen, c.from, c.to, c.filter), c.kept);
  }
}

TEST(SliceLayout, CompositionScaleAndYFlip) {
  SliceSnapshot snap;
  snap.compWidth = 1920;
  snap.compHeight = 1080;
  snap.slices = {makeSlice("a", 1, rectPoints(0, 0, 192, 108), true)};
  SliceLayout l;
  // The scale is 960 / 1920 = 0.5, so the corner (192, 108) becomes (96, 54) and flips to y = 540
  // - 54 = 486.
  layoutSlices(request(0, 960, 540), &snap, l);
  ASSERT_EQ(l.loops.size(), 1u);
  EXPECT_FLOAT_EQ(l.loops[0][0].x, 0.0f);
  EXPECT_FLOAT_EQ(l.loops[0][0].y, 540.0f);
  EXPECT_FLOAT_EQ(l.loops[0][2].x, 96.0f);
  EXPECT_FLOAT_EQ(l.loops[0][2].y, 486.0f);

  snap.compWidth = snap.compHeight = 0;  // unknown size: scale 1, flip about the output
  layoutSlices(request(0, 960, 540), &snap, l);
  EXPECT_FLOAT_EQ(l.loops[0][2].x, 192.0f);
  EXPECT_FLOAT_EQ(l.loops[0][2].y, 432.0f);
}

TEST(SliceLayout, NothingUsableFallsBackToTheFullFrame) {
  SliceSnapshot snap;
  snap.slices = {makeSlice("tiny", 1, {0, 0, 1, 0, 1, 0.5f})};  // 0.25 px^2
  SliceLayout l;
  layoutSlices(request(0), &snap, l);
  EXPECT_TRUE(isFullFrame(l, 1920, 1080));
  layoutSlices(request(0), nullptr, l);
  EXPECT_TRUE(isFullFrame(l, 1920, 1080));
  layoutSlices(request(7), &snap, l);
  EXPECT_TRUE(isFullFrame(l, 1920, 1080));
  // The fallback frame gets a box too, given by its centre and half sizes.
  ASSERT_EQ(l.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(l.boxes[0].centreX, 960.0f);
  EXPECT_FLOAT_EQ(l.boxes[0].halfHeight, 540.0f);
}

TEST(SliceLayout, ClosingPointDroppedAndRectangleGetsOrientedBox) {
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  // A 100 x 40 rectangle rotated by 30 degrees (in output space, y up), closed explicitly.
  std::vector<float> pts;
  // The fifth point misses the first by 0.01 px, so dropping it takes a tolerance rather than an
  // exact match.
  const float corners[5][2] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {0, 0.01f}};
  for (const auto& p : corners) {
    const float x = 500 + p[0] * c - p[1] * s;
    const float y = 500 + p[0] * s + p[1] * c;
    pts.push_back(x);
    pts.push_back(1080 - y);  // composition y runs down
  }
  SliceSnapshot snap;
  snap.slices = {makeSlice("r", 1, pts, true)};
  SliceLayout l;
  layoutSlices(request(0), &snap, l);
  ASSERT_EQ(l.loops.size(), 1u);
  EXPECT_EQ(l.loops[0].size(), 4u);
  ASSERT_EQ(l.orientedBox[0], 1);
  const SliceBox& b = l.boxes[0];
  // The axis is the unit vector along the first side, and the half sizes are half of 100 and 40.
  EXPECT_NEAR(b.axisX, c, 1e-4);
  EXPECT_NEAR(b.axisY, s, 1e-4);
  EXPECT_NEAR(b.halfWidth, 50.0f, 1e-3);
  EXPECT_NEAR(b.halfHeight, 20.0f, 1e-3);

  snap.slices[0].isRect = false;  // not marked: the extent
  layoutSlices(request(0), &snap, l);
  EXPECT_EQ(l.boxes[0].axisX, 1.0f);
  EXPECT_EQ(l.boxes[0].axisY, 0.0f);
}

TEST(SliceLayout, GridCellsGapAndLimits) {
  SceneRequest r = request(1);
  r.gridColumns = 4;
  r.gridRows = 2;
  r.gridGap = 10;
  SliceLayout l;
  layoutSlices(r, nullptr, l);
  ASSERT_EQ(l.loops.size(), 8u);
  const Loop& first = l.loops[0];
  // Four columns share 1920 less five gaps: (1920 - 50) / 4 = 467.5 wide, so the first cell ends
  // at 477.5. Two rows share 1080 less three gaps, 525 each. Cells run row by row from the top
  // left, so cell 7 is the last of the lower row and its top is at 545 - 10 = 535.
  EXPECT_FLOAT_EQ(first[0].x, 10.0f);
  EXPECT_FLOAT_EQ(first[0].y, 1070.0f);
  EXPECT_FLOAT_EQ(first[1].x, 477.5f);
  EXPECT_FLOAT_EQ(first[2].y, 545.0f);
  EXPECT_FLOAT_EQ(l.loops[3][0].x, 1442.5f);
  EXPECT_FLOAT_EQ(l.loops[7][0].y, 535.0f);
  EXPECT_FLOAT_EQ(l.boxes[0].halfWidth, 233.75f);

  // Five gaps of 400 exceed the 1920 px width; without them a column is 1920 / 4 = 480 wide.
  r.gridGap = 400;  // cells would be narrower than 2 px: the gap goes
  layoutSlices(r, nullptr, l);
  EXPECT_FLOAT_EQ(l.loops[0][0].x, 0.0f);
  EXPECT_FLOAT_EQ(l.loops[0][1].x, 480.0f);
  EXPECT_FLOAT_EQ(l.loops[7][2].y, 0.0f);

  r.gridColumns = r.gridRows = 64;
  r.gridGap = 0;
  layoutSlices(r, nullptr, l);
  EXPECT_EQ(l.loops.size(), 4096u);  // every cell of the largest grid
  EXPECT_FLOAT_EQ(l.loops.back()[2].y, 0.0f);

  r.gridColumns = 0;
  r.gridRows = 100;
  layoutSlices(r, nullptr, l);
  EXPECT_EQ(l.loops.size(), 64u);  // clamped to 1 x 64
}

}  // namespace

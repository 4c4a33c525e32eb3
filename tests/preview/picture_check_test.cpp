// The check's measures bite: on synthetic pictures over a known scene (two grid cells), each
// measure counts the one fault painted in and nothing else. The module's own pictures are
// checked by the check tool tests; these show that a picture with the fault would fail.
#include "picture_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "scene/primitives.h"
#include "scene/scene_geometry.h"

namespace {

constexpr int kW = 200;  // px
constexpr int kH = 100;

class PictureCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two cells of 70 x 60 px with 20 px gaps: outlines at x = 20, 90, 110, 180 and y = 20, 80
    // (picture rows from the top).
    SceneRequest request;
    request.sliceMode = kSliceModeGrid;
    request.gridColumns = 2;
    request.gridRows = 1;
    request.gridGap = 20.0f;
    request.viewWidth = kW;
    request.viewHeight = kH;
    buildSceneGeometry(request, nullptr, geometry);
    finishSceneGeometry(geometry);
    preview::buildOutlineField(geometry.prims, kW, kH, 40.0f, &field);
    grey = flat(128);
  }

  static hostlib::Image flat(int level) {
    hostlib::Image image(kW, kH);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = std::uint8_t(level);
      image.rgba[i + 3] = 255;
    }
    return image;
  }
  static void paint(hostlib::Image& image, int x, int y, int r, int g, int b) {
    std::uint8_t* p = image.pixel(x, y);
    p[0] = std::uint8_t(r);
    p[1] = std::uint8_t(g);
    p[2] = std::uint8_t(b);
  }

  SceneGeometry geometry;
  preview::OutlineField field;
  hostlib::Image grey;
};

TEST_F(PictureCheck, FieldKnowsInsideAndDistances) {
  EXPECT_TRUE(field.at(55, 50));    // middle of the left cell
  EXPECT_FALSE(field.at(100, 50));  // the gap between the cells
  EXPECT_NEAR(field.dist(55, 50), 29.5f, 0.01f);
  EXPECT_NEAR(field.dist(100, 50), 9.5f, 0.01f);
}

TEST_F(PictureCheck, LightBeyondTheReachIsCounted) {
  hostlib::Image frame = grey;
  paint(frame, 55, 50, 255, 0, 0);   // 29.5 px deep, the inside reach is 16
  paint(frame, 22, 50, 255, 0, 0);   // 2.5 px deep: a line may be there
  paint(frame, 100, 50, 255, 0, 0);  // 9.5 px out, the outside reach is 16
  EXPECT_EQ(preview::countBeyondReach(frame, grey, field, 16.0f, 16.0f), 1);
  EXPECT_EQ(preview::countBeyondReach(grey, grey, field, 16.0f, 16.0f), 0);
}

// Outside the cells, over black: a line at the outline with a glow of sigma 5 and a peak of
// 100 levels may light a pixel d px out with at most 100 G(d - 4) (the read-back's spread);
// a band of full light along a side's extension far outside is counted, and without glow
// any light there.
TEST_F(PictureCheck, LightAboveWhatTheGlowCanGiveIsCounted) {
  hostlib::Image frame = flat(0);
  const auto glowAt = [](float d) {
    const float e = std::max(d - 3.0f, 0.0f);
    return int(100.0f * std::exp(-e * e / 50.0f));
  };
  // The gap's pixels (x 91..109) lie 1.5 to 9.5 px from a cell: the glow of both cells.
  for (int x = 91; x < 110; ++x) {
    const int level =
        std::min(255, 2 * glowAt(std::min(float(x) + 0.5f - 90.0f, 110.0f - float(x) - 0.5f)));
    for (int y = 25; y < 75; ++y) paint(frame, x, y, level, 0, level);
  }
  const std::vector<float> outline = {0.0f};
  EXPECT_EQ(preview::countBrighterThanGlow(frame, field, 16.0f, outline, 100.0f, 5.0f), 0);
  hostlib::Image flare = frame;
  for (int x = 0; x < 20; ++x) paint(flare, x, 50, 90, 90, 0);  // 0.5 to 19.5 px left of x = 20
  const long counted = preview::countBrighterThanGlow(flare, field, 16.0f, outline, 100.0f, 5.0f);
  // 90 levels exceed 100 G(d - 4) + 3 from d = 6.64 px on: the 13 pixels 7.5 to 19.5 px out.
  EXPECT_EQ(counted, 13);
  // A line 10 px deep gives no more than a Gaussian 10 px farther on.
  EXPECT_GT(preview::countBrighterThanGlow(frame, field, 16.0f, {10.0f}, 100.0f, 5.0f), 0);
  // No glow: any light more than 2 px outside.
  EXPECT_GT(preview::countBrighterThanGlow(frame, field, 16.0f, outline, 0.0f, 5.0f), 0);
  EXPECT_EQ(preview::countBrighterThanGlow(flat(0), field, 16.0f, outline, 0.0f, 5.0f), 0);
}

TEST_F(PictureCheck, DarkerOnlyOffTheLines) {
  hostlib::Image frame = grey;
  paint(frame, 22, 50, 255, 0, 255);  // on a line 2.5 px deep: lines may be darker
  EXPECT_EQ(preview::countDarker(frame, 128, field, 8.0f), 0);
  paint(frame, 100, 50, 127, 128, 128);  // one level below: rounding, not counted
  EXPECT_EQ(preview::countDarker(frame, 128, field, 8.0f), 0);
  paint(frame, 100, 50, 128, 100, 128);  // veiled glow in the gap
  paint(frame, 55, 50, 128, 128, 90);    // and deep inside a cell
  EXPECT_EQ(preview::countDarker(frame, 128, field, 8.0f), 2);
}

TEST_F(PictureCheck, FillOutsideTheOutlines) {
  hostlib::Image frame = grey;
  paint(frame, 55, 50, 200, 0, 0);  // inside: the fill belongs there
  paint(frame, 20, 50, 200, 0, 0);  // on the outline: its anti-aliased edge
  EXPECT_EQ(preview::countChangedOutside(frame, grey, field), 0);
  paint(frame, 100, 50, 200, 0, 0);  // in the gap
  EXPECT_EQ(preview::countChangedOutside(frame, grey, field), 1);
}

TEST_F(PictureCheck, AUnitWithoutLinesIsEmpty) {
  hostlib::Image frame = grey;
  EXPECT_EQ(preview::countEmptyUnits(frame, grey, field), 2);
  for (int x = 20; x < 90; ++x) paint(frame, x, 21, 255, 0, 0);  // the left cell's line
  EXPECT_EQ(preview::countEmptyUnits(frame, grey, field), 1);
  const auto cells = preview::gridCells(2, 1, 20.0f, kW, kH);
  EXPECT_EQ(preview::countEmptyRects(frame, grey, cells), 1);
}

TEST_F(PictureCheck, GlowCutsAreHardSteps) {
  // Glow falling off from every outline, in red and green: smooth, then cut.
  const float sigma = 7.0f;
  const float peak = 120.0f;
  struct Cut {
    const char* what;
    std::function<std::array<float, 2>(int x, int y)> keep;  // red, green
  };
  const Cut cuts[] = {
      {"off by a straight edge in the gap between the cells",
       [&](int x, int y) {
         const float k = x >= 98 && x < 110 && !field.at(x, y) ? 0.0f : 1.0f;
         return std::array<float, 2>{k, k};
       }},
      // A glow drawn at half resolution and read back with linear filtering: a cut comes out
      // as a ramp over two pixels, two equal steps, so the step less the steps beside it stays
      // small, though the light falls faster than any Gaussian glow can. Green only: a change
      // of hue under a steady red, the brightest channel. Above the left cell (its outline at
      // y = 20), at x = 55.
      {"over two pixels, in green only",
       [&](int x, int y) {
         return std::array<float, 2>{1.0f, y < 20 && x >= 55 ? (x == 55 ? 0.5f : 0.0f) : 1.0f};
       }},
  };
  const auto glow = [&](const std::function<std::array<float, 2>(int, int)>& keep) {
    hostlib::Image image = flat(0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float e = field.dist(x, y);
        const float light = float(int(peak * std::exp(-e * e / (2 * sigma * sigma)) + 0.5f));
        const std::array<float, 2> k = keep(x, y);
        paint(image, x, y, int(light * k[0] + 0.5f), int(light * k[1] + 0.5f), 0);
      }
    return image;
  };
  EXPECT_EQ(preview::countHardSteps(glow([](int, int) {
                                      return std::array<float, 2>{1, 1};
                                    }),
                                    field, 4.0f, 16.0f, 16.0f, peak, sigma),
            0);
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    EXPECT_GT(preview::countHardSteps(glow(cut.keep), field, 4.0f, 16.0f, 16.0f, peak, sigma), 0);
  }
  // Where two units' outlines are near, their lights add: both cells' glow summed, as
  // bright as two in the gap, is no step.
  ASSERT_EQ(field.nearUnits[size_t(50) * kW + 100], 2);
  const auto toCell = [](float px, float py, float x0, float x1) {
    const float dx = std::max({x0 - px, 0.0f, px - x1}),
                dy = std::max({20.0f - py, 0.0f, py - 80.0f});
    if (dx > 0.0f || dy > 0.0f) return std::sqrt(dx * dx + dy * dy);
    return std::min({px - x0, x1 - px, py - 20.0f, 80.0f - py});
  };
  hostlib::Image doubled = flat(0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float a = toCell(float(x) + 0.5f, float(y) + 0.5f, 20.0f, 90.0f);
      const float b = toCell(float(x) + 0.5f, float(y) + 0.5f, 110.0f, 180.0f);
      const float light =
          peak * (std::exp(-a * a / (2 * sigma * sigma)) + std::exp(-b * b / (2 * sigma * sigma)));
      paint(doubled, x, y, int(light + 0.5f), 0, 0);
    }
  EXPECT_EQ(preview::countHardSteps(doubled, field, 4.0f, 16.0f, 16.0f, peak, sigma), 0);
}

TEST(PictureCheckCorners, LinesMayMeetInAMitrePastACornerThatBendsAwayFromTheInside) {
  // An L of two 60 px arms (output px, y up; picture rows from the top): its inside corner at
  // (60, 60) in output px is picture (60, 100). Past it the lines parallel to the two sides
  // meet in a square mitre, so a pixel 10 px from both sides is 10 px deep, though 14 px from
  // the corner point.
  const Loop l{{0, 0}, {120, 0}, {120, 60}, {60, 60}, {60, 160}, {0, 160}};
  PrimitiveSet set;
  UnitList units;
  units.units.push_back(Unit{l});
  buildPrimitives(units, 0.0f, set);
  preview::OutlineField field;
  preview::buildOutlineField(set, 200, 160, 40.0f, &field);
  // Picture pixel (49, 109): centre (49.5, 109.5), 10.5 px left of x = 60 and 9.5 px below
  // y = 100 in the picture.
  ASSERT_TRUE(field.at(49, 109));
  EXPECT_NEAR(field.insideDistance[size_t(109) * 200 + 49], 10.5f, 0.01f);
  EXPECT_TRUE(field.mayDraw(49, 109, 11.0f, 0.0f));
  // Deeper in the wedge the nearest sides are the outer ones: 20.5 px from both.
  EXPECT_NEAR(field.insideDistance[size_t(139) * 200 + 20], 20.5f, 0.01f);
  // A convex corner keeps the distance to its point: outside the L at its corner (120, 60),
  // picture (120, 100), the pixel at (124, 95) is 4.5 px right of it and 4.5 px above.
  EXPECT_NEAR(field.outsideDistance[size_t(95) * 200 + 124], std::sqrt(2.0f) * 4.5f, 0.01f);
}

}  // namespace

// The fill's plan (box or mask per unit) and its coverage rasteriser on the CPU: exact areas,
// holes, outlines beyond the mask's columns, rounded outlines.
#include "scene/fill_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/scene_geometry.h"
#include "scene_test_util.h"

namespace {

// The whole mask of the masked units of `units`, rows from the bottom, width bytes each.
std::vector<uint8_t> rasterise(const UnitList& units, float radius, const PixelRect& rect) {
  PrimitiveSet prims;
  buildPrimitives(units, radius, prims);
  const std::vector<uint8_t> masked(prims.units.size(), 1);
  CoverageScratch scratch;
  std::vector<uint8_t> mask(size_t(rect.width * rect.height), 0);
  rasteriseCoverage(prims, masked, rect, scratch,
                    [&](int32_t firstRow, int32_t rows, int32_t stride, const uint8_t* bytes) {
                      for (int32_t r = 0; r < rows; ++r)
                        for (int32_t x = 0; x < rect.width; ++x)
                          mask[size_t((firstRow + r) * rect.width + x)] =
                              bytes[size_t(r * stride + x)];
                    });
  return mask;
}

struct CoverageCase {
  const char* name;
  UnitList units;
  float radius;
  PixelRect rect;
  double area;  // px^2 inside the rectangle
  // Probes: pixel (x, y) of the rectangle and its coverage (0..255).
  std::vector<std::array<int, 3>> probes;
};

TEST(FillCoverage, MaskHoldsTheExactAreaOfEveryPixel) {
  const double pi = 3.141592653589793;
  const std::vector<CoverageCase> cases = {
      {"pixel-aligned square",
       unitsOf({{rectLoop(2, 3, 12, 9)}}),
       0.0f,
       {0, 0, 16, 12},
       60.0,
       {{{2, 3, 255}}, {{11, 8, 255}}, {{1, 3, 0}}, {{12, 8, 0}}, {{5, 9, 0}}}},
      {"square on half pixels",
       unitsOf({{rectLoop(2.5f, 3.5f, 12.5f, 9.5f)}}),
       0.0f,
       {0, 0, 16, 12},
       60.0,
       {{{2, 5, 128}}, {{12, 5, 128}}, {{5, 3, 128}}, {{2, 3, 64}}, {{6, 6, 255}}}},
      // Holes run the other way round and take their area out.
      {"square with a square hole",
       unitsOf({{rectLoop(0, 0, 20, 20), rectLoop(5, 5, 15, 15)}}),
       0.0f,
       {0, 0, 20, 20},
       300.0,
       {{{2, 2, 255}}, {{10, 10, 0}}, {{5, 5, 0}}, {{4, 10, 255}}}},
      // Mask columns start at x = 10: what lies left of them still covers them whole.
      {"outline beyond the left and right columns",
       unitsOf({{rectLoop(-30, 2, 40, 6)}}),
       0.0f,
       {10, 0, 20, 8},
       80.0,
       {{{0, 2, 255}}, {{19, 5, 255}}, {{0, 1, 0}}}},
      // Two overlapping units: their union, not twice the overlap.
      {"overlapping units",
       unitsOf({{rectLoop(0, 0, 10, 10)}, {rectLoop(5, 0, 15, 10)}}),
       0.0f,
       {0, 0, 16, 10},
       150.0,
       {{{7, 5, 255}}}},
      {"triangle",
       unitsOf({{Loop{{0, 0}, {16, 0}, {0, 16}}}}),
       0.0f,
       {0, 0, 16, 16},
       128.0,
       {{{3, 12, 128}}, {{0, 0, 255}}, {{12, 12, 0}}}},
      // Corners rounded by 10 px: each takes (1 - pi / 4) 100 px^2 away.
      {"rounded square",
       unitsOf({{rectLoop(0, 0, 40, 40)}}),
       10.0f,
       {0, 0, 40, 40},
       1600.0 - (4.0 - pi) * 100.0,
       {{{0, 0, 0}}, {{20, 20, 255}}, {{0, 20, 255}}}},
  };
  for (const CoverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> mask = rasterise(c.units, c.radius, c.rect);
    double area = 0.0;
    for (uint8_t v : mask) area += double(v) / 255.0;
    // Half a unit of rounding per pixel at most, and far less on average.
    EXPECT_NEAR(area, c.area, 0.002 * double(mask.size()) + 0.01 * c.area);
    for (const auto& p : c.probes) {
      SCOPED_TRACE(testing::Message() << "pixel " << p[0] << "," << p[1]);
      EXPECT_NEAR(int(mask[size_t(p[1] * c.rect.width + p[0])]), p[2], 1);
    }
  }
}

TEST(FillCoverage, TallMasksAreRasterisedBandByBand) {
  // More rows than one band: every band arrives once, bottom first, and they join seamlessly.
  const UnitList units = unitsOf({{Loop{{0, 0}, {8, 0}, {8, 200}}}});
  const PixelRect rect{0, 0, 8, 200};
  const std::vector<uint8_t> mask = rasterise(units, 0.0f, rect);
  double area = 0.0;
  for (uint8_t v : mask) area += double(v) / 255.0;
  EXPECT_NEAR(area, 800.0, 1.0);
  for (int y = 0; y < 200; ++y) {
    // Each row holds 8 - 0.04 (y + 0.5) px^2, across the band seams at 64, 128 and 192 too.
    int sum = 0;
    for (int x = 0; x < 8; ++x) sum += mask[size_t(y * 8 + x)];
    EXPECT_NEAR(double(sum), (8.0 - 0.04 * (y + 0.5)) * 255.0, 4.0) << "row " << y;
  }
}

TEST(FillCoverage, PlainRectanglesStayBoxesEverythingElseIsMasked) {
  struct PlanCase {
    const char* name;
    std::vector<Loop> loops;
    std::vector<uint8_t> oriented;
    int join;
    float radius;
    size_t boxes;  // box instances the fill draws as boxes
    int masked;    // units filled from the mask
  };
  const Loop a = rectLoop(10, 10, 50, 40), b = rectLoop(50, 10, 90, 40);
  const Loop star = starLoop(200, 100, 40, 20, 10);
  const std::vector<PlanCase> cases = {
      {"two separate rectangles", {a, b}, {1, 1}, 0, 0.0f, 2, 0},
      {"rectangle and star", {a, star}, {1, 0}, 0, 0.0f, 1, 1},
      {"rounded rectangles", {a, b}, {1, 1}, 0, 8.0f, 0, 2},
      {"touching rectangles joined", {a, b}, {1, 1}, kJoinMerged, 0.0f, 0, 1},
      {"an outline of four points that is no rectangle", {a}, {0}, 0, 0.0f, 0, 1},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    SceneGeometry g;
    g.layout.loops = c.loops;
    g.layout.orientedBox = c.oriented;
    for (const Loop& l : c.loops) {
      SliceBox box;
      box.centreX = (l[0].x + l[2].x) / 2;
      box.centreY = (l[0].y + l[2].y) / 2;
      g.layout.boxes.push_back(box);
    }
    mergeUnits(g.layout.loops, c.join, g.units);
    buildPrimitives(g.units, c.radius, g.prims);
    finishSceneGeometry(g);
    planFill(g.layout, g.units, g.boxUnit, g.prims, g.boxInstances, 400, 300, g.fill);
    EXPECT_EQ(g.fill.boxes.size(), c.boxes);
    int masked = 0;
    for (uint8_t m : g.fill.maskedUnit) masked += m;
    EXPECT_EQ(masked, c.masked);
    EXPECT_EQ(g.fill.maskRect.empty(), c.masked == 0);
  }
}

}  // namespace

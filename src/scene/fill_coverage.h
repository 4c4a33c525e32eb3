// What the fill pass covers, and how. A unit that is one oriented rectangle of the layout
// with sharp corners is filled as its box (one instanced quad, exact in the fill program).
// Every other unit (a polygon slice, a merged outline with holes, a rounded outline) is
// filled from a coverage mask: the exact area of each output pixel inside the unit's rings,
// rasterised on the CPU from the same rings the lines follow. Output px, y up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "scene/primitives.h"
#include "scene/slice_layout.h"
#include "scene/unit_merge.h"

// A rectangle of whole output px: columns x .. x + width - 1, rows y .. y + height - 1.
struct PixelRect {
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct FillPlan {
  std::vector<uint8_t> maskedUnit;  // per unit: 1 when the mask fills it
  std::vector<BoxInstance> boxes;   // the box instances of the units filled as boxes
  PixelRect maskRect;               // the masked units' extent within the view; empty: no mask
};

// Decides, per unit, box or mask, from the layout, the units and their primitives; the mask
// rectangle is clipped to the view (viewWidth x viewHeight px).
void planFill(const SliceLayout& layout, const UnitList& units, const std::vector<int32_t>& boxUnit,
              const PrimitiveSet& prims, const std::vector<BoxInstance>& boxInstances,
              int32_t viewWidth, int32_t viewHeight, FillPlan& out);

// Rows rasterised at once: the working memory is (width + 2) x this many floats.
constexpr int32_t kCoverageBandRows = 64;

// Working arrays of the rasteriser, kept between builds.
struct CoverageScratch {
  std::vector<float> pieces;    // one primitive's edges before clipping
  std::vector<float> edges;     // x0, y0, x1, y1 per edge, px relative to the mask rectangle
  std::vector<int32_t> order;   // edge indices by their lower y
  std::vector<int32_t> active;  // edges that reach the current band
  std::vector<float> accum;     // signed area per pixel of the band, (width + 2) per row
  std::vector<uint8_t> bytes;   // the band's coverage, stride bytes per row
};

// Receives rows firstRow .. firstRow + rows - 1 of the mask (row 0 at the rectangle's
// bottom), stride bytes apart (the width rounded up to 4), coverage 0..255.
using CoverageBand =
    std::function<void(int32_t firstRow, int32_t rows, int32_t stride, const uint8_t* bytes)>;

// Rasterises the rings of the masked units into rect, band by band from the bottom: the
// exact area of every pixel inside, by the nonzero rule over all those rings (holes run the
// other way round, so they subtract), clamped to 1. Arcs are flattened to chords that stray
// at most kArcTolerance px.
void rasteriseCoverage(const PrimitiveSet& prims, const std::vector<uint8_t>& maskedUnit,
                       const PixelRect& rect, CoverageScratch& scratch, const CoverageBand& band);

constexpr float kArcTolerance = 0.02f;  // px

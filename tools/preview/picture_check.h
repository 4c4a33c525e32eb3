// The measures of `marovesque check`: rendered frames compared with the scene's CPU geometry.
// Plain functions over pictures (hostlib::Image, rows top first) and the outline geometry, so
// that they can be tested without GL. Every count is in pixels, except empty units (units).
// docs/render_tool.md defines each measure.
#pragma once

#include <cstdint>
#include <vector>

#include "hostlib/gl_host.h"
#include "scene/primitives.h"

namespace preview {

// A run of pixel centres x0 <= x < x1 in picture row `row` inside one unit.
struct PixelSpan {
  int row = 0;
  int x0 = 0;
  int x1 = 0;
};

// The outlines the plug-in draws, seen per picture pixel.
struct OutlineField {
  int width = 0;  // px of the picture
  int height = 0;
  // Per pixel: distance (px) from its centre to the nearest outline of any unit; pixels
  // farther than the cap given to buildOutlineField hold a larger value (no exact number).
  std::vector<float> distance;
  // Per pixel: distance (px) to the nearest outline of a unit that holds the pixel, and of a
  // unit that does not; 1e9 for none within the cap. Inside, past a corner that bends away
  // from the inside, it is the depth of the lines' mitre there: the distance to the nearer of
  // the two sides' lines. A frame slice around a whole setup holds
  // every pixel, so "inside some unit" alone says little about what may be drawn there.
  std::vector<float> insideDistance;
  std::vector<float> outsideDistance;
  // Per pixel outside a unit, in the wedge beyond a convex corner of it: the distances (px) to
  // the two sides' lines there, the pair with the least sum of squares over such corners
  // (1e9 and -1e9 for none). A band's glow there is the product of the two sides' Gaussians.
  std::vector<float> outsideSide1;
  std::vector<float> outsideSide2;
  // Per pixel outside a unit near a corner that bends away from its inside: the distances
  // (px) from the two sides' lines (1e9 for none). The two sides' glows join there.
  std::vector<float> notchSide1;
  std::vector<float> notchSide2;
  std::vector<std::uint8_t> inside;  // per pixel: 1 inside at least one unit
  // Per pixel: how many units have an outline within the cap (at most 255). Their lights add
  // there: a setup may stack several slices on one outline.
  std::vector<std::uint8_t> nearUnits;
  std::vector<std::vector<PixelSpan>> unit;  // per unit: its inside, even-odd over its rings
  bool at(int x, int y) const { return inside[size_t(y) * size_t(width) + size_t(x)] != 0; }
  float dist(int x, int y) const { return distance[size_t(y) * size_t(width) + size_t(x)]; }
  // Whether some unit may draw at the pixel: it lies inside that unit within `in` px of its
  // outline, or outside it within `out` px.
  bool mayDraw(int x, int y, float in, float out) const {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    return insideDistance[i] <= in || outsideDistance[i] <= out;
  }
};

// The rings of the primitives (output px, y up; arcs followed within 0.1 px) measured on a
// width x height picture. Distances are exact up to `cap` px.
void buildOutlineField(const PrimitiveSet& prims, int width, int height, float cap,
                       OutlineField* out);

// Largest channel difference (0..255) of one pixel, over the four channels.
int channelDifference(const hostlib::Image& a, const hostlib::Image& b, int x, int y);

// Margins, px: the lines' anti-aliased edge reaches 0.5 px past the outline; everything drawn
// stops 1.5 px past the reach.
constexpr float kEdgeMargin = 1.5f;
constexpr float kReachMargin = 1.5f;

// Pixels that differ from the reference by more than 2 levels where no unit may draw: for
// every unit, the pixel lies inside it deeper than insideReach + kReachMargin, or outside it
// farther than outsideReach + kReachMargin.
long countBeyondReach(const hostlib::Image& frame, const hostlib::Image& reference,
                      const OutlineField& field, float insideReach, float outsideReach,
                      hostlib::Image* marks = nullptr);

// Pixels of the frame over black outside every unit, or inside units only deeper than their
// insideReach + kReachMargin (a frame slice around a whole setup holds every pixel), and
// more than kEdgeMargin + 0.5 px from the outlines of the units that do not hold them,
// brighter in a colour channel than the glow can make them: the number of units near times
// the sum over the drawn lines of lineLevels (one line's peak) times the Gaussian of `sigma`
// px at the pixel's distance from that line, less kGlowSpread: its distance from the outline
// plus the line's outer edge depth inside (`lineDepths`, px); in the wedge beyond a convex
// corner the product of the Gaussians at the distances from the two sides' lines, and
// outside a corner that bends away from the inside their union G1 + G2 - G1 G2, where that
// is more. 3 levels for rounding. Without glow (lineLevels 0) nothing may be drawn there.
long countBrighterThanGlow(const hostlib::Image& frame, const OutlineField& field,
                           float insideReach, const std::vector<float>& lineDepths,
                           float lineLevels, float sigma, hostlib::Image* marks = nullptr);

// px by which the read-back of a glow drawn at half resolution may spread its light outwards:
// two of its texels, at a tight rounded tip.
constexpr float kGlowSpread = 4.0f;

// The sharpest bend, in levels per px per px, of the glow's light on a black input (any
// channel), from its Gaussian of `sigma` px, `nearest` px from a corner point: see
// docs/render_tool.md.
float glowStepLimit(float peakLevels, float sigma, float nearest);

// The steepest change, in levels per px, of that light.
float glowSlopeLimit(float peakLevels, float sigma);

// Pixels of the glow alone (clear of every unit's line band, lineDepth px deep, by
// kHardStepMargin, and within some unit's reach) where some colour channel over black steps
// to a 4-neighbour by more than glowSlopeLimit allows, or by more than glowStepLimit allows
// beyond the larger of the steps on either side of the pair (peakLevels, sigma: the glow's
// Gaussian), both times the number of units near (their lights add).
constexpr float kHardStepMargin = 2.5f;  // px from every outline
long countHardSteps(const hostlib::Image& blackFrame, const OutlineField& field, float lineDepth,
                    float insideReach, float outsideReach, float peakLevels, float sigma,
                    hostlib::Image* marks = nullptr);

// Pixels clear of every unit's line band (lineDepth px deep) by kEdgeMargin with a colour
// channel below `grey` by more than 1 level.
long countDarker(const hostlib::Image& frame, int grey, const OutlineField& field, float lineDepth,
                 hostlib::Image* marks = nullptr);

// Pixels outside every unit by more than kEdgeMargin that differ from the reference by more than
// 2 levels.
long countChangedOutside(const hostlib::Image& frame, const hostlib::Image& reference,
                         const OutlineField& field, hostlib::Image* marks = nullptr);

// Units with at least one pixel centre inside and no pixel there that differs from the
// reference by more than 2 levels. A line whose band does not fit a slice fades out there, so
// a unit counts only when some line fits it: its deepest pixel lies at least `needDepth` + 1 px
// inside (needDepth: the shallowest far edge of a band that must fit, 0 when a line is always
// drawn).
long countEmptyUnits(const hostlib::Image& frame, const hostlib::Image& reference,
                     const OutlineField& field, float needDepth = 0.0f,
                     hostlib::Image* marks = nullptr);

// A rectangle of a grid cell in picture px (y down), x0 < x1, y0 < y1.
struct PixelRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The cells a grid of columns x rows (each clamped to 1..64) with `gap` px asks for, laid out
// as the plug-in lays out a grid, all of them (the plug-in draws at most its unit limit).
std::vector<PixelRect> gridCells(int columns, int rows, float gap, int width, int height);

// Cells with at least one pixel centre inside and no pixel there that differs from the
// reference by more than 2 levels.
long countEmptyRects(const hostlib::Image& frame, const hostlib::Image& reference,
                     const std::vector<PixelRect>& cells, hostlib::Image* marks = nullptr);

// Paints a counted pixel into a picture of marks (opaque colour #RRGGBB); no picture, no mark.
void mark(hostlib::Image* marks, int x, int y, std::uint32_t rgb);
constexpr std::uint32_t kMarkBeyondReach = 0xFF2020;
constexpr std::uint32_t kMarkHardStep = 0xFFFF00;
constexpr std::uint32_t kMarkDarker = 0x00FFFF;
constexpr std::uint32_t kMarkFillOutside = 0x20FF20;
constexpr std::uint32_t kMarkEmptyUnit = 0x4060FF;

}  // namespace preview

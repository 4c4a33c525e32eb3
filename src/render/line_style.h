// The line program's per-frame values as one record: filled once a frame from the parameter
// store and the animation phases (host/line_style_build), packed into one array of vec4 and
// handed to the program as the uniform uStyle. Slot numbers are written once, below: the
// same list yields the C++ packing and the FX_S_* #defines the line program reads them by.
#pragma once

#include <cstdint>

// A colour as the shaders take it: straight (not premultiplied) RGBA, 0..1.
struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Hue, saturation, brightness (0..1 each, a hue of 1 is a hue of 0) to RGB; alpha as given.
Rgba hsvToRgba(float h, float s, float v, float a);

// The two draws of a frame's lines: the glow of every line first, light only (alpha 0), so
// that each unit's glow adds onto every other's whatever the order of units; then the lines,
// over all the glow.
enum class LinePart : int32_t { kLines = 0, kGlow = 1 };

// What the line program draws with, in the program's own terms. Lengths in output px.
struct LineStyle {
  float th[3] = {0, 0, 0};  // thickness of the outer, middle, inner line, px
  float di[3] = {0, 0, 0};  // depth of each line's outer edge inside the outline, px
  Rgba colour[3];           // outer, middle, inner line colour
  // Dash fraction of a period, dash phase (periods), shape ("Dash Shape" element), direction
  // (+1 with the outline, -1 against it).
  float dash[4] = {0.5f, 0, 0, -1};
  float dashOn[3] = {0, 0, 0};  // 1 where the outer, middle, inner line is dashed
  // Glow amount, glow sigma (px), brightness, overall opacity.
  float glow[4] = {0, 0.5f, 1, 1};
  // Colour effect ("Color FX" element), its phase (cycles), chase amount, chase position
  // (fraction of the ring).
  float fx[4] = {0, 0, 0, 0};
  float chaseWidth = 0.2f;  // fraction of the ring
  int32_t join = 0;         // "Corner Join" element: 0 miter, 1 round
  // The frame's inside and outside reach before rounding, px: nothing is drawn beyond them;
  // 0 draws to the quads' own extents.
  float reach[2] = {0, 0};
  LinePart part = LinePart::kLines;  // the draw this record is for
};

// Pads every line's band by this much on both sides for anti-aliasing, px (the scene
// request's reaches include it as well).
constexpr float kLineReachPad = 2.0f;

// The record for one part of the frame: the lines part reaches only as far as the lines (the
// deepest drawn line's inner edge and kLineReachPad beyond both sides, as with no glow), the
// glow part as far as the style's reaches. A reach of 0 (no limit) stays 0.
LineStyle linePartStyle(const LineStyle& style, LinePart part);

// Where the fragments land: the viewport (window px) and the px of the scene's layout.
struct FrameMapping {
  float viewWidth = 0, viewHeight = 0;  // viewport size, px
  float originX = 0, originY = 0;       // window px of the viewport's lower-left corner
  float scaleX = 1, scaleY = 1;         // layout px per window px
};

// The slots of the packed record, one vec4 each: name, index.
#define FX_LINE_STYLE_SLOT_COUNT 11
#define FX_LINE_STYLE_SLOTS(X)                                                      \
  X(VIEW, 0)     /* viewport width, height (px); mapping origin x, y (window px) */ \
  X(SCALE, 1)    /* mapping scale x, y; reach inside, outside (px) */               \
  X(TH, 2)       /* thickness outer, middle, inner (px); corner join */             \
  X(DI, 3)       /* depth outer, middle, inner (px); chase width */                 \
  X(COL_O, 4)    /* outer colour */                                                 \
  X(COL_M, 5)    /* middle colour */                                                \
  X(COL_I, 6)    /* inner colour */                                                 \
  X(DASH, 7)     /* dash fraction, phase, shape, direction */                       \
  X(GLOW, 8)     /* glow amount, sigma, brightness, opacity */                      \
  X(FX, 9)       /* colour effect, its phase, chase amount, chase position */       \
  X(DASH_ON, 10) /* dashed outer, middle, inner; part (1 glow, 0 lines) */

enum LineStyleSlot : int {
#define FX_SLOT_ENUM(name, index) kStyle_##name = index,
  FX_LINE_STYLE_SLOTS(FX_SLOT_ENUM)
#undef FX_SLOT_ENUM
      kLineStyleSlots
};

#define FX_SLOT_CHECK(name, index) static_assert(kStyle_##name == index, "slots run 0, 1, 2...");
FX_LINE_STYLE_SLOTS(FX_SLOT_CHECK)
#undef FX_SLOT_CHECK

constexpr int kLineStyleFloats = 4 * kLineStyleSlots;

static_assert(kLineStyleSlots == FX_LINE_STYLE_SLOT_COUNT, "one count for C++ and GLSL");
// Specialised programs may hand all slots but the last from the vertex to the fragment stage
// as flat values; the last is read by the general program only.
static_assert(kStyle_DASH_ON == kLineStyleSlots - 1, "dashOn is the last slot");

// "#define FX_S_VIEW 0" ... and "#define FX_STYLE_SLOTS 11": the layout as the line program
// reads it.
#define FX_SLOT_DEFINE(name, index) "#define FX_S_" #name " " #index "\n"
#define FX_STRINGIFY_(x) #x
#define FX_STRINGIFY(x) FX_STRINGIFY_(x)
constexpr const char kLineStyleDefines[] = FX_LINE_STYLE_SLOTS(
    FX_SLOT_DEFINE) "#define FX_STYLE_SLOTS " FX_STRINGIFY(FX_LINE_STYLE_SLOT_COUNT) "\n";
#undef FX_SLOT_DEFINE

// Packs the style and the mapping into kLineStyleFloats floats.
void packLineStyle(const LineStyle& style, const FrameMapping& mapping, float* out);

// The line style's shared lists, each written once: dash shapes, colour effects, dashed-line
// sets and corner joins. Everything else is derived from the rows below at compile time: the
// element constants and counts, the host option strings ("Rect|Round|..."), the dashed-line
// masks, the bits each list takes in a line program's variant key and the GLSL #define lines
// that give the shaders the same numbers.
//
// Hosts save compositions by option index and element name: a row's index and label never
// change, new rows go at the end.
//
// Row columns: X(Name, index, "Label", GLSL_NAME[, mask]). Name gives the C++ constant
// (kDash<Name>, kColorFx<Name>, kDashed<Name>, kJoin<Name>), index the option element index,
// "Label" the element name the host shows, GLSL_NAME the shader's #define (FX_DASH_<GLSL_NAME>,
// FX_COLORFX_<GLSL_NAME>, FX_JOIN_<GLSL_NAME>).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// "Dash Shape": the figure repeated along a dashed line.
#define FX_DASH_SHAPES(X)           \
  X(Rect, 0, "Rect", RECT)          \
  X(Round, 1, "Round", ROUND)       \
  X(Dot, 2, "Dot", DOT)             \
  X(Arrow, 3, "Arrow", ARROW)       \
  X(Diamond, 4, "Diamond", DIAMOND) \
  X(Slant, 5, "Slant", SLANT)       \
  X(Double, 6, "Double", DOUBLE)

// "Color FX": how the line colours change along the outline and over time.
#define FX_COLOR_EFFECTS(X)                       \
  X(None, 0, "None", NONE)                        \
  X(RainbowFlow, 1, "Rainbow Flow", RAINBOW_FLOW) \
  X(Gradient, 2, "Gradient", GRADIENT)            \
  X(Pulse, 3, "Pulse", PULSE)                     \
  X(Alternate, 4, "Alternate", ALTERNATE)         \
  X(Strobe, 5, "Strobe", STROBE)                  \
  X(DashColors, 6, "Dash Colors", DASH_COLORS)

// "Dashed Line": which of the three lines are dashed. The last column is the mask of dashed
// lines: bit 0 outer, bit 1 middle, bit 2 inner (the bit order of the line program's
// FX_DASHED and FX_DRAWN).
#define FX_DASHED_LINE_SETS(X)      \
  X(Middle, 0, "Middle", MIDDLE, 2) \
  X(Outer, 1, "Outer", OUTER, 1)    \
  X(Inner, 2, "Inner", INNER, 4)    \
  X(All, 3, "All", ALL, 7)          \
  X(None, 4, "None", NONE, 0)       \
  X(OuterAndInner, 5, "Outer + Inner", OUTER_INNER, 5)

// "Corner Join": how a line turns at a convex corner.
#define FX_CORNER_JOINS(X)    \
  X(Miter, 0, "Miter", MITER) \
  X(Round, 1, "Round", ROUND)

// ---- Preprocessor helpers: a list's row count as one number token, and text of a token.

#define FX_STYLE_ROW_COMMA(...) ,
#define FX_STYLE_ARG_33(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16,     \
                        a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, \
                        a32, a33, ...)                                                             \
  a33
#define FX_STYLE_COUNT_ARGS(...) FX_STYLE_ARG_33(__VA_ARGS__)
// Number of rows of LIST (at most 32) as a literal: every row becomes a comma in front of a
// descending sequence, which shifts the sequence's numbers past a fixed argument position.
#define FX_STYLE_ROW_COUNT(LIST)                                                                   \
  FX_STYLE_COUNT_ARGS(LIST(FX_STYLE_ROW_COMMA) 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, \
                      19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define FX_STYLE_TEXT_OF(x) #x
#define FX_STYLE_TEXT(x) FX_STYLE_TEXT_OF(x)

#define FX_STYLE_INDEX(name, index, ...) index,
#define FX_STYLE_LABEL(name, index, label, ...) label,

namespace fx {

// Whether a list's indices, in row order, are 0, 1, ..., count - 1.
constexpr bool indicesRunInOrder(std::initializer_list<int> indices, int count) {
  int expected = 0;
  for (int index : indices)
    if (index != expected++) return false;
  return expected == count;
}

// Bits needed to store `values` different values (0 for one value).
constexpr int bitsFor(int values) {
  int bits = 0;
  while ((1 << bits) < values) ++bits;
  return bits;
}

// Option element names joined with '|' into a NUL-terminated char array.
template <std::size_t Size>
struct OptionText {
  char text[Size] = {};
};

// Size of the joined text of `names`, NUL included.
template <std::size_t N>
constexpr std::size_t joinedSize(const std::array<const char*, N>& names) {
  std::size_t size = N == 0 ? 1 : N;  // N - 1 separators and the NUL
  for (const char* name : names)
    for (const char* c = name; *c != '\0'; ++c) ++size;
  return size;
}

template <std::size_t Size, std::size_t N>
constexpr OptionText<Size> joinOptions(const std::array<const char*, N>& names) {
  OptionText<Size> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out.text[at++] = '|';
    for (const char* c = names[i]; *c != '\0'; ++c) out.text[at++] = *c;
  }
  out.text[at] = '\0';
  return out;
}

}  // namespace fx

// ---- Dash shapes

#define FX_STYLE_DASH_SHAPE_CONSTANT(name, index, ...) kDash##name = index,
enum DashShape : int32_t { FX_DASH_SHAPES(FX_STYLE_DASH_SHAPE_CONSTANT) };
#undef FX_STYLE_DASH_SHAPE_CONSTANT

inline constexpr int kDashShapeCount = FX_STYLE_ROW_COUNT(FX_DASH_SHAPES);
static_assert(fx::indicesRunInOrder({FX_DASH_SHAPES(FX_STYLE_INDEX)}, kDashShapeCount),
              "dash shape indices must run 0, 1, 2, ... in row order");
inline constexpr std::array<const char*, kDashShapeCount> kDashShapeNames = {
    FX_DASH_SHAPES(FX_STYLE_LABEL)};
// "Rect|Round|Dot|Arrow|Diamond|Slant|Double"
inline constexpr auto kDashShapeOptions =
    fx::joinOptions<fx::joinedSize(kDashShapeNames)>(kDashShapeNames);

// ---- Colour effects

#define FX_STYLE_COLOR_FX_CONSTANT(name, index, ...) kColorFx##name = index,
enum ColorFx : int32_t { FX_COLOR_EFFECTS(FX_STYLE_COLOR_FX_CONSTANT) };
#undef FX_STYLE_COLOR_FX_CONSTANT

inline constexpr int kColorFxCount = FX_STYLE_ROW_COUNT(FX_COLOR_EFFECTS);
static_assert(fx::indicesRunInOrder({FX_COLOR_EFFECTS(FX_STYLE_INDEX)}, kColorFxCount),
              "colour effect indices must run 0, 1, 2, ... in row order");
inline constexpr std::array<const char*, kColorFxCount> kColorFxNames = {
    FX_COLOR_EFFECTS(FX_STYLE_LABEL)};
// "None|Rainbow Flow|Gradient|Pulse|Alternate|Strobe|Dash Colors"
inline constexpr auto kColorFxOptions =
    fx::joinOptions<fx::joinedSize(kColorFxNames)>(kColorFxNames);

// ---- Dashed-line sets

#define FX_STYLE_DASHED_CONSTANT(name, index, ...) kDashed##name = index,
enum DashedLines : int32_t { FX_DASHED_LINE_SETS(FX_STYLE_DASHED_CONSTANT) };
#undef FX_STYLE_DASHED_CONSTANT

inline constexpr int kDashedLineSetCount = FX_STYLE_ROW_COUNT(FX_DASHED_LINE_SETS);
static_assert(fx::indicesRunInOrder({FX_DASHED_LINE_SETS(FX_STYLE_INDEX)}, kDashedLineSetCount),
              "dashed-line set indices must run 0, 1, 2, ... in row order");
inline constexpr std::array<const char*, kDashedLineSetCount> kDashedLineNames = {
    FX_DASHED_LINE_SETS(FX_STYLE_LABEL)};
// "Middle|Outer|Inner|All|None|Outer + Inner"
inline constexpr auto kDashedLineOptions =
    fx::joinOptions<fx::joinedSize(kDashedLineNames)>(kDashedLineNames);

#define FX_STYLE_DASHED_MASK(name, index, label, glsl, mask) mask,
// Dashed lines of each set, indexed by element: bit 0 outer, bit 1 middle, bit 2 inner.
inline constexpr int kDashedLineMasks[kDashedLineSetCount] = {
    FX_DASHED_LINE_SETS(FX_STYLE_DASHED_MASK)};
#undef FX_STYLE_DASHED_MASK

constexpr bool dashedMasksFitThreeLines() {
  for (int mask : kDashedLineMasks)
    if (mask < 0 || mask > 7) return false;
  return true;
}
static_assert(dashedMasksFitThreeLines(), "a dashed-line mask has bits beyond the three lines");

// The mask of element `set` of "Dashed Line"; an element the list does not have dashes no
// line (option values are not limited to the element count).
constexpr int dashedLineMask(int32_t set) {
  return set >= 0 && set < kDashedLineSetCount ? kDashedLineMasks[set] : 0;
}

// ---- Corner joins

#define FX_STYLE_JOIN_CONSTANT(name, index, ...) kJoin##name = index,
enum CornerJoin : int32_t { FX_CORNER_JOINS(FX_STYLE_JOIN_CONSTANT) };
#undef FX_STYLE_JOIN_CONSTANT

inline constexpr int kCornerJoinCount = FX_STYLE_ROW_COUNT(FX_CORNER_JOINS);
static_assert(fx::indicesRunInOrder({FX_CORNER_JOINS(FX_STYLE_INDEX)}, kCornerJoinCount),
              "corner join indices must run 0, 1, 2, ... in row order");
inline constexpr std::array<const char*, kCornerJoinCount> kCornerJoinNames = {
    FX_CORNER_JOINS(FX_STYLE_LABEL)};
// "Miter|Round"
inline constexpr auto kCornerJoinOptions =
    fx::joinOptions<fx::joinedSize(kCornerJoinNames)>(kCornerJoinNames);

// ---- Variant key widths

// Bits of a line program's variant key (render/line_program.cpp lays the fields out from
// these). The key stores the dash shape plus one (0 when no line is dashed), so count + 1
// values; the colour effect as it is.
inline constexpr int kDashShapeKeyBits = fx::bitsFor(kDashShapeCount + 1);
inline constexpr int kColorFxKeyBits = fx::bitsFor(kColorFxCount);

// ---- The same numbers for the shaders

#define FX_STYLE_GLSL_DASH(name, index, label, glsl) "#define FX_DASH_" #glsl " " #index "\n"
#define FX_STYLE_GLSL_COLOR_FX(name, index, label, glsl) "#define FX_COLORFX_" #glsl " " #index "\n"
#define FX_STYLE_GLSL_JOIN(name, index, label, glsl) "#define FX_JOIN_" #glsl " " #index "\n"

// #define lines for a shader: FX_DASH_RECT 0 ... FX_DASH_DOUBLE 6, FX_DASH_SHAPE_COUNT 7,
// FX_COLORFX_NONE 0 ... FX_COLORFX_DASH_COLORS 6, FX_COLORFX_COUNT 7, FX_JOIN_MITER 0,
// FX_JOIN_ROUND 1, FX_JOIN_COUNT 2. Each line ends in '\n'.
// clang-format off
inline constexpr const char kStyleListDefines[] =
    FX_DASH_SHAPES(FX_STYLE_GLSL_DASH)
    "#define FX_DASH_SHAPE_COUNT " FX_STYLE_TEXT(FX_STYLE_ROW_COUNT(FX_DASH_SHAPES)) "\n"
    FX_COLOR_EFFECTS(FX_STYLE_GLSL_COLOR_FX)
    "#define FX_COLORFX_COUNT " FX_STYLE_TEXT(FX_STYLE_ROW_COUNT(FX_COLOR_EFFECTS)) "\n"
    FX_CORNER_JOINS(FX_STYLE_GLSL_JOIN)
    "#define FX_JOIN_COUNT " FX_STYLE_TEXT(FX_STYLE_ROW_COUNT(FX_CORNER_JOINS)) "\n";
// clang-format on

#undef FX_STYLE_GLSL_DASH
#undef FX_STYLE_GLSL_COLOR_FX
#undef FX_STYLE_GLSL_JOIN

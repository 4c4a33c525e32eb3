// The option strings as the loaded module declares them, against the exact text hosts have
// saved compositions with (they store an option by element index and name), and the style
// list constants against the elements they name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/looks.h"
#include "host/params.h"
#include "hostlib/host.h"
#include "render/style_lists.h"

namespace {

// Loads the module just for this call and lets it go on return. A failed load is recorded and
// gives an empty list, which the callers' size assertion stops before they index into it.
std::vector<hostlib::ParamInfo> moduleParameters() {
  std::string error;
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which this function
  // cannot do.
  EXPECT_TRUE(module) << error;
  if (!module) return {};
  return module->parameters();
}

// The element names of a host parameter joined the way the table writes them.
std::string joinedElements(const hostlib::ParamInfo& p) {
  // The separator goes before each element except the first, so Miter and Round give "Miter|Round"
  // and an empty list gives "".
  std::string text;
  for (std::size_t j = 0; j < p.elements.size(); ++j) {
    if (j > 0) text += '|';
    text += p.elements[j].name;
  }
  return text;
}

// Works in both directions: each table row must match the module, and the module must have no
// option parameter beyond the rows. Inserting a parameter ahead of one of these, or reordering
// elements, fails here.
TEST(ParamsOptions, EveryOptionStringIsExactlyTheSavedOne) {
  struct Case {
    std::uint32_t hostIndex;
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {0, "Slices", "Advanced Output|Grid|Full Frame"},
      {1, "Screen", "All|1|2|3|4|5|6|7|8|9|10|11|12"},
      {10, "Look",
       "Custom|Classic Triple|Neon Runway|Thin Tech|Bold Stage|Dotted Pearl|Arrow Flow|"
       "Diamond Chain|Laser Twin|Marquee|Slant Tape|Rainbow Rail|Pulse Gate|Ice Rail|Gold Frame|"
       "Police|Fire Run|Sunset|Ocean|Toxic|Purple Haze|Party Cycle|Double Track|Twin Dash"},
      {17, "Dashed Line", "Middle|Outer|Inner|All|None|Outer + Inner"},
      {21, "Dash Shape", "Rect|Round|Dot|Arrow|Diamond|Slant|Double"},
      {22, "Dash Fit", "Per Side|Whole Loop|Off"},
      {23, "BPM Sync", "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat"},
      {42, "Corner Join", "Miter|Round"},
      {44, "Color FX", "None|Rainbow Flow|Gradient|Pulse|Alternate|Strobe|Dash Colors"},
  };
  const std::vector<hostlib::ParamInfo> params = moduleParameters();
  // Fatal because the rows below index the list directly, up to 44.
  ASSERT_EQ(params.size(), 55u);
  EXPECT_EQ(kHostParamCount, 55);
  std::size_t optionCount = 0;
  // The comparison adds 1 for an option and 0 for other types. With nine rows in the table, a
  // tenth option parameter fails the count until it gets its own row.
  for (const hostlib::ParamInfo& p : params) optionCount += p.type == ffgl::kTypeOption;
  EXPECT_EQ(optionCount, std::size(cases));
  for (const Case& c : cases) {
    const hostlib::ParamInfo& p = params[c.hostIndex];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.name, c.name);
    ASSERT_EQ(p.type, ffgl::kTypeOption);
    EXPECT_EQ(joinedElements(p), c.options);
  }
}

// Uses each constant as an index into the module's element list, then checks the name and value
// found there. For kDashArrow, "Arrow" is the fourth dash shape, so the constant must be 3 and the
// element's value 3.0.
TEST(ParamsOptions, StyleListConstantsNameTheirElements) {
  struct Case {
    std::uint32_t hostIndex;
    int element;
    const char* name;
  };
  const Case cases[] = {
      {21, kDashRect, "Rect"},
      {21, kDashRound, "Round"},
      {21, kDashDot, "Dot"},
      {21, kDashArrow, "Arrow"},
      {21, kDashDiamond, "Diamond"},
      {21, kDashSlant, "Slant"},
      {21, kDashDouble, "Double"},
      {44, kColorFxNone, "None"},
      {44, kColorFxRainbowFlow, "Rainbow Flow"},
      {44, kColorFxGradient, "Gradient"},
      {44, kColorFxPulse, "Pulse"},
      {44, kColorFxAlternate, "Alternate"},
      {44, kColorFxStrobe, "Strobe"},
      {44, kColorFxDashColors, "Dash Colors"},
      {17, kDashedMiddle, "Middle"},
      {17, kDashedOuter, "Outer"},
      {17, kDashedInner, "Inner"},
      {17, kDashedAll, "All"},
      {17, kDashedNone, "None"},
      {17, kDashedOuterAndInner, "Outer + Inner"},
      {42, kJoinMiter, "Miter"},
      {42, kJoinRound, "Round"},
  };
  const std::vector<hostlib::ParamInfo> params = moduleParameters();
  ASSERT_EQ(params.size(), 55u);
  for (const Case& c : cases) {
    const hostlib::ParamInfo& p = params[c.hostIndex];
    SCOPED_TRACE(p.name + " " + c.name);
    // The cast turns a negative constant into a huge index, so this one check covers both ends of
    // the range before the element is read.
    ASSERT_LT(static_cast<std::size_t>(c.element), p.elements.size());
    EXPECT_EQ(p.elements[static_cast<std::size_t>(c.element)].name, c.name);
    EXPECT_EQ(p.elements[static_cast<std::size_t>(c.element)].value, float(c.element));
  }
  // The rows above cannot notice an element that has no constant; comparing the list lengths with
  // the count constants does.
  EXPECT_EQ(params[21].elements.size(), static_cast<std::size_t>(kDashShapeCount));
  EXPECT_EQ(params[44].elements.size(), static_cast<std::size_t>(kColorFxCount));
  EXPECT_EQ(params[17].elements.size(), static_cast<std::size_t>(kDashedLineSetCount));
  EXPECT_EQ(params[42].elements.size(), static_cast<std::size_t>(kCornerJoinCount));
  // Element k of "Look" is look k.
  ASSERT_EQ(params[10].elements.size(), static_cast<std::size_t>(kLookCount + 1));
  // Element 0 is "Custom", which has no entry in kLooks, hence the shift by one: kLooks[0] is
  // element 1, "Classic Triple". The 24 elements therefore mean 23 looks.
  for (int k = 0; k < kLookCount; ++k)
    EXPECT_EQ(params[10].elements[static_cast<std::size_t>(k + 1)].name, kLooks[k].name);
}

TEST(ParamsOptions, DashedLineMasksSayWhichLinesAreDashed) {
  // Bit 0 outer, bit 1 middle, bit 2 inner.
  struct Case {
    int set;
    int mask;
  };
  // A set of several lines is the sum of their bits: outer 1 plus inner 4 gives 5. The last three
  // rows are outside the list, 6 being the first number past its end, and must give 0, no line
  // dashed.
  const Case cases[] = {
      {kDashedMiddle, 2}, {kDashedOuter, 1},         {kDashedInner, 4}, {kDashedAll, 7},
      {kDashedNone, 0},   {kDashedOuterAndInner, 5}, {-1, 0},           {6, 0},
      {1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(dashedLineMask(c.set), c.mask) << c.set;
}

// bitsFor(n) is the number of bits that tell n values apart: one value needs none, 8 fit in 3 bits
// and 9 need 4. Seven colour effects also take 3, as 2 bits hold only four values. One more dash
// shape would make nine key values and push kDashShapeKeyBits to 4.
TEST(ParamsOptions, KeyBitsAndShaderDefinesFollowTheLists) {
  // Dash shape + 1 (0: no line dashed): 8 values; colour effects: 7.
  EXPECT_EQ(fx::bitsFor(1), 0);
  EXPECT_EQ(fx::bitsFor(2), 1);
  EXPECT_EQ(fx::bitsFor(8), 3);
  EXPECT_EQ(fx::bitsFor(9), 4);
  EXPECT_EQ(kDashShapeKeyBits, 3);
  EXPECT_EQ(kColorFxKeyBits, 3);
  const std::string defines = kStyleListDefines;
  // These numbers must equal the C++ constants, as the shader receives them as text. The newline
  // in each pattern ends the number, so "FX_JOIN_COUNT 2" cannot match a count of 20.
  for (const char* line :
       {"#define FX_DASH_RECT 0\n", "#define FX_DASH_DIAMOND 4\n", "#define FX_DASH_DOUBLE 6\n",
        "#define FX_DASH_SHAPE_COUNT 7\n", "#define FX_COLORFX_NONE 0\n",
        "#define FX_COLORFX_RAINBOW_FLOW 1\n", "#define FX_COLORFX_DASH_COLORS 6\n",
        "#define FX_COLORFX_COUNT 7\n", "#define FX_JOIN_MITER 0\n", "#define FX_JOIN_ROUND 1\n",
        "#define FX_JOIN_COUNT 2\n"})
    EXPECT_NE(defines.find(line), std::string::npos) << line;
}

}  // namespace

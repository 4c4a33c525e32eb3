// The host's view of the parameter table, read from the loaded module the way a host scans it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/host.h"

namespace {

// Scans the parameter table of the built module and compares it with values written out here. Each
// test loads its own module through loadFresh and has to check the pointer itself, because a
// failed load is recorded there but does not stop the caller. The first test walks the host
// indices against kExpected, the second checks option elements and element counts, and the third
// checks text defaults and file extensions. Plain index numbers in the tests are positions in
// kExpected, so inserting a parameter shifts the ones behind it.
std::unique_ptr<hostlib::Module> loadFresh() {
  std::string error;
  // A private copy has its own process-wide state, so the value mode that a range query switches
  // in one test does not carry over into the next.
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
  EXPECT_TRUE(module) << error;
  return module;
}

// One row per host index. A colour takes four rows in succession, types 200 to 203, for hue,
// saturation, brightness and alpha. Option rows carry the range 0 to 1 however many elements they
// have, so that range does not limit the option values.
struct Expected {
  const char* name;
  std::uint32_t type;
  // In real units: Dash Speed is 85 here, not its normalised form 485 / 800. For text parameters
  // this field is a filler that is not compared.
  float defaultValue;
  float minValue;
  float maxValue;
  const char* group;
};

// Every host parameter, in host index order. Colour defaults are hue, saturation and
// brightness of the row's 0xRRGGBB, to six decimals.
const Expected kExpected[] = {
    {"Slices", 11, 0, 0, 1, "Slices"},
    {"Screen", 11, 0, 0, 1, "Slices"},
    {"Slice From", 13, 0, 0, 512, "Slices"},
    {"Slice To", 13, 0, 0, 512, "Slices"},
    {"Name Filter", 100, 0, 0, 1, "Slices"},
    {"Grid Columns", 13, 4, 1, 64, "Slices"},
    {"Grid Rows", 13, 2, 1, 64, "Slices"},
    {"Grid Gap", 10, 0, 0, 200, "Slices"},
    {"Preset File", 14, 0, 0, 1, "Slices"},
    {"Reload Slices", 1, 0, 0, 1, "Slices"},
    {"Look", 11, 1, 0, 1, "Look"},
    {"Outer Thickness", 10, 6, 0, 80, "Lines"},
    {"Outer Distance", 10, 0, 0, 300, "Lines"},
    {"Middle Thickness", 10, 9, 0, 80, "Lines"},
    {"Middle Distance", 10, 14, 0, 300, "Lines"},
    {"Inner Thickness", 10, 5, 0, 80, "Lines"},
    {"Inner Distance", 10, 34, 0, 300, "Lines"},
    {"Dashed Line", 11, 0, 0, 1, "Dashes"},
    {"Dash Length", 10, 30, 2, 400, "Dashes"},
    {"Dash Gap", 10, 20, 0, 400, "Dashes"},
    {"Dash Speed", 10, 85, -400, 400, "Dashes"},
    {"Dash Shape", 11, 0, 0, 1, "Dashes"},
    {"Dash Fit", 11, 0, 0, 1, "Dashes"},
    {"BPM Sync", 11, 0, 0, 1, "Dashes"},
    {"Outer Color", 200, 0.849673f, 0, 1, "Colors"},
    {"Outer Color_saturation", 201, 1, 0, 1, "Colors"},
    {"Outer Color_brightness", 202, 1, 0, 1, "Colors"},
    {"Outer Color_alpha", 203, 1, 0, 1, "Colors"},
    {"Middle Color", 200, 0.138562f, 0, 1, "Colors"},
    {"Middle Color_saturation", 201, 1, 0, 1, "Colors"},
    {"Middle Color_brightness", 202, 1, 0, 1, "Colors"},
    {"Middle Color_alpha", 203, 1, 0, 1, "Colors"},
    {"Inner Color", 200, 0.849673f, 0, 1, "Colors"},
    {"Inner Color_saturation", 201, 1, 0, 1, "Colors"},
    {"Inner Color_brightness", 202, 1, 0, 1, "Colors"},
    {"Inner Color_alpha", 203, 1, 0, 1, "Colors"},
    {"Fill Color", 200, 0.644351f, 0, 1, "Colors"},
    {"Fill Color_saturation", 201, 0.937255f, 0, 1, "Colors"},
    {"Fill Color_brightness", 202, 1, 0, 1, "Colors"},
    {"Fill Color_alpha", 203, 1, 0, 1, "Colors"},
    {"Fill Opacity", 10, 0, 0, 1, "Colors"},
    {"Join Borders", 0, 0, 0, 1, "Shape"},
    {"Corner Join", 11, 0, 0, 1, "Shape"},
    {"Corner Radius", 10, 0, 0, 300, "Shape"},
    {"Color FX", 11, 0, 0, 1, "FX"},
    {"Color FX Speed", 10, 1, 0, 8, "FX"},
    {"Chase Light", 0, 0, 0, 1, "FX"},
    {"Chase Speed", 10, 0.5f, -4, 4, "FX"},
    {"Chase Width", 10, 0.12f, 0.01f, 1, "FX"},
    {"Glow", 10, 0.6f, 0, 3, "Output"},
    {"Glow Size", 10, 10, 0, 80, "Output"},
    {"Brightness", 10, 1, 0, 3, "Output"},
    {"FX Opacity", 10, 1, 0, 1, "Output"},
    {"Frame Only", 0, 0, 0, 1, "Output"},
    {"Source Mix", 10, 1, 0, 1, "Output"},
};

TEST(ParamsTable, HostSeesFiftyFiveParametersWithNamesTypesDefaultsRangesAndGroups) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  ASSERT_EQ(module->initialise(), ffgl::kSuccess);
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  // Stops the test on a mismatch, because the loop indexes kExpected by the number of parameters
  // the module reported.
  ASSERT_EQ(params.size(), std::size(kExpected));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Expected& e = kExpected[i];
    const hostlib::ParamInfo& p = params[i];
    SCOPED_TRACE("host index " + std::to_string(i) + " " + e.name);
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.type, e.type);
    if (p.isText()) {
      EXPECT_EQ(p.defaultText, "");
    } else {
      // The tolerance is half a unit of the sixth decimal. From 8 upwards neighbouring floats lie
      // almost 1e-6 apart, so larger defaults such as 85 have to match exactly.
      EXPECT_NEAR(p.defaultValue, e.defaultValue, 5e-7);  // colour defaults given to 6 decimals
    }
    EXPECT_FLOAT_EQ(p.minValue, e.minValue);
    EXPECT_FLOAT_EQ(p.maxValue, e.maxValue);
    EXPECT_EQ(p.group, e.group);
    // Usage 0 and visibility 1 are the expected answers for every index right after initialise,
    // before an instance exists.
    EXPECT_EQ(module->parameterUsage(static_cast<std::uint32_t>(i)), 0u);
    EXPECT_EQ(module->parameterVisibility(static_cast<std::uint32_t>(i)), 1u);
  }
  // Past the end: no name, no type, no default, no group; the range answer stays {0, 1}.
  EXPECT_FALSE(module->parameterName(55).has_value());
  EXPECT_EQ(module->parameterType(55), ffgl::kFail);
  // Compared as raw bits because the failure answer is an integer code and not a float value.
  EXPECT_EQ(module->parameterDefaultBits(55), ffgl::kFail);
  EXPECT_FALSE(module->group(55).has_value());
  const auto range = module->range(55);
  // An empty optional must not be dereferenced, so the test ends here if the range is missing.
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->min, 0.0f);
  EXPECT_EQ(range->max, 1.0f);
}

TEST(ParamsTable, OptionElementsCarryTheirIndexAsValue) {
  struct Case {
    std::uint32_t index;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"Advanced Output", "Grid", "Full Frame"}},
      {1, {"All", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {10, {"Custom",       "Classic Triple", "Neon Runway",   "Thin Tech",  "Bold Stage",
            "Dotted Pearl", "Arrow Flow",     "Diamond Chain", "Laser Twin", "Marquee",
            "Slant Tape",   "Rainbow Rail",   "Pulse Gate",    "Ice Rail",   "Gold Frame",
            "Police",       "Fire Run",       "Sunset",        "Ocean",      "Toxic",
            "Purple Haze",  "Party Cycle",    "Double Track",  "Twin Dash"}},
      {17, {"Middle", "Outer", "Inner", "All", "None", "Outer + Inner"}},
      {21, {"Rect", "Round", "Dot", "Arrow", "Diamond", "Slant", "Double"}},
      {22, {"Per Side", "Whole Loop", "Off"}},
      {23, {"Off", "4 Beats", "2 Beats", "1 Beat", "1/2 Beat", "1/4 Beat"}},
      {42, {"Miter", "Round"}},
      {44, {"None", "Rainbow Flow", "Gradient", "Pulse", "Alternate", "Strobe", "Dash Colors"}},
  };
  // Unlike the first test this one does not call initialise: the scan has to work on a module that
  // is only loaded.
  auto module = loadFresh();
  ASSERT_TRUE(module);
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  ASSERT_EQ(params.size(), 55u);
  std::size_t optionCount = 0;
  for (const auto& p : params) optionCount += p.type == ffgl::kTypeOption;
  // With distinct indices in cases and the type check in the loop, equal counts mean that every
  // option parameter has a case. A new option without one fails here.
  EXPECT_EQ(optionCount, std::size(cases));
  for (const Case& c : cases) {
    const hostlib::ParamInfo& p = params[c.index];
    SCOPED_TRACE(p.name);
    ASSERT_EQ(p.type, ffgl::kTypeOption);
    // Has to hold before the inner loop, which reads elements up to the expected count.
    ASSERT_EQ(p.elements.size(), c.names.size());
    for (std::size_t j = 0; j < c.names.size(); ++j) {
      EXPECT_EQ(p.elements[j].name, c.names[j]);
      // The value is what a host sends to choose the element: "Laser Twin" stands at position 8,
      // so setting Look to 8 selects it. Small integers are exact as floats, hence the plain
      // comparison.
      EXPECT_EQ(p.elements[j].value, static_cast<float>(j));
    }
    // One past the last element has no name; for index 0 with its three names that is element 3.
    EXPECT_FALSE(module->elementName(c.index, static_cast<std::uint32_t>(c.names.size())));
  }
  // Element counts of the other kinds, as hosts expect them.
  EXPECT_EQ(module->elementCount(8), 0u);   // file
  EXPECT_EQ(module->elementCount(9), 0u);   // event
  EXPECT_EQ(module->elementCount(41), 0u);  // boolean
  EXPECT_EQ(module->elementCount(11), 1u);  // standard
  // An unknown index answers the failure code, which keeps it apart from a known parameter with 0
  // elements.
  EXPECT_EQ(module->elementCount(55), ffgl::kFail);
}

TEST(ParamsTable, TextAndFileParameters) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  // The optional has to hold an empty string; an absent text would fail the comparison.
  EXPECT_EQ(module->parameterDefaultText(4), std::optional<std::string>(""));  // Name Filter
  EXPECT_EQ(module->parameterDefaultText(8), std::optional<std::string>(""));  // Preset File
  EXPECT_EQ(module->extensionCount(8), 1u);
  EXPECT_EQ(module->extension(8, 0), std::optional<std::string>("xml"));
  EXPECT_FALSE(module->extension(8, 1).has_value());
  EXPECT_EQ(module->extensionCount(4), 0u);
  // An index past the table gives 0 here, not the failure code that elementCount returns.
  EXPECT_EQ(module->extensionCount(99), 0u);
}

}  // namespace

// The render command's command line and its "Parameter Name=value" settings, resolved against
// the parameter list the real module gives a host.
#include "render_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/host.h"

namespace {

using preview::ParamWrite;
using preview::RenderOptions;
using preview::SliceChoice;

// The strings come in by value so that data() yields writable char pointers, and they live until
// the parser returns. The list holds the arguments alone, with no program name first and no null
// pointer last, so the parser has to go by the count.
bool parse(std::vector<std::string> args, RenderOptions* o, std::string* error) {
  std::vector<char*> argv;
  // The loop variable must be a reference: a copy would die at the end of each pass and leave its
  // pointer in argv dangling.
  for (std::string& a : args) argv.push_back(a.data());
  return preview::parseRenderOptions(int(argv.size()), argv.data(), o, error);
}

TEST(RenderColour, HexForms) {
  struct Case {
    const char* text;
    bool ok;
    float rgba[4];
  };
  const Case cases[] = {
      {"#FF0000", true, {1, 0, 0, 1}},  // no alpha: opaque
      {"#00ff0080", true, {0, 1, 0, 128 / 255.0f}},
      {"#1030Ff", true, {16 / 255.0f, 48 / 255.0f, 1, 1}},
      {"#00000000", true, {0, 0, 0, 0}},
      {"FF0000", false, {}},      // no '#'
      {"#FF000", false, {}},      // 5 digits
      {"#FF00000", false, {}},    // 7 digits
      {"#FF0000FF0", false, {}},  // 9 digits
      {"#GG0000", false, {}},
      {"#", false, {}},
  };
  for (const Case& c : cases) {
    // -1 lies outside the 0 to 1 that a channel can take, so a channel the parser leaves unwritten
    // fails the comparison below.
    float rgba[4] = {-1, -1, -1, -1};
    EXPECT_EQ(preview::parseColour(c.text, rgba), c.ok) << c.text;
    // For refused text only the return value is checked; the zeros in those rows are never
    // compared.
    if (!c.ok) continue;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << c.text << " channel " << i;
  }
}

TEST(RenderCommandLine, SliceSourcesAndFrameCounts) {
  RenderOptions o;
  std::string error;
  ASSERT_TRUE(parse({}, &o, &error)) << error;
  EXPECT_EQ(o.slices, SliceChoice::kDemo);
  EXPECT_EQ(o.out, "frame.png");
  EXPECT_EQ(o.frames, 1);

  // Each command line starts from default options, so a value left by the previous parse cannot
  // satisfy the next expectations.
  o = RenderOptions();
  ASSERT_TRUE(parse(
      {"--grid", "4x2", "--look", "Neon Runway", "--set", "Glow=0", "--set", "Outer Color=#FF0000"},
      &o, &error))
      << error;
  EXPECT_EQ(o.slices, SliceChoice::kGrid);
  EXPECT_EQ(o.gridColumns, 4);
  EXPECT_EQ(o.gridRows, 2);
  EXPECT_EQ(o.look, "Neon Runway");
  // Settings stay raw text in the order given, and parsing them needs no module; resolveSetting
  // later matches them to parameters.
  EXPECT_EQ(o.settings, (std::vector<std::string>{"Glow=0", "Outer Color=#FF0000"}));

  // A GIF alone renders two seconds and writes no PNG; --bench 30 frames; --frames wins.
  o = RenderOptions();
  ASSERT_TRUE(parse({"--gif", "a.gif", "--fps", "25"}, &o, &error)) << error;
  // Two seconds at the given rate: 2 x 25 = 50 frames.
  EXPECT_EQ(o.frames, 50);
  EXPECT_TRUE(o.out.empty());
  o = RenderOptions();
  ASSERT_TRUE(parse({"--bench", "--full-frame"}, &o, &error)) << error;
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.slices, SliceChoice::kFullFrame);
  EXPECT_TRUE(o.out.empty());
  o = RenderOptions();
  ASSERT_TRUE(parse({"--frames", "5", "--gif", "a.gif", "--out", "f.png"}, &o, &error)) << error;
  EXPECT_EQ(o.frames, 5);
  // Naming a PNG explicitly keeps it even beside a GIF, which alone would leave the name empty.
  EXPECT_EQ(o.out, "f.png");
}

TEST(RenderCommandLine, Refusals) {
  // Numbers must be used up to their last character, hence the trailing "x" and the "2.5" frames.
  // "nan" needs its own row because every ordered comparison with NaN is false, so a plain "less
  // than the minimum" test would let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--file", "a.xml", "--grid", "2x2"},  // two slice sources
      {"--full-frame", "--documents", "d"},
      {"--grid", "0x2"},
      {"--grid", "65x1"},
      {"--grid", "4"},
      {"--size", "1920x1080x"},
      {"--size", "-5x10"},
      {"--size", "20000x10"},
      {"--frames", "2.5"},
      {"--frames", "0"},
      {"--fps", "0"},
      {"--bpm", "nan"},
      {"--out"},  // value missing
      {"--colour", "red"},
      {"stray"},
  };
  for (const std::vector<std::string>& args : bad) {
    RenderOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

// The module is loaded once for the whole suite and its parameter list copied once; the tests only
// read both.
class RenderSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // release() hands ownership to the static pointer, so TearDownTestSuite has to delete it.
    module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error).release();
    ASSERT_NE(module, nullptr) << error;
    params = new std::vector<hostlib::ParamInfo>(module->parameters());
  }
  // After a failed load both pointers are still null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete params;
    delete module;
  }
  static hostlib::Module* module;
  static std::vector<hostlib::ParamInfo>* params;

  static ParamWrite number(std::uint32_t index, float value) {
    ParamWrite w;
    w.index = index;
    w.value = value;
    return w;
  }
  // The value keeps its default here, and the tests compare it too, so a text setting must leave
  // the number untouched.
  static ParamWrite text(std::uint32_t index, const std::string& value) {
    ParamWrite w;
    w.index = index;
    w.isText = true;
    w.text = value;
    return w;
  }
  // ASSERT_NE cannot be used in a function that returns a value, so a missing name is recorded as
  // a failure and index 0 only lets the test run on.
  static std::uint32_t indexOf(const char* name) {
    const hostlib::ParamInfo* p = preview::findParam(*params, name);
    EXPECT_NE(p, nullptr) << name;
    return p ? p->index : 0;
  }
};
hostlib::Module* RenderSettings::module = nullptr;
std::vector<hostlib::ParamInfo>* RenderSettings::params = nullptr;

TEST_F(RenderSettings, ResolveToHostWrites) {
  const std::uint32_t shape = indexOf("Dash Shape"), screen = indexOf("Screen");
  // A colour is four parameters in a row, hue, saturation, brightness and alpha, and its name
  // finds the first. For #FF00E6 red is the maximum and the spread is 255, so hue is (6 - 230/255)
  // / 6 = 0.84967.
  const std::uint32_t outer = indexOf("Outer Color"), fill = indexOf("Fill Color");
  struct Case {
    std::string setting;
    std::vector<ParamWrite> writes;
  };
  const std::vector<Case> cases = {
      {"Outer Thickness=12.5", {number(indexOf("Outer Thickness"), 12.5f)}},
      {"  dash shape = diamond ", {number(shape, 4)}},  // any case, blanks around
      {"Dash Shape=4", {number(shape, 4)}},             // element index
      {"Screen=3", {number(screen, 3)}},                // element named "3" (value 3)
      {"Screen=All", {number(screen, 0)}},
      {"Chase Light=on", {number(indexOf("Chase Light"), 1)}},
      {"Frame Only=No", {number(indexOf("Frame Only"), 0)}},
      {"Join Borders=1", {number(indexOf("Join Borders"), 1)}},
      {"Name Filter= Bar 1; Bar 2 ", {text(indexOf("Name Filter"), "Bar 1; Bar 2")}},
      {"Preset File=/tmp/stage.xml", {text(indexOf("Preset File"), "/tmp/stage.xml")}},
      // The colour conversion of the plug-in's own colour defaults: 0xFF00E6 and 0x1030FF.
      {"Outer Color=#FF00E6",
       {number(outer, 0.8496732f), number(outer + 1, 1), number(outer + 2, 1),
        number(outer + 3, 1)}},
      {"fill color=#1030FF80",
       {number(fill, 0.6443515f), number(fill + 1, 0.9372549f), number(fill + 2, 1),
        number(fill + 3, 128 / 255.0f)}},
  };
  for (const Case& c : cases) {
    std::vector<ParamWrite> writes;
    std::string error;
    ASSERT_TRUE(preview::resolveSetting(*params, c.setting, &writes, &error))
        << c.setting << ": " << error;
    // Fatal on purpose: the loop indexes both lists by the same i.
    ASSERT_EQ(writes.size(), c.writes.size()) << c.setting;
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].index, c.writes[i].index) << c.setting;
      EXPECT_EQ(writes[i].isText, c.writes[i].isText) << c.setting;
      EXPECT_EQ(writes[i].text, c.writes[i].text) << c.setting;
      // Colour components: six decimals, as hosts show them.
      EXPECT_NEAR(writes[i].value, c.writes[i].value, 1e-6) << c.setting << " write " << i;
    }
  }
}

TEST_F(RenderSettings, RefusedSettingsSendNothing) {
  const char* bad[] = {
      "Outer Thickness",          // no '='
      "No Such Parameter=1",      //
      "Dash Shape=Hexagon",       // no such element
      "Dash Shape=7",             // index past the last element
      "Dash Shape=-1",            //
      "Outer Thickness=wide",     //
      "Outer Thickness=",         //
      "Outer Thickness=#FF0000",  // not a colour
      "Outer Color=#FF00",        // colour of 4 digits
      "Outer Color=red",          // colours only in hex
      "Chase Light=maybe",        //
  };
  for (const char* setting : bad) {
    std::vector<ParamWrite> writes;
    std::string error;
    EXPECT_FALSE(preview::resolveSetting(*params, setting, &writes, &error)) << setting;
    // Refusal is all or nothing: a bad colour may not leave some of its four writes behind.
    EXPECT_TRUE(writes.empty()) << setting;
    EXPECT_FALSE(error.empty()) << setting;
  }
}

TEST_F(RenderSettings, OutOfRangeNumbersAreSentWithANote) {
  std::vector<ParamWrite> writes;
  std::string error, note;
  ASSERT_TRUE(preview::resolveSetting(*params, "Glow=5", &writes, &error, &note)) << error;
  ASSERT_EQ(writes.size(), 1u);
  // The number goes out unclamped, and the note is the only sign that it is out of range.
  EXPECT_EQ(writes[0].value, 5.0f);
  EXPECT_NE(note.find("outside"), std::string::npos) << note;
  // Emptied by hand so that the first call's note cannot be mistaken for one about 2, which is
  // within range.
  note.clear();
  ASSERT_TRUE(preview::resolveSetting(*params, "Glow=2", &writes, &error, &note)) << error;
  EXPECT_TRUE(note.empty()) << note;
}

}  // namespace

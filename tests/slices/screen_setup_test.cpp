// The screen setup parser: which elements make slices, names, enabled states, outlines.
#include "slices/screen_setup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "temp_tree.h"

namespace {

// Small builders for the shape the host writes.
std::string points(const std::vector<float>& xy) {
  std::string s;
  // The test i + 1 < size skips an odd value at the end and yields an empty string for an empty
  // list, with no unsigned wraparound from size() - 1. std::to_string writes six decimals, so a
  // coordinate must survive that rounding before a test can compare it exactly: 50.6f goes out as
  // 50.599998 and still reads back as the same float.
  for (size_t i = 0; i + 1 < xy.size(); i += 2)
    s += "<v x=\"" + std::to_string(xy[i]) + "\" y=\"" + std::to_string(xy[i + 1]) + "\"/>";
  return s;
}
std::string rect(const std::vector<float>& xy) {
  return "<InputRect>" + points(xy) + "</InputRect>";
}
std::string contour(const std::vector<float>& xy) {
  return "<InputContour closed=\"1\"><points>" + points(xy) + "</points></InputContour>";
}
// Neither argument is escaped here, so a caller that wants markup characters in a value passes
// them as entities, as the name with &lt;1&gt; below does.
std::string param(const std::string& name, const std::string& value) {
  return "<Param name=\"" + name + "\" T=\"STRING\" value=\"" + value + "\"/>";
}
// The parameters end up in a Params element that is a direct child of the layer, with the body as
// its sibling. Tests rely on this to tell a layer's own parameters from those nested deeper in the
// body.
std::string layer(const std::string& kind, const std::string& params, const std::string& body) {
  return "<" + kind + "><Params name=\"Common\">" + params + "</Params>" + body + "</" + kind + ">";
}
std::string screen(const std::string& layers) {
  return "<Screen name=\"S\"><layers>" + layers + "</layers></Screen>";
}
// The head comes before the screens element. Passing an empty string for it leaves out the
// composition size, and the rest stays well formed.
std::string setup(const std::string& screens, const std::string& head =
                                                  "<CurrentCompositionTextureSize width=\"1920\" "
                                                  "height=\"1080\"/>") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"t\"><ScreenSetup "
         "name=\"ScreenSetup\">" +
         head + "<screens>" + screens + "</screens></ScreenSetup></XmlState>\n";
}

// Four corners as x, y pairs, without a closing point. The same list is both input and expected
// output, so a case that ends in kRect says that cleaning left exactly these corners.
const std::vector<float> kRect = {0, 0, 100, 0, 100, 50, 0, 50};

// An ASSERT macro needs a function returning void, so a failed parse is only recorded here and the
// caller carries on with whatever c holds. Callers therefore assert the slice count before they
// index into the slices.
ScreenSetupContent parseOk(const std::string& text) {
  ScreenSetupContent c;
  EXPECT_TRUE(parseScreenSetup(text, c));
  return c;
}

TEST(ScreenSetup, ReadsTheHostStructure) {
  const ScreenSetupContent c =
      parseOk(testing_files::readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml"));
  EXPECT_EQ(c.compWidth, 1920.0f);
  EXPECT_EQ(c.compHeight, 1080.0f);
  EXPECT_EQ(c.screenCount, 2);  // the DmxScreen is no screen
  EXPECT_EQ(c.presetFile, "");
  ASSERT_EQ(c.slices.size(), 4u);  // the Mask is dropped

  EXPECT_EQ(c.slices[0].name, "Left Wall");  // not the SliceMask's own "mask"
  EXPECT_TRUE(c.slices[0].enabled);          // not the SliceMask's own Enabled
  EXPECT_TRUE(c.slices[0].isRect);
  EXPECT_EQ(c.slices[0].points, (std::vector<float>{0, 0, 960, 0, 960, 1080, 0, 1080}));

  EXPECT_EQ(c.slices[1].name, "Roof & Gable");
  EXPECT_FALSE(c.slices[1].enabled);
  EXPECT_FALSE(c.slices[1].isRect);
  EXPECT_EQ(c.slices[1].points, (std::vector<float>{1000, 500, 1200, 100, 1400, 500}));

  // Slices of a DmxScreen after a counted Screen belong to that screen's number.
  EXPECT_EQ(c.slices[2].name, "DmxSlice 3");
  EXPECT_EQ(c.slices[2].screen, 1);

  EXPECT_EQ(c.slices[3].name, "Layer");  // a Name with only a default
  // Screen numbers start at 1 and follow the order of the counted Screen elements.
  EXPECT_EQ(c.slices[3].screen, 2);
  EXPECT_TRUE(c.slices[3].isRect);  // rotated by 90 degrees
}

TEST(ScreenSetup, ReadsCrlfExponentsAndExtraAttributes) {
  const ScreenSetupContent c =
      parseOk(testing_files::readFile(MAROVESQUE_FIXTURES "/setups/crlf_exponent.xml"));
  EXPECT_EQ(c.compWidth, 800.0f);
  EXPECT_EQ(c.compHeight, 800.0f);
  ASSERT_EQ(c.slices.size(), 1u);
  // The two tiny offsets are the powers of two 2^-14 and -2^-15, which a float holds exactly, so
  // comparing with == is sound. The comparison can't tell -0 from 0, so the sign of that zero
  // isn't checked.
  const std::vector<float> expected = {
      6.103515625e-05f, -3.0517578125e-05f, 400, 0, 400, 250, -0.0f, 250};
  EXPECT_EQ(c.slices[0].points, expected);
  EXPECT_EQ(c.slices[0].name, "Slice 1");
  EXPECT_TRUE(c.slices[0].isRect);
}

TEST(ScreenSetup, ReadsPreferenceFiles) {
  ScreenSetupContent stub =
      parseOk(testing_files::readFile(MAROVESQUE_FIXTURES "/setups/preferences_stub.xml"));
  EXPECT_EQ(stub.presetFile, "Stage Two");
  EXPECT_EQ(stub.screenCount, 0);
  EXPECT_TRUE(stub.slices.empty());

  ScreenSetupContent full =
      parseOk(testing_files::readFile(MAROVESQUE_FIXTURES "/setups/preferences_full.xml"));
  ASSERT_EQ(full.slices.size(), 1u);
  EXPECT_EQ(full.slices[0].name, "Full ");  // names are kept as written
  EXPECT_TRUE(full.slices[0].enabled);      // no Enabled parameter: enabled
  EXPECT_EQ(full.compWidth, 1280.0f);
}

// Each body is wrapped in one Slice on one Screen and parsed as a whole file, so point filtering,
// removal of the closing point, the choice between contour and rectangle and the rectangle test
// are all seen through the final slice.
TEST(ScreenSetup, ChoosesAndCleansTheOutline) {
  struct Case {
    const char* what;
    std::string body;           // inside the slice element, after its Params
    std::vector<float> points;  // empty: the slice is dropped
    bool isRect;
  };
  const std::vector<float> contour5 = {0, 0, 10, 0, 20, 10, 10, 20, 0, 10};
  // The limits are tested from both sides. A closing point 0.0009 off in x and y is removed and
  // one 0.001 off stays, and a coordinate of exactly 1e6 is already too large. In that case six
  // points go in, the second and fifth are skipped, and the four left are kRect, so filtering
  // comes before the rectangle test. A closing point is removed only if at least 3 points remain:
  // 4 become 3, but 3 stay 3.
  const std::vector<Case> cases = {
      {"a rectangle", rect(kRect), kRect, true},
      {"a contour of 5 wins over the rectangle", rect(kRect) + contour(contour5), contour5, false},
      {"a contour of 2 gives way to the rectangle", rect(kRect) + contour({0, 0, 5, 5}), kRect,
       true},
      {"last point moved by 0.6 is still a rectangle",
       rect({0, 0, 100, 0, 100, 50, 0, 50.6f}),
       {0, 0, 100, 0, 100, 50, 0, 50.6f},
       true},
      {"a parallelogram is no rectangle",
       rect({0, 0, 100, 0, 120, 50, 20, 50}),
       {0, 0, 100, 0, 120, 50, 20, 50},
       false},
      {"a closing point within 0.001 is removed",
       contour({0, 0, 100, 0, 100, 50, 0, 50, 0.0009f, -0.0009f}), kRect, true},
      {"a closing point 0.001 away stays",
       contour({0, 0, 100, 0, 100, 50, 0, 50, 0.001f, 0}),
       {0, 0, 100, 0, 100, 50, 0, 50, 0.001f, 0},
       false},
      {"a triangle with its closing point keeps 3",
       contour({0, 0, 10, 0, 0, 10, 0, 0}),
       {0, 0, 10, 0, 0, 10},
       false},
      {"3 points whose last repeats the first stay",
       contour({0, 0, 10, 0, 0, 0}),
       {0, 0, 10, 0, 0, 0},
       false},
      {"fewer than 3 points drop the slice", rect({0, 0, 10, 0}), {}, false},
      {"points of 1e6 and beyond are skipped",
       rect({0, 0, 1e6f, 0, 100, 0, 100, 50, 0, -1e7f, 0, 50}), kRect, true},
      {"points without x or y are skipped",
       "<InputRect><v x=\"1\"/><v y=\"1\"/><v x=\"0\" y=\"0\"/><v x=\"1\" y=\"0\"/><v x=\"1\" "
       "y=\"1\"/></InputRect>",
       {0, 0, 1, 0, 1, 1},
       false},
      {"a second InputRect is ignored", rect(kRect) + rect({0, 0, 5, 0, 5, 5}), kRect, true},
      {"a self-closing InputRect opens no list", "<InputRect/>" + points(kRect), {}, false},
      {"v outside a point list is ignored", points(kRect), {}, false},
      {"an InputRect below a direct child is ignored",
       "<Warper>" + rect(kRect) + "</Warper>",
       {},
       false},
      {"nan and inf are no coordinates",
       "<InputRect><v x=\"nan\" y=\"0\"/><v x=\"inf\" y=\"0\"/>" + points({0, 0, 1, 0, 1, 1}) +
           "</InputRect>",
       {0, 0, 1, 0, 1, 1},
       false},
  };
  for (const Case& c : cases) {
    const ScreenSetupContent content = parseOk(setup(screen(layer("Slice", "", c.body))));
    // A dropped slice has no outline to compare, so the isRect value of such a case is never
    // looked at.
    if (c.points.empty()) {
      EXPECT_TRUE(content.slices.empty()) << c.what;
      continue;
    }
    // Guards the indexing below. A failure here leaves the whole test, so the cases after it don't
    // run.
    ASSERT_EQ(content.slices.size(), 1u) << c.what;
    EXPECT_EQ(content.slices[0].points, c.points) << c.what;
    EXPECT_EQ(content.slices[0].isRect, c.isRect) << c.what;
  }
}

// The x of each point is its index and y alternates between 0 and 1, so the values show which
// points were kept. Point 255 is (255, 1), far from the first point (0, 0), so it can't be taken
// for a closing point and removed.
TEST(ScreenSetup, KeepsAtMost256PointsPerList) {
  std::vector<float> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back(static_cast<float>(i));
    many.push_back(static_cast<float>(i % 2));
  }
  const ScreenSetupContent c = parseOk(setup(screen(layer("Polygon", "", contour(many)))));
  ASSERT_EQ(c.slices.size(), 1u);
  EXPECT_EQ(c.slices[0].pointCount(), kMaxSlicePoints);
  EXPECT_EQ(c.slices[0].points.back(), 1.0f);  // point 255 of 0..299
  EXPECT_EQ(c.slices[0].points[2 * 255], 255.0f);
}

TEST(ScreenSetup, ReadsNamesAndEnabledStates) {
  struct Case {
    std::string params;
    std::string name;
    bool enabled;
  };
  // Only "0", "false", "False" and the empty string disable a slice; the comparison is
  // case-sensitive and not numeric, so "FALSE" and "0.0" leave it enabled. The default attribute
  // counts only when value is absent. An empty first Name blocks the second one and then falls
  // back to the numbered name. UTF-8 bytes pass through unchanged while entities are decoded.
  const std::vector<Case> cases = {
      {param("Enabled", "0"), "Slice 1", false},
      {param("Enabled", "false"), "Slice 1", false},
      {param("Enabled", "False"), "Slice 1", false},
      {param("Enabled", ""), "Slice 1", false},
      {param("Enabled", "FALSE"), "Slice 1", true},
      {param("Enabled", "no"), "Slice 1", true},
      {param("Enabled", "0.0"), "Slice 1", true},
      {"<Param name=\"Enabled\" default=\"0\"/>", "Slice 1", false},
      {"<Param name=\"Enabled\" value=\"1\" default=\"0\"/>", "Slice 1", true},
      {param("Enabled", "0") + param("Enabled", "1"), "Slice 1", false},  // first one counts
      {"<Param name=\"Enabled\"/>", "Slice 1", true},  // no value and no default: ignored
      {param("Name", "A") + param("Name", "B"), "A", true},
      {param("Name", "") + param("Name", "B"), "Slice 1", true},  // set, though empty
      {"<Param name=\"Name\" default=\"Layer\"/>", "Layer", true},
      {"<Param value=\"X\"/>", "Slice 1", true},  // no name attribute: ignored
      {param("Name", "\xC3\xA4 &lt;1&gt;"), "\xC3\xA4 <1>", true},
  };
  for (const Case& c : cases) {
    const ScreenSetupContent content =
        parseOk(setup(screen(layer("Slice", c.params, rect(kRect)))));
    ASSERT_EQ(content.slices.size(), 1u) << c.params;
    EXPECT_EQ(content.slices[0].name, c.name) << c.params;
    EXPECT_EQ(content.slices[0].enabled, c.enabled) << c.params;
  }
  // Parameters of nested elements (a slice mask's) do not belong to the slice.
  const ScreenSetupContent nested = parseOk(setup(screen(layer(
      "Slice", "",
      "<SliceMask><Params>" + param("Name", "mask") + "</Params></SliceMask>" + rect(kRect)))));
  ASSERT_EQ(nested.slices.size(), 1u);
  EXPECT_EQ(nested.slices[0].name, "Slice 1");
}

TEST(ScreenSetup, CountsScreensAndNumbersUnnamedSlices) {
  // A layer under "layers" before the first Screen is no slice.
  const std::string early =
      "<Other><layers>" + layer("Slice", "", rect(kRect)) + "</layers></Other>";
  // The first Screen yields no slice: its Mask is not a slice and its Polygon has only 2 points.
  // It still counts as a screen, so the kept slices are on screen 2. One counter serves both
  // kinds, which is why the Slice after "Polygon 1" is "Slice 2" and not "Slice 1".
  const ScreenSetupContent c = parseOk(setup(
      early + screen(layer("Mask", "", rect(kRect)) + layer("Polygon", "", rect({0, 0, 1, 1}))) +
      screen(layer("Polygon", "", rect(kRect)) + layer("Slice", "", rect(kRect)))));
  EXPECT_EQ(c.screenCount, 2);
  ASSERT_EQ(c.slices.size(), 2u);
  EXPECT_EQ(c.slices[0].name, "Polygon 1");  // numbering counts kept slices only
  EXPECT_EQ(c.slices[0].screen, 2);
  EXPECT_EQ(c.slices[1].name, "Slice 2");
}

TEST(ScreenSetup, ToleratesMissingPartsAndRejectsNonSetups) {
  // A missing size is not an error: both dimensions stay 0 and the slices are still read.
  const ScreenSetupContent noSize = parseOk(setup(screen(layer("Slice", "", rect(kRect))), ""));
  EXPECT_EQ(noSize.compWidth, 0.0f);
  EXPECT_EQ(noSize.compHeight, 0.0f);
  EXPECT_EQ(noSize.slices.size(), 1u);

  // An empty screen list parses successfully, so a caller can tell a setup without slices from a
  // text that is not a setup.
  const ScreenSetupContent noScreens = parseOk(setup(""));
  EXPECT_EQ(noScreens.screenCount, 0);
  EXPECT_TRUE(noScreens.slices.empty());

  // Cut in the middle (a file the host is still writing): not a setup. Keeping the finished
  // slice alone would make the others vanish on stage until the next read.
  const std::string full = setup(screen(layer("Slice", param("Name", "first"), rect(kRect)) +
                                        layer("Slice", param("Name", "second"), rect(kRect))));
  ScreenSetupContent cut;
  // Twenty characters from the start of "second" reach just past the closing Params tag, to the
  // "<I" of the second slice's InputRect. The first slice is complete at that point, yet the
  // result must be false.
  EXPECT_FALSE(parseScreenSetup(full.substr(0, full.find("second") + 20), cut));
  // Dropping the last three characters, "e>" and the newline, leaves "</XmlStat". The ScreenSetup
  // element is complete, so this shows that the root's end tag is required too.
  EXPECT_FALSE(parseScreenSetup(full.substr(0, full.size() - 3), cut)) << "root end tag cut";
  EXPECT_TRUE(parseScreenSetup(full, cut));

  // A later ScreenSetup's presetFile overrides an earlier one.
  const ScreenSetupContent twice =
      parseOk("<ScreenSetup presetFile=\"a\"/><ScreenSetup presetFile=\"b\" presetFile=\"c\"/>");
  // Within one tag the first of two equal attributes counts, so "c" is not taken; across elements
  // the later one wins.
  EXPECT_EQ(twice.presetFile, "b");

  // A byte-order mark before the first element is character data.
  EXPECT_EQ(parseOk("\xEF\xBB\xBF" + setup(screen(layer("Slice", "", rect(kRect))))).slices.size(),
            1u);

  ScreenSetupContent c;
  EXPECT_FALSE(parseScreenSetup("<XmlState><screens/></XmlState>", c)) << "no ScreenSetup";
  EXPECT_FALSE(parseScreenSetup("<ScreenSetup/>", c)) << "15 bytes";
  std::string utf16;
  // The text is pure ASCII, so a zero byte after each character turns it into little-endian UTF-16
  // without a byte-order mark.
  for (char ch : setup(screen(layer("Slice", "", rect(kRect))))) {
    utf16 += ch;
    utf16 += '\0';
  }
  EXPECT_FALSE(parseScreenSetup(utf16, c)) << "UTF-16";
  std::string deep = "<ScreenSetup>";
  for (int i = 0; i < 70; ++i) deep += "<a>";
  EXPECT_FALSE(parseScreenSetup(deep, c)) << "nested too deeply";
}

TEST(ScreenSetup, KeepsAtMost4096Slices) {
  std::string layers;
  // Five slices beyond the limit are dropped from the end without failing the parse. The last kept
  // name proves that the first 4096 were kept in order.
  for (int i = 0; i < kMaxSlices + 5; ++i) layers += layer("Slice", "", rect(kRect));
  const ScreenSetupContent c = parseOk(setup(screen(layers)));
  EXPECT_EQ(c.slices.size(), static_cast<size_t>(kMaxSlices));
  EXPECT_EQ(c.slices.back().name, "Slice 4096");
}

// The longest leading part that forms a number counts and the rest is ignored. An exponent without
// digits is given back, so "1e" is 1, and a text without a number is 0. Leading white space and a
// single sign are accepted, a second sign is not.
TEST(ParseNumber, ReadsAsClassicAtof) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"1362.00048828125", 1362.00048828125},
      {"-113.0001220703125", -113.0001220703125},
      {"6.103515625e-05", 6.103515625e-05},
      {" \t\n+2.5E+2", 250.0},
      {"0.4000000000000000222", 0.4000000000000000222},
      {"12px", 12.0},
      {"1,5", 1.0},  // "," is never a decimal separator
      {"1e", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"0x1A", 26.0},
      {"0x", 0.0},
      {"", 0.0},
      {"abc", 0.0},
      {"--1", 0.0},
      {"+-1", 0.0},
      {"1e-400", 0.0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseNumber(text), value) << text;
  // Infinity and NaN stay out of the table: isinf accepts either sign, and NaN equals nothing,
  // itself included, so EXPECT_EQ could never pass for it.
  EXPECT_TRUE(std::isinf(parseNumber("1e400")));
  EXPECT_TRUE(std::isinf(parseNumber("-inf")));
  EXPECT_TRUE(std::isnan(parseNumber("nan")));
}

TEST(ParseNumber, AgreesWithStrtodOnRandomNumbers) {
  // The process runs in the classic locale here, so strtod is the reference.
  std::mt19937 rng(7);
  // Holds 17 characters, matching the rng() % 17 below; change both together. The doubled point
  // and minus come up twice as often as any single digit.
  const char* kChars = "0123456789..--+eE";
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    if (i % 2) {
      // Host-like: digits, a point, up to 20 decimals, now and then an exponent.
      s = (rng() % 4 ? "" : "-") + std::to_string(rng() % 100000);
      s += "." + std::to_string(rng()) + std::to_string(rng() % 100000);
      s.resize(s.size() - rng() % 8);
      // The cast comes before the subtraction because the generator's values are unsigned and
      // would wrap below zero. The exponent runs from -30 to 29.
      if (rng() % 5 == 0) s += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    } else {
      // The length is drawn once, from 0 to 23, so empty texts occur too. Most of these strings
      // are malformed, which tests where reading stops.
      for (int k = static_cast<int>(rng() % 24); k > 0; --k) s += kChars[rng() % 17];
    }
    const double expected = std::strtod(s.c_str(), nullptr);
    const double got = parseNumber(s);
    ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << s;
#ifdef _WIN32
    // mingw's strtod answers -0 for some texts that hold no number ("--1"); 0 is right.
    if (got == 0 && expected == 0) continue;
#endif
    // The comparison above treats -0 and 0 as equal, so the sign needs a check of its own.
    ASSERT_EQ(std::signbit(got), std::signbit(expected)) << s;
  }
}

TEST(ParseNumber, IgnoresTheProcessLocale) {
  const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // Locale names differ between systems, so a second spelling is tried. A failed setlocale changes
  // nothing, so the skip below has no locale to restore.
  if (!german) german = std::setlocale(LC_ALL, "de_DE");
  if (!german) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(parseNumber("1.5"), 1.5);
  EXPECT_EQ(parseNumber("1,5"), 1.0);
  // setlocale affects the whole process, and the strtod comparison above needs the classic locale.
  // The checks before this use EXPECT, not ASSERT, so a failure still reaches this reset.
  std::setlocale(LC_ALL, "C");
}

TEST(ScreenSetup, GivesUpWhenCancelled) {
  std::string layers;
  for (int i = 0; i < 2000; ++i) layers += layer("Slice", "", rect(kRect));
  // The flag is set before the call, so the outcome doesn't depend on timing. The 2000 slices stay
  // below the limit and the text is well formed, which leaves cancellation as the reason for the
  // false result.
  std::atomic<bool> cancel{true};
  ScreenSetupContent c;
  EXPECT_FALSE(parseScreenSetup(setup(screen(layers)), c, &cancel));
}

}  // namespace

// Values as a host exchanges them with an instance of the loaded module: normalised until the
// host's first range query, real units after it; rounding, clamping, refusals, texts, display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace {

// Host indices used below.
constexpr std::uint32_t kSliceTo = 3;
constexpr std::uint32_t kNameFilter = 4;
constexpr std::uint32_t kGridColumns = 5;
constexpr std::uint32_t kGridGap = 7;
constexpr std::uint32_t kPresetFile = 8;
constexpr std::uint32_t kReloadSlices = 9;
constexpr std::uint32_t kLook = 10;
constexpr std::uint32_t kOuterThickness = 11;
constexpr std::uint32_t kDashSpeed = 20;
constexpr std::uint32_t kOuterHue = 24;
constexpr std::uint32_t kOuterAlpha = 27;
constexpr std::uint32_t kJoinBorders = 41;

const ffgl::ViewportStruct kViewport{0, 0, 640, 360};

// A private copy of the module: its process-wide value mode starts normalised. Instances
// are made with a GL context current, as hosts do.
struct Host {
  hostlib::GlContext context;
  std::unique_ptr<hostlib::Module> module;
  std::unique_ptr<hostlib::Instance> instance;

  explicit Host(bool ranged) {
    std::string error;
    if (!context.create(&error)) {
      ADD_FAILURE() << error;
      return;
    }
    module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
    if (!module) {
      ADD_FAILURE() << error;
      return;
    }
    EXPECT_EQ(module->initialise(), ffgl::kSuccess);
    if (ranged) {
      EXPECT_TRUE(module->range(0).has_value());  // the switch to real units
    }
    instance = module->instantiate(kViewport);
    EXPECT_TRUE(instance);
  }
  ~Host() {
    context.makeCurrent();
    instance.reset();
    if (module) module->deinitialise();
  }
  const hostlib::Instance& operator*() const { return *instance; }
  const hostlib::Instance* operator->() const { return instance.get(); }
};

TEST(ParamsValues, NewInstanceStartsAtTheTableDefaults) {
  Host ranged(true);
  ASSERT_TRUE(ranged.instance);
  EXPECT_FLOAT_EQ(ranged->getFloat(kOuterThickness), 6.0f);
  EXPECT_FLOAT_EQ(ranged->getFloat(kDashSpeed), 85.0f);
  EXPECT_FLOAT_EQ(ranged->getFloat(kLook), 1.0f);
  EXPECT_FLOAT_EQ(ranged->getFloat(kGridColumns), 4.0f);
  EXPECT_NEAR(ranged->getFloat(kOuterHue), 0.849673f, 5e-7);
  EXPECT_FLOAT_EQ(ranged->getFloat(kOuterAlpha), 1.0f);
  EXPECT_EQ(ranged->getText(kNameFilter), std::optional<std::string>(""));

  Host normalised(false);
  ASSERT_TRUE(normalised.instance);
  EXPECT_FLOAT_EQ(normalised->getFloat(kOuterThickness), 6.0f / 80.0f);
  EXPECT_FLOAT_EQ(normalised->getFloat(kDashSpeed), (85.0f + 400.0f) / 800.0f);
  EXPECT_FLOAT_EQ(normalised->getFloat(kLook), 1.0f);  // options are never scaled
}

TEST(ParamsValues, DefaultsTravelInTheUnitsOfTheValues) {
  // Before the first range query a host that resets a parameter sends the default back as a
  // normalised value; after it, as a real one. Either way the parameter lands on its default.
  Host normalised(false);
  ASSERT_TRUE(normalised.instance);
  const hostlib::Module& m = *normalised.module;
  EXPECT_FLOAT_EQ(m.parameterDefault(kDashSpeed), 485.0f / 800.0f);
  EXPECT_FLOAT_EQ(m.parameterDefault(kGridColumns), 3.0f / 63.0f);
  EXPECT_FLOAT_EQ(m.parameterDefault(kLook), 1.0f);
  ASSERT_EQ(normalised->setFloat(kDashSpeed, m.parameterDefault(kDashSpeed)), 0u);
  ASSERT_EQ(normalised->setFloat(kGridColumns, m.parameterDefault(kGridColumns)), 0u);
  EXPECT_EQ(normalised->display(kDashSpeed), std::optional<std::string>("85.00"));
  EXPECT_EQ(normalised->display(kGridColumns), std::optional<std::string>("4"));
  ASSERT_TRUE(m.range(0).has_value());
  EXPECT_FLOAT_EQ(m.parameterDefault(kDashSpeed), 85.0f);
  EXPECT_FLOAT_EQ(m.parameterDefault(kGridColumns), 4.0f);
}

struct ValueCase {
  const char* what;
  std::uint32_t index;
  bool ranged;
  float sent;
  float readBack;       // what the host reads back in the same mode
  const char* display;  // the real value as shown
};

TEST(ParamsValues, SetThenReadBackInBothModes) {
  const ValueCase cases[] = {
      {"normalised float maps to range", kOuterThickness, false, 0.5f, 0.5f, "40.00"},
      {"normalised float clamps", kOuterThickness, false, 1.5f, 1.0f, "80.00"},
      {"normalised int rounds", kSliceTo, false, 0.5005f, 256.0f / 512.0f, "256"},
      {"ranged float is real", kOuterThickness, true, 0.5f, 0.5f, "0.50"},
      {"ranged float clamps high", kOuterThickness, true, 100.0f, 80.0f, "80.00"},
      {"ranged float clamps low", kDashSpeed, true, -1000.0f, -400.0f, "-400.00"},
      {"ranged int rounds half up", kGridColumns, true, 7.5f, 8.0f, "8"},
      {"ranged int clamps to min", kGridColumns, true, 0.2f, 1.0f, "1"},
      {"option rounds down", kLook, true, 2.4f, 2.0f, "2"},
      {"option rounds half up", kLook, true, 2.5f, 3.0f, "3"},
      {"option negative is 0", kLook, true, -1.0f, 0.0f, "0"},
      {"option past the list is kept", kLook, true, 99.0f, 99.0f, "99"},
      {"option in normalised mode", kLook, false, 3.0f, 3.0f, "3"},
      {"toggle on", kJoinBorders, false, 0.7f, 1.0f, "1"},
      {"toggle off", kJoinBorders, true, 0.5f, 0.0f, "0"},
      {"colour clamps high", kOuterHue, false, 1.7f, 1.0f, "1.00"},
      {"colour clamps low", kOuterAlpha, true, -0.2f, 0.0f, "0.00"},
      {"colour in range", kOuterHue, true, 0.25f, 0.25f, "0.25"},
      {"grid gap", kGridGap, true, 12.5f, 12.5f, "12.50"},
  };
  Host normalised(false);
  Host ranged(true);
  ASSERT_TRUE(normalised.instance && ranged.instance);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Host& host = c.ranged ? ranged : normalised;
    EXPECT_EQ(host->setFloat(c.index, c.sent), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(host->getFloat(c.index), c.readBack);
    EXPECT_EQ(host->display(c.index), std::optional<std::string>(c.display));
  }
}

TEST(ParamsValues, NonFiniteValuesAndWrongKindsAreRefused) {
  Host host(true);
  ASSERT_TRUE(host.instance);
  const float refused[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  for (std::uint32_t index : {kOuterThickness, kLook, kReloadSlices, kOuterHue, kJoinBorders}) {
    const float before = host->getFloat(index);
    for (float v : refused) {
      EXPECT_EQ(host->setFloat(index, v), ffgl::kFail) << index;
      EXPECT_EQ(host->getFloat(index), before) << index;
    }
  }
  // Unknown host indices: setters fail, getters answer 0 or the empty text.
  EXPECT_EQ(host->setFloat(55, 0.5f), ffgl::kFail);
  EXPECT_EQ(host->setFloat(0xFFFFFFFFu, 0.5f), ffgl::kFail);
  EXPECT_EQ(host->getFloatBits(55), 0u);
  EXPECT_EQ(host->display(55), std::optional<std::string>(""));
}

TEST(ParamsValues, EventPressesCountOncePerRise) {
  // The count itself is read by the effect; the host sees the last value it sent.
  Host host(false);
  ASSERT_TRUE(host.instance);
  for (float v : {1.0f, 1.0f, 0.0f, 0.7f}) EXPECT_EQ(host->setFloat(kReloadSlices, v), 0u);
  EXPECT_FLOAT_EQ(host->getFloat(kReloadSlices), 0.7f);
  EXPECT_EQ(host->display(kReloadSlices), std::optional<std::string>("1"));
}

TEST(ParamsValues, TextsAreCopiedCutAt4096BytesAndShownAsDisplay) {
  Host host(true);
  ASSERT_TRUE(host.instance);
  const std::string path = "C:\\Users\\vj\\Documents\\Resolume Arena\\Presets\\stage.xml";
  EXPECT_EQ(host->setText(kPresetFile, path.c_str()), ffgl::kSuccess);
  EXPECT_EQ(host->getText(kPresetFile), path);
  EXPECT_EQ(host->display(kPresetFile), path);

  std::string longText(5000, 'a');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(host->setText(kNameFilter, longText.c_str()), ffgl::kSuccess);
  EXPECT_EQ(host->getText(kNameFilter), longText.substr(0, 4096));

  EXPECT_EQ(host->setText(kNameFilter, nullptr), ffgl::kSuccess);  // null is the empty text
  EXPECT_EQ(host->getText(kNameFilter), std::optional<std::string>(""));
  EXPECT_EQ(host->setText(55, "x"), ffgl::kFail);
}

TEST(ParamsValues, ValueModeIsProcessWide) {
  // One range query, from any index, switches instances that exist already.
  Host host(false);
  ASSERT_TRUE(host.instance);
  auto second = host.module->instantiate(kViewport);
  ASSERT_TRUE(second);
  ASSERT_EQ(host->setFloat(kOuterThickness, 0.25f), 0u);
  EXPECT_FLOAT_EQ(host->getFloat(kOuterThickness), 0.25f);  // 20 px, normalised
  ASSERT_TRUE(host.module->range(54).has_value());
  EXPECT_FLOAT_EQ(host->getFloat(kOuterThickness), 20.0f);
  EXPECT_EQ(second->setFloat(kOuterThickness, 0.25f), 0u);
  EXPECT_FLOAT_EQ(second->getFloat(kOuterThickness), 0.25f);  // now 0.25 px
  EXPECT_EQ(second->display(kOuterThickness), std::optional<std::string>("0.25"));
}

}  // namespace

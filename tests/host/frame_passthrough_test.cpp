// What reaches the host framebuffer: the input passed through exactly (padded texture), the
// effect's background at "Source Mix" and with "Frame Only" (with "FX Opacity" 0 the lines
// add nothing), and the pass-through whenever the test effect cannot draw, with success
// reported to the host.
#include <gtest/gtest.h>

#include <optional>

#include "frame_fixture.h"

namespace {

using frame_test::FrameHost;

TEST(FramePassThrough, EffectBackgroundCopiesThePaddedInputExactly) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_MODULE_PATH, 64, 48, &error)) << error;
  ASSERT_TRUE(host.setParam("FX Opacity", 0.0f));  // lines and fill add nothing
  ASSERT_GT(host.input.hardwareWidth, host.input.width);
  ASSERT_GT(host.input.hardwareHeight, host.input.height);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(host.frame(), ffgl::kSuccess) << "frame " << i;
    EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), host.picture), 0u) << "frame " << i;
  }
}

TEST(FramePassThrough, FrameOnlyAndSourceMixShapeTheBackground) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_MODULE_PATH, 64, 48, &error)) << error;
  ASSERT_TRUE(host.setParam("FX Opacity", 0.0f));  // lines and fill add nothing

  ASSERT_TRUE(host.setParam("Source Mix", 0.5f));
  ASSERT_EQ(host.frame(), ffgl::kSuccess);
  hostlib::Image half = host.picture;
  for (auto& c : half.rgba) c = static_cast<std::uint8_t>((c + 1) / 2);  // either rounding
  EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), half, 1), 0u);

  ASSERT_TRUE(host.setParam("Source Mix", 1.0f));
  ASSERT_TRUE(host.setParam("Frame Only", 1.0f));
  host.target.clear(1, 1, 1, 1);
  ASSERT_EQ(host.frame(), ffgl::kSuccess);
  EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), hostlib::Image(64, 48)), 0u);
}

TEST(FramePassThrough, EffectThatCannotDrawPassesTheInputThrough) {
  struct Case {
    const char* what;
    frame_test::TestMode mode;
    int expectedRenders;  // onRender calls after three frames
  } const cases[] = {
      {"onGlInit answers false", frame_test::kModeInitFails, 0},
      {"onGlInit throws", frame_test::kModeInitThrows, 0},
      {"program fails to compile", frame_test::kModeProgramFails, 0},
      {"onRender throws (called again every frame)", frame_test::kModeRenderThrows, 3},
  };
  for (const Case& c : cases) {
    FrameHost host;
    std::string error;
    ASSERT_TRUE(host.open(MAROVESQUE_TEST_EFFECT_PATH, 64, 48, &error)) << error;
    ASSERT_TRUE(host.setParam("Mode", float(c.mode))) << c.what;
    // The effect that throws leaves a mess with a GL error in it on purpose.
    std::optional<hostlib::ExpectGlErrors> deliberate;
    if (c.mode == frame_test::kModeRenderThrows) deliberate.emplace();
    for (int i = 0; i < 3; ++i) {
      host.target.clear(0, 0, 1, 1);
      EXPECT_EQ(host.frameAt(1.0 + i / 60.0), ffgl::kSuccess) << c.what;
      EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), host.picture), 0u)
          << c.what << ", frame " << i;
    }
    EXPECT_EQ(host.reportNumber("init"), 1) << c.what << ": the build is not retried";
    EXPECT_EQ(host.reportNumber("render"), c.expectedRenders) << c.what;
    // A failed build is released once, at once; a working one only at code 19.
    EXPECT_EQ(host.reportNumber("deinit"), c.expectedRenders == 0 ? 1 : 0) << c.what;
  }
}

TEST(FramePassThrough, EffectThatDrawsReplacesTheInput) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_TEST_EFFECT_PATH, 16, 8, &error)) << error;
  ASSERT_EQ(host.frameAt(1.0), ffgl::kSuccess);
  hostlib::Image green(16, 8);
  for (size_t i = 0; i < green.rgba.size(); i += 4) green.rgba[i + 1] = green.rgba[i + 3] = 255;
  EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), green), 0u);
  EXPECT_EQ(host.reportNumber("render"), 1);
}

}  // namespace

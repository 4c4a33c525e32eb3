// The render pass through the module: what lies under the lines ("Frame Only", "Source Mix"),
// the fill, "FX Opacity", and a look written in the frame that picks it up.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"

namespace render_test {
namespace {

class RenderPass : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    host.plainLines();
  }
  RenderHost host;
};

// The frame's centre lies 45 px deep, beyond every default line; (80, 2) is 2.5 px deep, in
// the outer line.
constexpr int kCentreX = 80, kCentreY = 45;
constexpr int kLineX = 80, kLineY = 2;

struct PassCase {
  const char* name;
  float frameOnly;
  float sourceMix;
  float fxOpacity;
  float fillOpacity;
  // Expected centre: the input scaled by `inputShare` (all four channels) plus `fill`
  // (premultiplied, 0..255, alpha last).
  float inputShare;
  int fill[4];
  int line[4];  // expected line pixel
};

TEST_F(RenderPass, BackgroundFillAndOpacity) {
  // Fill colour white at full alpha, so its share shows directly in every channel.
  ASSERT_TRUE(host.setColour("Fill Color", 0, 0, 1, 1));
  const PassCase cases[] = {
      {"frame only: lines over transparent black", 1, 1, 1, 0, 0, {0, 0, 0, 0}, {255, 0, 0, 255}},
      {"source mix 0: transparent black too", 0, 0, 1, 0, 0, {0, 0, 0, 0}, {255, 0, 0, 255}},
      {"source mix 1: the input", 0, 1, 1, 0, 1, {0, 0, 0, 0}, {255, 0, 0, 255}},
      {"source mix 0.5: half the input", 0, 0.5f, 1, 0, 0.5f, {0, 0, 0, 0}, {255, 0, 0, 255}},
      {"fill opacity 0.5 over black", 1, 1, 1, 0.5f, 0, {128, 128, 128, 128}, {255, 0, 0, 255}},
      {"fill opacity 1 over the input", 0, 1, 1, 1, 0, {255, 255, 255, 255}, {255, 0, 0, 255}},
      // Half-strength red over half-strength white: 128 + 128 x 0.5 in red and alpha.
      {"fx opacity 0.5 halves fill and lines",
       1,
       1,
       0.5f,
       1,
       0,
       {128, 128, 128, 128},
       {192, 64, 64, 192}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(host.set("Frame Only", c.frameOnly));
    ASSERT_TRUE(host.set("Source Mix", c.sourceMix));
    ASSERT_TRUE(host.set("FX Opacity", c.fxOpacity));
    ASSERT_TRUE(host.set("Fill Opacity", c.fillOpacity));
    const hostlib::Image image = host.frameAndRead();
    ASSERT_EQ(image.width, kWidth);
    dumpPicture(image, std::string("pass ") + c.name);
    const Pixel in = pixelAt(host.picture, kCentreX, kCentreY);
    const Pixel centre = pixelAt(image, kCentreX, kCentreY);
    const float under[4] = {in.r * c.inputShare, in.g * c.inputShare, in.b * c.inputShare,
                            in.a * c.inputShare};
    const int got[4] = {centre.r, centre.g, centre.b, centre.a};
    for (int k = 0; k < 4; ++k) {
      // The fill goes over the background: fill + background x (1 - fill alpha).
      const float want = float(c.fill[k]) + under[k] * (1.0f - float(c.fill[3]) / 255.0f);
      EXPECT_NEAR(got[k], want, 2.0) << "centre channel " << k;
    }
    const Pixel line = pixelAt(image, kLineX, kLineY);
    const int gotLine[4] = {line.r, line.g, line.b, line.a};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(gotLine[k], c.line[k], 2.0) << "line channel " << k;
  }
}

TEST_F(RenderPass, FxOpacityZeroShowsTheBackgroundOnly) {
  // Fill and lines at full strength otherwise: nothing of either may show.
  ASSERT_TRUE(host.set("Frame Only", 0));
  ASSERT_TRUE(host.set("Fill Opacity", 1));
  ASSERT_TRUE(host.set("Glow", 1.5f));
  ASSERT_TRUE(host.set("FX Opacity", 0));
  const hostlib::Image image = host.frameAndRead();
  EXPECT_EQ(hostlib::countDifferentPixels(image, host.picture, 0), 0u);
}

TEST_F(RenderPass, FrameOnlyIgnoresTheInput) {
  ASSERT_TRUE(host.set("Glow", 0.8f));  // glow reaches into the slice's middle
  const hostlib::Image overChecker = host.frameAndRead();
  hostlib::Image bars;
  ASSERT_TRUE(hostlib::makePattern("bars", kWidth, kHeight, &bars));
  host.input.release();
  ASSERT_TRUE(host.input.create(bars));
  const hostlib::Image overBars = host.frameAndRead();
  ASSERT_EQ(overBars.width, kWidth);
  EXPECT_EQ(hostlib::countDifferentPixels(overChecker, overBars, 0), 0u);
}

TEST_F(RenderPass, AChosenLookShowsInTheFrameThatWritesIt) {
  // Dashes locked to a fixed beat, so that frames differ only by what the look writes.
  ASSERT_TRUE(host.set("BPM Sync", 3));
  ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.25f), ffgl::kSuccess);
  const hostlib::Image before = host.frameAndRead();
  ASSERT_TRUE(host.set("Look", 8));  // "Laser Twin": no middle line, glowing red dashes
  const hostlib::Image withLook = host.frameAndRead();
  const hostlib::Image after = host.frameAndRead();
  ASSERT_EQ(withLook.width, kWidth);
  dumpPicture(withLook, "look laser twin");
  EXPECT_GT(hostlib::countDifferentPixels(before, withLook, 8), size_t(kWidth * kHeight / 10));
  EXPECT_EQ(hostlib::countDifferentPixels(withLook, after, 0), 0u);
  EXPECT_FLOAT_EQ(host.get("Middle Thickness"), 0.0f);
}

}  // namespace
}  // namespace render_test

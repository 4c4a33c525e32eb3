// The effect's fill pass draws real BoxInstance records (the C++ layout of the box buffer,
// uploaded by the effect's SceneGpu) and the pixels are read back: anti-aliased edges,
// rotation, overlap and opacity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hostlib/gl_test_fixture.h"
#include "render/fill_pass.h"
#include "render/scene_gpu.h"
#include "scene/primitives.h"

using fx::gl;
using gl_test::FloatTarget;

namespace {

constexpr int kSize = 64;

class FillShading : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
    ASSERT_TRUE(fill.create());
    ASSERT_TRUE(scene.create());
    frame = std::make_unique<FloatTarget>(kSize, kSize);
    ASSERT_TRUE(frame->ok());
  }
  void TearDown() override {
    scene.release();
    fill.release();
    gl_test::disableBlend();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Draws the boxes with the given straight fill colour and grow (px), blended premultiplied
  // over a background, and reads the frame back.
  std::vector<float> draw(const std::vector<BoxInstance>& list, const float fill[4], float grow,
                          const float background[4] = nullptr) {
    static const float kClear[4] = {0, 0, 0, 0};
    if (!background) background = kClear;
    std::vector<float> unitValues;
    buildUnitValues(list.size(), unitValues);
    scene.uploadGeometry(list, unitValues);
    target().bindAndClear(background[0], background[1], background[2], background[3]);
    gl_test::enablePremultipliedBlend();
    this->fill.draw(scene, Rgba{fill[0], fill[1], fill[2], fill[3]}, kSize, kSize, grow);
    gl.UseProgram(0);
    return target().read();
  }

  FillPass fill;
  SceneGpu scene;
  std::unique_ptr<FloatTarget> frame;  // made once the context exists
  FloatTarget& target() { return *frame; }
};

// Expected coverage of the pixel whose centre is (x + 0.5, y + 0.5): the signed px inside
// the nearer edge plus half a pixel, clamped.
float coverage(const BoxInstance& b, int x, int y) {
  const float px = x + 0.5f - b.centreX, py = y + 0.5f - b.centreY;
  const float qx = std::fabs(px * b.axisX + py * b.axisY);
  const float qy = std::fabs(-px * b.axisY + py * b.axisX);
  const float inside = std::fmin(b.halfWidth - qx, b.halfHeight - qy);
  return std::fmin(std::fmax(inside + 0.5f, 0.0f), 1.0f);
}

}  // namespace

TEST_F(FillShading, EdgePixelsGetHalfCoverageAndNothingOutsideIsDrawn) {
  // Edges at x = 22.5 and 42.5, y = 26.5 and 38.5: pixel centres sit exactly on them.
  const BoxInstance box{32.5f, 32.5f, 1.0f, 0.0f, 10.0f, 6.0f, 0.0f, 0.0f};
  const float fill[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  // Grown by a pixel, the quad reaches past every edge; the coverage still follows the box.
  std::vector<float> px = draw({box}, fill, 1.0f);
  struct Probe {
    int x, y;
    float cov;
  };
  const Probe probes[] = {{22, 32, 0.5f}, {42, 32, 0.5f}, {32, 26, 0.5f}, {32, 38, 0.5f},
                          {22, 26, 0.5f}, {23, 32, 1.0f}, {41, 37, 1.0f}, {21, 32, 0.0f},
                          {43, 32, 0.0f}, {32, 25, 0.0f}, {32, 39, 0.0f}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
    EXPECT_FLOAT_EQ(target().at(px, p.x, p.y, 0), 1.0f * p.cov);
    EXPECT_FLOAT_EQ(target().at(px, p.x, p.y, 1), 0.5f * p.cov);
    EXPECT_FLOAT_EQ(target().at(px, p.x, p.y, 3), p.cov);
  }

  // Without growth the quad ends at the box: no pixel outside it is touched.
  px = draw({box}, fill, 0.0f);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (coverage(box, x, y) == 0.0f) {
        ASSERT_EQ(target().at(px, x, y, 3), 0.0f) << x << "," << y;
      }
}

TEST_F(FillShading, RotatedBoxFillsTheRotatedRectangleOnly) {
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  const BoxInstance box{30.0f, 33.0f, c, s, 18.0f, 7.0f, 3.0f, 0.0f};
  const float fill[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const std::vector<float> px = draw({box}, fill, 1.0f);
  int full = 0, empty = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float expected = coverage(box, x, y);
      ASSERT_NEAR(target().at(px, x, y, 3), expected, 2e-4f) << x << "," << y;
      full += expected == 1.0f;
      empty += expected == 0.0f;
    }
  }
  // The rectangle's area (36 x 14 px) lies between the fully and the partly covered pixels,
  // far below that of its axis-aligned bounds.
  EXPECT_LT(full, 36 * 14);
  EXPECT_GT(full + (kSize * kSize - empty - full), 36 * 14);
  EXPECT_EQ(target().at(px, 13, 22, 3), 0.0f);  // corner of the bounds, outside the box
}

TEST_F(FillShading, OverlapIsPaintedOncePerBoxAndOpacityScalesTheColour) {
  const BoxInstance left{24.0f, 32.0f, 1.0f, 0.0f, 12.0f, 10.0f, 0.0f, 0.0f};
  const BoxInstance right{40.0f, 32.0f, 1.0f, 0.0f, 12.0f, 10.0f, 1.0f, 1.0f};
  const float fill[4] = {1.0f, 0.0f, 0.0f, 0.5f};  // colour alpha 1 at "Fill Opacity" 0.5
  const float background[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const std::vector<float> px = draw({left, right}, fill, 0.0f, background);
  struct Probe {
    int x;
    float r, b;  // one box: half red over blue; both boxes: red over it again
  };
  const Probe probes[] = {{16, 0.5f, 0.5f}, {32, 0.75f, 0.25f}, {48, 0.5f, 0.5f}, {60, 0.0f, 1.0f}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.x);
    EXPECT_FLOAT_EQ(target().at(px, p.x, 32, 0), p.r);
    EXPECT_FLOAT_EQ(target().at(px, p.x, 32, 2), p.b);
    EXPECT_FLOAT_EQ(target().at(px, p.x, 32, 3), 1.0f);
  }
}

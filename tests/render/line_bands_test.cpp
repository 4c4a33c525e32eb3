// The three lines through the module, read back and compared with the analytic picture: a
// pixel whose centre lies 0.5 px or more inside a line's depth band shows exactly that line's
// colour, one 0.5 px or more outside every band shows nothing; only the one-pixel ramps at the
// band edges are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render_fixture.h"

namespace render_test {
namespace {

class LineBands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
  }
  RenderHost host;
};

// Depth of (x, y) inside the whole frame, px, when its corners are rounded by radius px.
float frameDepth(float x, float y, float radius) {
  const float sides = std::min(std::min(x, float(kWidth) - x), std::min(y, float(kHeight) - y));
  if (radius <= 0.0f) return sides;
  const float cx = std::clamp(x, radius, float(kWidth) - radius);
  const float cy = std::clamp(y, radius, float(kHeight) - radius);
  if (cx == x || cy == y) return sides;  // beside a straight side
  return radius - std::hypot(x - cx, y - cy);
}

struct FrameCase {
  const char* name;
  float radius;  // "Corner Radius", px
  int join;      // "Corner Join": 0 Miter, 1 Round
  std::vector<Band> bands;
};

TEST_F(LineBands, FullFrameLinesCoverTheirDepthBandsInTheirColours) {
  const std::vector<FrameCase> cases = {
      {"defaults, miter", 0, 0, defaultBands()},
      {"defaults, round join", 0, 1, defaultBands()},
      {"rounded corners", 20, 0, defaultBands()},
      // Band edges off the pixel grid: the ramps move, the bands stay exact.
      {"fractional bands",
       0,
       0,
       {{1.5f, 4.75f, {255, 0, 0}}, {10.25f, 12.5f, {0, 255, 0}}, {20.0f, 30.5f, {0, 0, 255}}}},
  };
  host.plainLines();
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const char* thickness[3] = {"Outer Thickness", "Middle Thickness", "Inner Thickness"};
    const char* distance[3] = {"Outer Distance", "Middle Distance", "Inner Distance"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(host.set(thickness[i], c.bands[size_t(i)].to - c.bands[size_t(i)].from));
      ASSERT_TRUE(host.set(distance[i], c.bands[size_t(i)].from));
    }
    ASSERT_TRUE(host.set("Corner Radius", c.radius));
    ASSERT_TRUE(host.set("Corner Join", float(c.join)));
    const hostlib::Image image = host.frameAndRead();
    ASSERT_EQ(image.width, kWidth);
    dumpPicture(image, std::string("bands ") + c.name);
    int checked = 0;
    const auto errors = checkBands(
        image, c.bands, [&](float x, float y) { return frameDepth(x, y, c.radius); }, &checked);
    EXPECT_TRUE(errors.empty()) << errors.size() << " mismatches, first: " << errors.front();
    // Nearly every pixel is decided; the ramps are a thin minority.
    EXPECT_GT(checked, kWidth * kHeight * 8 / 10);
  }
}

}  // namespace
}  // namespace render_test

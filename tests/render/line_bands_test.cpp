// The three lines through the module, read back and compared with the analytic picture: a
// pixel whose centre lies 0.5 px or more inside a line's depth band shows exactly that line's
// colour, one 0.5 px or more outside every band shows nothing; only the one-pixel ramps at the
// band edges are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "render_fixture.h"
#include "slices/temp_tree.h"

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

// Runs of middle-line green along a row or a column of the picture.
int greenRuns(const hostlib::Image& image, int x0, int y0, int dx, int dy, int steps) {
  int runs = 0;
  bool inside = false;
  for (int i = 0; i < steps; ++i) {
    const Pixel p = pixelAt(image, x0 + i * dx, y0 + i * dy);
    const bool green = p.g > 128 && p.r < 64 && p.b < 64;
    if (green && !inside) ++runs;
    inside = green;
  }
  return runs;
}

TEST_F(LineBands, DashedMiddleLineShowsThePeriodCountOfEachSide) {
  host.plainLines();
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Fit", 0));     // "Per Side"
  ASSERT_TRUE(host.set("BPM Sync", 3));     // "1 Beat": one period per beat
  // Bar phase 1/8 is beat 0.5: the dashes sit half a period away from the corners, so every
  // dash of a side lies whole on that side's straight part.
  ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.125f), ffgl::kSuccess);
  // The middle line's centre lies 14 + 9 / 2 = 18.5 px deep: the pixel row and column whose
  // centres are that deep run along the top and left sides.
  const int row = kHeight - 19;
  const int column = 18;
  const struct { float length, gap; } cases[] = {{30, 20}, {20, 20}, {15, 15}, {40, 5}};
  for (const auto& c : cases) {
    const float period = c.length + c.gap;
    SCOPED_TRACE(testing::Message() << "period " << period);
    ASSERT_TRUE(host.set("Dash Length", c.length));
    ASSERT_TRUE(host.set("Dash Gap", c.gap));
    const hostlib::Image image = host.frameAndRead();
    ASSERT_EQ(image.width, kWidth);
    dumpPicture(image, "dashes " + std::to_string(int(period)));
    // Whole periods per side: the side's length over the period, rounded.
    const int alongTop = int(std::floor(float(kWidth) / period + 0.5f));
    const int alongLeft = int(std::floor(float(kHeight) / period + 0.5f));
    EXPECT_EQ(greenRuns(image, 0, row, 1, 0, kWidth), alongTop);
    EXPECT_EQ(greenRuns(image, column, 0, 0, 1, kHeight), alongLeft);
  }
}

// An L-shaped slice read from a setup file chosen in "Preset File"; its one concave corner
// V = (70, 50) (output px) shows the join: past both ends of the two sides that meet there,
// a round join measures the depth from V itself, a miter join from the farther side's line.
class Corners : public LineBands {
 protected:
  void SetUp() override {
    LineBands::SetUp();
    if (HasFatalFailure()) return;
    // Composition px, y down (the file's space).
    const std::vector<std::array<float, 2>> outline = {{4, 4},   {156, 4}, {156, 40},
                                                       {70, 40}, {70, 86}, {4, 86}};
    ASSERT_TRUE(replaceFile(dir / "stage.xml", setupXml({outline})));
    for (size_t i = 0; i < outline.size(); ++i)
      points.push_back({outline[i][0], float(kHeight) - outline[i][1]});
    host.plainLines();
    ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
    ASSERT_TRUE(host.setText("Preset File", dir / "stage.xml"));
    const std::vector<Band> bands = cornerBands();
    const char* thickness[3] = {"Outer Thickness", "Middle Thickness", "Inner Thickness"};
    const char* distance[3] = {"Outer Distance", "Middle Distance", "Inner Distance"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(host.set(thickness[i], bands[size_t(i)].to - bands[size_t(i)].from));
      ASSERT_TRUE(host.set(distance[i], bands[size_t(i)].from));
    }
    // The watcher reads the file on its own thread: wait until the L's outer line shows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const hostlib::Image image = host.frameAndRead();
      if (image.width == kWidth && pixelAt(image, 5, 45).r > 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the setup file never reached the picture";
  }

  // All three fit the L's 36 px arm (half width 18 px); a band reaching past the middle of a
  // slice fades out.
  static std::vector<Band> cornerBands() {
    return {{0, 4, {255, 0, 0}}, {8, 12, {0, 255, 0}}, {14, 17, {0, 0, 255}}};
  }

  // Depth of (x, y) (output px) inside the L. A pixel belongs to the nearest side; its depth
  // is the distance to that side, except past the concave corner, where the sides meeting at
  // V are nearest through V itself and the join decides.
  float depth(float x, float y, bool round) const {
    float best = 1e9f;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % n];
      const float ex = b[0] - a[0], ey = b[1] - a[1];
      const float t =
          std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      best = std::min(best, std::hypot(x - a[0] - t * ex, y - a[1] - t * ey));
    }
    const bool inside = !(x > 70 && y < 50) && x > 4 && x < 156 && y > 4 && y < 86;
    if (!inside) return -best;
    const bool pastV = x < 70 && y > 50 && std::hypot(x - 70, y - 50) <= best;
    if (pastV && !round) return std::max(70 - x, y - 50);
    return best;
  }

  testing_files::TempDir dir;
  std::vector<std::array<float, 2>> points;  // output px, y up
};

TEST_F(Corners, ConcaveCornerFollowsTheJoin) {
  hostlib::Image pictures[2];
  for (int join = 0; join < 2; ++join) {
    SCOPED_TRACE(join == 0 ? "miter" : "round");
    ASSERT_TRUE(host.set("Corner Join", float(join)));
    pictures[join] = host.frameAndRead();
    ASSERT_EQ(pictures[join].width, kWidth);
    dumpPicture(pictures[join], join == 0 ? "corner miter" : "corner round");
    int checked = 0;
    const auto errors = checkBands(
        pictures[join], cornerBands(), [&](float x, float y) { return depth(x, y, join == 1); },
        &checked);
    EXPECT_TRUE(errors.empty()) << errors.size() << " mismatches, first: " << errors.front();
    EXPECT_GT(checked, kWidth * kHeight * 8 / 10);
  }
  // On the diagonal from V into the slice, 6.5 px on each axis: 9.2 px from V, in the middle
  // line when round; 6.5 px from the sides' lines, between outer and middle when mitred.
  EXPECT_EQ(pixelAt(pictures[1], 63, 56).g, 255);
  EXPECT_EQ(pixelAt(pictures[0], 63, 56).a, 0);
}
}  // namespace
}  // namespace render_test

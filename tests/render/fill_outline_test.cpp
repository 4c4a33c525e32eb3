// The fill through the module: slices from a setup file, lines made invisible, and every
// pixel's alpha against the exact share of the pixel inside the outline (a polygon, a merged
// outline with its hole, a rounded outline).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "render_fixture.h"
#include "slices/temp_tree.h"

namespace render_test {
namespace {

constexpr double kPi = 3.14159265358979323846;  // M_PI is not standard C++

using Ring = std::vector<std::array<double, 2>>;  // output px, y up

// Area of the ring inside the pixel [x, x + 1] x [y, y + 1], signed by the ring's turn:
// the ring clipped to the square side by side (exact for any simple ring against a convex
// clip region, up to zero-width slivers along its sides that add no area).
double clippedArea(const Ring& ring, double x, double y) {
  Ring poly = ring;
  const double bounds[4] = {x, x + 1, y, y + 1};
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    const int axis = side / 2;
    const bool keepAbove = side % 2 == 0;
    const double limit = bounds[side];
    auto inside = [&](const std::array<double, 2>& p) {
      return keepAbove ? p[size_t(axis)] >= limit : p[size_t(axis)] <= limit;
    };
    Ring out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (limit - a[size_t(axis)]) / (b[size_t(axis)] - a[size_t(axis)]);
        out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
      }
    }
    poly.swap(out);
  }
  double area = 0.0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return area / 2.0;
}

// A rectangle with its corners rounded by radius px, counter-clockwise, each quarter circle
// in 256 chords (0.0004 px from the arc at 20 px).
Ring roundedRect(double x0, double y0, double x1, double y1, double radius) {
  // Corner centres counter-clockwise from the lower right; each quarter starts where the
  // previous one ended.
  const double cx[4] = {x1 - radius, x1 - radius, x0 + radius, x0 + radius};
  const double cy[4] = {y0 + radius, y1 - radius, y1 - radius, y0 + radius};
  Ring ring;
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= 256; ++i) {
      const double a = 0.5 * kPi * (double(corner) - 1.0 + double(i) / 256.0);
      ring.push_back({cx[corner] + radius * std::cos(a), cy[corner] + radius * std::sin(a)});
    }
  return ring;
}

Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Composition px (y down) of the setup file to output px (y up).
Ring toOutput(const std::vector<std::array<float, 2>>& outline) {
  Ring ring;
  for (const auto& p : outline) ring.push_back({double(p[0]), double(kHeight) - double(p[1])});
  return ring;
}

struct FillCase {
  const char* name;
  std::vector<std::vector<std::array<float, 2>>> slices;  // composition px, y down
  bool join;                                              // "Join Borders"
  float radius;                                           // "Corner Radius", px
  std::vector<Ring> outers, holes;                        // the expected outline, output px
};

constexpr float kOpacity = 0.5f;  // "Fill Opacity": two fills over one pixel would show
// Alpha units (of 255): the mask's and the framebuffer's rounding (half a unit each at most)
// and the arcs' chords (0.02 px at most across a pixel, 2.6 units at this opacity).
constexpr double kTolerance = 3.0;

class FillOutline : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    ASSERT_TRUE(host.set("Glow", 0));
    ASSERT_TRUE(host.set("Frame Only", 1));
    for (const char* line : {"Outer Color", "Middle Color", "Inner Color"})
      ASSERT_TRUE(host.setColour(line, 0, 0, 1, 0));  // transparent: only the fill shows
    ASSERT_TRUE(host.setColour("Fill Color", 0, 0, 1, 1));
    ASSERT_TRUE(host.set("Fill Opacity", kOpacity));
    ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
  }

  // Expected alpha of every pixel, rows from the bottom.
  static std::vector<double> expected(const FillCase& c) {
    std::vector<double> alpha(size_t(kWidth * kHeight), 0.0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double cover = 0.0;
        for (const Ring& r : c.outers) cover += std::fabs(clippedArea(r, x, y));
        for (const Ring& r : c.holes) cover -= std::fabs(clippedArea(r, x, y));
        alpha[size_t(y * kWidth + x)] = 255.0 * double(kOpacity) * std::clamp(cover, 0.0, 1.0);
      }
    return alpha;
  }

  RenderHost host;
  testing_files::TempDir dir;
};

TEST_F(FillOutline, FillCoversExactlyTheOutlineTheLinesFollow) {
  const std::vector<std::array<float, 2>> triangle = {{20, 10}, {140, 30}, {50, 85}};
  const std::vector<std::array<float, 2>> ell = {{4, 4},   {156, 4}, {156, 40},
                                                 {70, 40}, {70, 86}, {4, 86}};
  // Four slices that overlap at the corners of a frame: joined, one outline with a hole.
  const std::vector<std::vector<std::array<float, 2>>> frame = {
      {{10, 5}, {150, 5}, {150, 25}, {10, 25}},
      {{10, 65}, {150, 65}, {150, 85}, {10, 85}},
      {{10, 5}, {30, 5}, {30, 85}, {10, 85}},
      {{130, 5}, {150, 5}, {150, 85}, {130, 85}}};
  const std::vector<FillCase> cases = {
      {"triangle", {triangle}, false, 0.0f, {toOutput(triangle)}, {}},
      {"concave L", {ell}, false, 0.0f, {toOutput(ell)}, {}},
      {"joined frame with a hole",
       frame,
       true,
       0.0f,
       {rect(10, 90 - 85, 150, 90 - 5)},
       {rect(30, 90 - 65, 130, 90 - 25)}},
      {"rounded rectangle",
       {{{20, 10}, {140, 10}, {140, 80}, {20, 80}}},
       false,
       20.0f,
       {roundedRect(20, 10, 140, 80, 20)},
       {}},
  };
  int serial = 0;
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(host.set("Join Borders", c.join ? 1.0f : 0.0f));
    ASSERT_TRUE(host.set("Corner Radius", c.radius));
    const std::string path = dir / ("stage" + std::to_string(serial++) + ".xml");
    ASSERT_TRUE(replaceFile(path, setupXml(c.slices)));
    ASSERT_TRUE(host.setText("Preset File", path));
    const std::vector<double> want = expected(c);
    double wantSum = 0.0;
    for (double a : want) wantSum += a;
    // The watcher reads the file on its own thread: wait until the fill's total is close.
    hostlib::Image image;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      image = host.frameAndRead();
      double sum = 0.0;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) sum += pixelAt(image, x, y).a;
      if (image.width == kWidth && std::fabs(sum - wantSum) < 0.02 * wantSum) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(image.width, kWidth);
    dumpPicture(image, std::string("fill ") + c.name);
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double w = want[size_t(y * kWidth + x)];
        const Pixel p = pixelAt(image, x, y);
        // White fill, premultiplied: every channel carries the alpha.
        if (std::fabs(p.a - w) > kTolerance || p.r != p.a || p.g != p.a || p.b != p.a) {
          if (mismatches++ == 0)
            first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") want alpha " +
                    std::to_string(w) + ", got " + std::to_string(p.r) + " " + std::to_string(p.g) +
                    " " + std::to_string(p.b) + " " + std::to_string(p.a);
        }
      }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
  }
}

}  // namespace
}  // namespace render_test

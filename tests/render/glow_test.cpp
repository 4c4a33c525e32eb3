// The glow through the module, on slices read from a setup file: light that only adds and
// does not depend on the order the units are drawn in, that fades to 0 within the reach of
// the outline, that follows each dash in its own colour; and dashes that stay in their band.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "render_fixture.h"
#include "slices/temp_tree.h"

namespace render_test {
namespace {

using Outline = std::vector<std::array<float, 2>>;  // composition px, y down

// Euclidean distance from the pixel centre (x, y) (output px, y up) to an outline's edges.
float outlineDistance(const Outline& outline, float x, float y) {
  float best = 1e9f;
  const size_t n = outline.size();
  for (size_t i = 0; i < n; ++i) {
    const float ax = outline[i][0], ay = float(kHeight) - outline[i][1];
    const float bx = outline[(i + 1) % n][0], by = float(kHeight) - outline[(i + 1) % n][1];
    const float ex = bx - ax, ey = by - ay;
    const float t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    best = std::min(best, std::hypot(x - ax - t * ex, y - ay - t * ey));
  }
  return best;
}

int brightest(const Pixel& p) { return std::max({p.r, p.g, p.b, p.a}); }

// Whether the point (composition px, y down) lies inside the outline, even-odd.
bool insideOutline(const Outline& outline, float px, float ya) {
  bool in = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const auto& a = outline[i];
    const auto& b = outline[j];
    if ((a[1] > ya) != (b[1] > ya) && px < (b[0] - a[0]) * (ya - a[1]) / (b[1] - a[1]) + a[0])
      in = !in;
  }
  return in;
}

// The most light a line's glow can give a pixel e px beyond the line's band: 255 x 0.55 x
// "Glow" x G(e), a Gaussian of sigma px, and 3 levels of rounding.
float glowBound(float glow, float sigma, float e) {
  return 255.0f * 0.55f * glow * std::exp(-e * e / (2 * sigma * sigma)) + 3;
}

// Values held to their limits: how many were held and how many broke them, the largest, and
// where the first few breaches lie (output px, y up).
struct Breaches {
  int checked = 0, count = 0, most = 0;
  std::string where;
  void hold(int value, float limit, int x, int y, const std::string& note = std::string()) {
    ++checked;
    most = std::max(most, value);
    if (float(value) > limit && ++count <= 4)
      where += " (" + std::to_string(x) + "," + std::to_string(y) + ")" + note;
  }
};

// The steps in brightness between 4-neighbours that both lie in the region, each held to
// `limit` levels.
void holdSteps(const hostlib::Image& image, const std::function<bool(int, int)>& in, float limit,
               Breaches* steps) {
  for (int y = 0; y + 1 < kHeight; ++y)
    for (int x = 0; x + 1 < kWidth; ++x) {
      if (!in(x, y)) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (!in(x + dx, y + dy)) continue;
        steps->hold(
            std::abs(brightest(pixelAt(image, x + dx, y + dy)) - brightest(pixelAt(image, x, y))),
            limit, x, y);
      }
    }
}

// Every pixel's brightness held to what the glow can give it: beyond(x, y) is the least
// distance (px) from the pixel to the lines' bands, negative where the pixel is not held.
void holdGlow(const hostlib::Image& image, const std::function<float(int, int)>& beyond, float glow,
              float sigma, Breaches* over, const std::string& note = std::string()) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float e = beyond(x, y);
      if (e >= 0.0f)
        over->hold(brightest(pixelAt(image, x, y)), glowBound(glow, sigma, e), x, y, note);
    }
}

class Glow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    host.plainLines();
    ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
  }

  // Shows these outlines (read from a setup file through "Preset File") and waits until the
  // picture differs from an empty one, or from `before` when given.
  void showOutlines(const std::vector<Outline>& outlines, const std::string& name) {
    ASSERT_TRUE(replaceFile(dir / name, setupXml(outlines)));
    ASSERT_TRUE(host.setText("Preset File", dir / name));
    const hostlib::Image first = host.frameAndRead();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const hostlib::Image image = host.frameAndRead();
      if (!(image == first)) return;
    }
  }

  // Sets the dash length and gap (px), shows the outlines and returns the frame, also dumped
  // as `name`.
  hostlib::Image drawDashes(const std::vector<Outline>& outlines, float length, float gap,
                            const std::string& name) {
    EXPECT_TRUE(host.set("Dash Length", length));
    EXPECT_TRUE(host.set("Dash Gap", gap));
    showOutlines(outlines, name + ".xml");
    hostlib::Image image = host.frameAndRead();
    EXPECT_EQ(image.width, kWidth);
    dumpPicture(image, name);
    return image;
  }

  // The input becomes a flat grey of this level, opaque.
  void useGreyInput(uint8_t level) {
    hostlib::Image grey(kWidth, kHeight);
    for (size_t i = 0; i < grey.rgba.size(); i += 4) {
      grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = level;
      grey.rgba[i + 3] = 255;
    }
    host.input.release();
    ASSERT_TRUE(host.input.create(grey));
  }

  void setLines(float outer, float middle, float inner) {
    ASSERT_TRUE(host.set("Outer Thickness", outer));
    ASSERT_TRUE(host.set("Middle Thickness", middle));
    ASSERT_TRUE(host.set("Inner Thickness", inner));
  }

  // Only a dashed middle line 6 px thick at the outline, standing still, corners of radius
  // 12, and glow far from full (no step hides in white).
  void setRoundedDashGlow(float glow, float size) {
    setLines(0, 6, 0);
    ASSERT_TRUE(host.set("Middle Distance", 0));
    ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
    ASSERT_TRUE(host.set("Dash Speed", 0));
    ASSERT_TRUE(host.set("Corner Radius", 12));
    ASSERT_TRUE(host.set("Glow", glow));
    ASSERT_TRUE(host.set("Glow Size", size));
  }

  RenderHost host;
  testing_files::TempDir dir;
};

// A square with rounded corners (radius 6) and only a dashed middle line 10 to 14 px deep:
// deeper than the radius, where the corners of that line are sharp and its arcs have no
// length. Outside, the light can only be that line's glow from at least 10 px away (a corner
// arc used to place its dashes on a circle of negative radius, mirrored through its centre
// onto the outline: a bright blob beyond every corner, cut straight where the arc's part
// ends). Inside, each corner's arc part takes the glow of its side's dashes as the side's own
// pixels do, with no step where the arc's part begins.
TEST_F(Glow, DashGlowOfALineDeeperThanTheCornerRadiusFollowsTheSharpCorner) {
  const Outline square = {{30, 15}, {130, 15}, {130, 75}, {30, 75}};
  setLines(0, 4, 0);
  ASSERT_TRUE(host.set("Middle Distance", 10));
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Length", 8));
  ASSERT_TRUE(host.set("Dash Gap", 8));
  ASSERT_TRUE(host.set("Corner Radius", 6));
  const float glow = 0.5f, size = 8.0f;  // light far from full: no step hides in white
  ASSERT_TRUE(host.set("Glow", glow));
  ASSERT_TRUE(host.set("Glow Size", size));
  showOutlines({square}, "rounded.xml");
  const hostlib::Image image = host.frameAndRead();
  ASSERT_EQ(image.width, kWidth);
  dumpPicture(image, "deep dash glow at round corners");
  const float sigma = 0.7f * size;
  const auto light = [&](int x, int y) { return brightest(pixelAt(image, x, y)); };
  // The glow is drawn at half resolution: its light may come a pixel nearer.
  int outside = 0, over = 0, checked = 0, steps = 0;
  std::string where;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float ya = float(kHeight) - py;  // composition y
      const bool in = px > 30 && px < 130 && ya > 15 && ya < 75;
      const float d = outlineDistance(square, px, py);
      if (!in) {
        ++outside;
        const float e = 10.0f + std::max(d - 1.5f, 0.0f);
        const float bound = 255.0f * 0.55f * glow * std::exp(-e * e / (2 * sigma * sigma)) + 3;
        if (float(light(x, y)) > bound && ++over <= 4)
          where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        continue;
      }
      // Inside, near a corner and shallower than the radius: the arcs' parts and the sides'
      // parts next to them. The light there changes by at most its steepest slope,
      // 255 x 0.55 x "Glow" x G'(sigma) = 7.6 levels a px at this size, and a few for rounding.
      const float cx = std::min(px - 30, 130 - px), cy = std::min(ya - 15, 75 - ya);
      if (d < 1.5f || d > 5.0f || cx > 9 || cy > 9) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const float qd = outlineDistance(square, px + float(dx), py + float(dy));
        if (qd < 1.5f || qd > 5.0f) continue;
        ++checked;
        if (std::abs(light(x + dx, y + dy) - light(x, y)) > 12) ++steps;
      }
    }
  }
  EXPECT_GT(outside, 8000);
  EXPECT_EQ(over, 0) << "pixels outside brighter than a line 10 px deep can make them:" << where;
  EXPECT_GT(checked, 150);
  EXPECT_EQ(steps, 0) << "steps in the light of the corners' arc parts";
}

// A square with rounded corners (radius 12) and only a dashed middle line 0 to 6 px deep, which
// the corners' arcs carry. Outside each corner the glow is that of the dashes going round it,
// whichever primitive owns the pixel: it changes by no more than its steepest slope between
// neighbouring pixels. Each primitive's pixels used to see only their own dashes, running on
// straight past a side's end and round the circle past an arc's: the light stepped along the
// normals at the tangent points and along the corner's bisector (the stock look "Twin Dash"
// with a "Corner Radius" showed hard-edged dark wedges in the glow round every corner).
TEST_F(Glow, DashGlowGoesRoundARoundedCornerWithTheDashes) {
  const Outline square = {{30, 15}, {130, 15}, {130, 75}, {30, 75}};
  const float glow = 0.5f, size = 8.0f;
  setRoundedDashGlow(glow, size);
  // Dashes of a few lengths and gaps: each puts its dashes elsewhere round the corners.
  Breaches steps, over;
  for (const auto& [length, gap] : {std::pair{36.0f, 24.0f}, {6.0f, 10.0f}}) {
    const hostlib::Image image =
        drawDashes({square}, length, gap, "rounded corners " + std::to_string(int(length)));
    // Outside the square (and so outside its rounded outline), within 24 px of a corner on
    // both axes: the glow alone. 255 x 0.55 x "Glow" x G'(sigma) = 7.6 levels a px at this
    // size, and a few for rounding and the half-resolution read-back.
    const auto nearCorner = [&](int x, int y) {
      const float px = float(x) + 0.5f, ya = float(kHeight) - (float(y) + 0.5f);
      const bool in = px > 30 && px < 130 && ya > 15 && ya < 75;
      const float cx = std::min(std::abs(px - 30), std::abs(px - 130));
      const float cy = std::min(std::abs(ya - 15), std::abs(ya - 75));
      return !in && cx < 24 && cy < 24 && outlineDistance(square, px, float(y) + 0.5f) > 1.5f;
    };
    // Outside the rounded outline the light is at most the line's glow: 255 x 0.55 x "Glow"
    // x G(d - 3) at d px from the outline (3 px for the read-back of the half-resolution glow)
    // and 3 levels of rounding. A dash on an arc was measured in the tangent frame at its
    // centre, straight, so a dash longer than the radius stood out past the arc's ends and
    // lit the pixels beside the sides as a line a few px outside the outline.
    const float sigma = 0.7f * size;
    const auto roundedDistance = [&](float px, float ya) {  // composition px, y down
      const float qx = std::max(std::abs(px - 80.0f) - (50.0f - 12.0f), 0.0f);
      const float qy = std::max(std::abs(ya - 45.0f) - (30.0f - 12.0f), 0.0f);
      return std::hypot(qx, qy) - 12.0f;
    };
    holdGlow(
        image,
        [&](int x, int y) {
          const float d = roundedDistance(float(x) + 0.5f, float(kHeight) - (float(y) + 0.5f));
          return d > 1.5f ? std::max(d - 3.0f, 0.0f) : -1.0f;
        },
        glow, sigma, &over);
    holdSteps(image, nearCorner, 12, &steps);
  }
  EXPECT_GT(steps.checked, 3000);
  EXPECT_EQ(steps.count, 0) << "steps in the glow outside the rounded corners:" << steps.where
                            << "; the largest " << steps.most;
  EXPECT_EQ(over.count, 0) << "pixels outside brighter than the line can make them:" << over.where;
}

// A slice with two concave rounded corners (radius 12) and only a dashed middle line 0 to 6
// px deep, which the arcs of concave corners carry at every depth: a right-angled one, and a
// shallow one after a side too short for a period ("Per Side"). Each pixel used to see only
// its owner's dashes: the pixels a concave arc owns (a fan from its centre outside the slice,
// widening inwards) showed the arc's dashes alone, and the light stepped along the normals at
// its ends, a dark or bright wedge with straight edges deep in the slice. Now every pixel of
// such a corner sees the dashes of its four primitives. And a piece with no period on it saw
// its dash all round its line's circle: a ring of light beyond the outline at the shallow
// corner.
TEST_F(Glow, DashGlowGoesRoundAConcaveRoundedCornerAndStaysWithinItsLine) {
  // Composition px, y down: an L whose right-hand leg has a short jog (140,36) - (134,42);
  // every other side is long enough for a few px of straight line between its arcs, and the
  // top bar is wide enough that the light of the dashes across it is dim at its middle.
  const Outline ell = {{20, 6},   {140, 6}, {140, 36}, {134, 42},
                       {134, 86}, {80, 86}, {80, 46},  {20, 46}};
  const float glow = 0.5f, size = 8.0f;
  const float sigma = 0.7f * size;
  setRoundedDashGlow(glow, size);
  const auto inside = [&](float px, float ya) { return insideOutline(ell, px, ya); };
  Breaches steps, over;
  int n = 0;
  for (const auto& [length, gap] : {std::pair{30.0f, 20.0f}, {12.0f, 14.0f}, {40.0f, 12.0f}}) {
    SCOPED_TRACE(testing::Message() << "dashes " << length << "/" << gap);
    const hostlib::Image image =
        drawDashes({ell}, length, gap, "concave corners " + std::to_string(n++));
    // Inside the sharp outline (a concave corner's arc lies outside it, so a pixel is at
    // least as deep from the rounded one), within 16 px of the right-angled corner (80, 46)
    // and deeper than the line's far edge and its ramp: the glow alone, whichever primitive
    // owns the pixel. (Short of the sides' middles, where a side's pixels go over from one
    // corner's dashes to the other's: docs/shading.md.) 255 x 0.55 x "Glow" x G'(sigma) = 7.6
    // levels a px at this size, and a few for rounding and the half-resolution read-back.
    const auto deep = [&](int x, int y) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f, ya = float(kHeight) - py;
      return std::abs(px - 80) < 16 && std::abs(ya - 46) < 16 && inside(px, ya) &&
             outlineDistance(ell, px, py) > 7.5f;
    };
    // Outside, the light can only be the line's glow: the line starts at the outline, which
    // a concave corner's arc moves out by up to 5 px here (12 (sqrt 2 - 1)).
    holdGlow(
        image,
        [&](int x, int y) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          const float out = outlineDistance(ell, px, py) - 6.5f;
          return !inside(px, float(kHeight) - py) && out > 0.0f ? out : -1.0f;
        },
        glow, sigma, &over);
    holdSteps(image, deep, 12, &steps);
  }
  // The jog of a real setup's face (2_Faces, at 1280x720): a convex corner of 34 degrees,
  // a side of 4.8 px, a concave corner of 15 degrees, radius 8, and a line 8 to 17 px deep.
  // Outside, the light can only be that line's glow from at least 8 px away.
  const Outline jog = {{20, 6}, {140, 6}, {140, 40}, {137.3f, 44}, {122.8f, 86}, {20, 86}};
  ASSERT_TRUE(host.set("Corner Radius", 8));
  ASSERT_TRUE(host.set("Middle Thickness", 9));
  ASSERT_TRUE(host.set("Middle Distance", 8));
  for (const auto& [length, gap] : {std::pair{30.0f, 20.0f}, {12.0f, 14.0f}}) {
    SCOPED_TRACE(testing::Message() << "jog, dashes " << length << "/" << gap);
    const hostlib::Image image =
        drawDashes({jog}, length, gap, "concave corners " + std::to_string(n++));
    holdGlow(
        image,
        [&](int x, int y) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f, ya = float(kHeight) - py;
          const float out = outlineDistance(jog, px, py) - 1.5f;
          const bool right = px > 140 || (ya > 40 && px > 137.3f - (ya - 44) * 0.345f);
          return right && out > 0.0f ? out + 8.0f : -1.0f;
        },
        glow, sigma, &over);
  }
  EXPECT_GT(steps.checked, 800);
  EXPECT_EQ(steps.count, 0) << "steps in the glow inside the concave corner:" << steps.where
                            << "; the largest " << steps.most;
  EXPECT_GT(over.checked, 10000);
  EXPECT_EQ(over.count, 0) << "pixels outside brighter than the line can make them:" << over.where;
}

// One piece of the demo's ring (a trapezoid with corners of 60 and 120 degrees, radius 12)
// with only a dashed line 16 to 21 px deep, deeper than the radius, with dashes of a 180 px
// period: its 75 px slanted sides hold no period ("Per Side"). A line that deep sees each
// corner sharp, and a side's pixels near it take the side across as a second side, whose
// periods are then the difference of two corner numbers: a rounding error above 0 for a side
// with none, which measured its one dash as reaching everywhere beside its line. Outside the
// piece the light can only be the line's glow from at least 16 px away; the pixels of the short
// side lit a bright patch beyond it, cut straight where that side's nearer corner changes.
TEST_F(Glow, ASideWithNoPeriodSeenAcrossADeepRoundedCornerLightsNothingBeyondIt) {
  setLines(0, 0, 5);
  ASSERT_TRUE(host.set("Inner Distance", 16));
  ASSERT_TRUE(host.set("Dashed Line", 2));  // "Inner"
  ASSERT_TRUE(host.set("Dash Speed", 0));
  ASSERT_TRUE(host.set("Corner Radius", 12));
  const float glow = 0.5f, size = 10.0f;
  const float sigma = 0.7f * size;
  ASSERT_TRUE(host.set("Glow", glow));
  ASSERT_TRUE(host.set("Glow Size", size));
  Breaches over;
  // Whether the rounding leaves a period above 0 depends on the exact lengths: the piece at a
  // few sizes and places (the demo's, 1:1, is the first).
  int n = 0;
  for (const float scale : {1.0f, 0.97f, 1.03f, 0.99f})
    for (const float shift : {0.0f, 0.37f, 0.71f}) {
      Outline piece = {{152.5f, 75.6f}, {7.5f, 75.6f}, {45, 10.6f}, {115, 10.6f}};
      for (auto& p : piece) {
        p[0] = 80.0f + (p[0] - 80.0f) * scale + shift;
        p[1] = 45.0f + (p[1] - 45.0f) * scale + shift;
      }
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", shift " << shift);
      const hostlib::Image image =
          drawDashes({piece}, 120, 60, "ring piece, deep line " + std::to_string(n++));
      const auto inside = [&](float px, float ya) { return insideOutline(piece, px, ya); };
      // 4 px for the read-back of the half-resolution glow.
      holdGlow(
          image,
          [&](int x, int y) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = outlineDistance(piece, px, py);
            return !inside(px, float(kHeight) - py) && d > 1.5f ? std::max(d + 16.0f - 4.0f, 0.0f)
                                                                : -1.0f;
          },
          glow, sigma, &over, " in piece " + std::to_string(n));
    }
  EXPECT_GT(over.checked, 50000);
  EXPECT_EQ(over.count, 0) << "pixels outside brighter than a line 16 px deep can make them:"
                           << over.where;
}

// A narrow slice, 58 px wide, with only a dashed middle line 16 to 21 px deep on every side:
// the glow of each long side's dashes reaches past the middle of the slice, and of the short
// sides' past the ends of the long ones. Inside, deeper than the line, the light is that of
// the dashes around, whichever side owns the pixel: it changes by no more than its steepest
// slope between neighbouring pixels. Each pixel used to see only its owner's dashes and those
// at its nearer corner: the light stepped along the middle of the slice where a dash faced a
// gap across it (a dark notch with a straight edge; the stock look "Laser Twin" on the
// narrow units of a real setup), and along a corner's bisector where the ring starts when
// the ring holds no whole number of periods ("Dash Fit" "Off"). Outside, the light can only
// be the line's glow from at least 16 px away: a short side with no whole period on it
// ("Per Side") lit a band of full light along its line's extension past both corners.
TEST_F(Glow, DashGlowCrossesANarrowSliceAndEndsAtItsShortSides) {
  const Outline strip = {{51, 2}, {109, 2}, {109, 88}, {51, 88}};
  setLines(0, 5, 0);
  ASSERT_TRUE(host.set("Middle Distance", 16));
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Speed", 0));
  const float glow = 1.0f, size = 10.0f;  // 140 levels at most: no step hides in white
  const float sigma = 0.7f * size;
  ASSERT_TRUE(host.set("Glow", glow));
  ASSERT_TRUE(host.set("Glow Size", size));
  Breaches steps, over;
  // Dashes of a few lengths and gaps, each with every side's own whole periods ("Per Side")
  // and with the pattern running on round the ring ("Off"): dashes against gaps elsewhere.
  int n = 0;
  for (const int fit : {0, 2})
    for (const auto& [length, gap] : {std::pair{60.0f, 60.0f}, {40.0f, 50.0f}, {16.0f, 20.0f}}) {
      SCOPED_TRACE(testing::Message() << "fit " << fit << ", dashes " << length << "/" << gap);
      ASSERT_TRUE(host.set("Dash Fit", float(fit)));
      const hostlib::Image image =
          drawDashes({strip}, length, gap, "narrow slice " + std::to_string(n++));
      const auto inside = [](float px, float ya) {
        return px > 51 && px < 109 && ya > 2 && ya < 88;
      };
      // 255 x 0.55 x "Glow" x G'(sigma) = 12.1 levels a px at this size, and a few for
      // rounding and the half-resolution read-back.
      const auto deep = [&](int x, int y) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        return outlineDistance(strip, px, py) > 21.5f && inside(px, float(kHeight) - py);
      };
      holdGlow(
          image,
          [&](int x, int y) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            return inside(px, float(kHeight) - py)
                       ? -1.0f
                       : 16.0f + std::max(outlineDistance(strip, px, py) - 1.5f, 0.0f);
          },
          glow, sigma, &over);
      holdSteps(image, deep, 18, &steps);
    }
  EXPECT_GT(steps.checked, 6000);
  EXPECT_EQ(steps.count, 0) << "steps in the glow inside the narrow slice:" << steps.where
                            << "; the largest " << steps.most;
  EXPECT_GT(over.checked, 50000);
  EXPECT_EQ(over.count, 0) << "pixels outside brighter than a line 16 px deep can make them:"
                           << over.where;
}

// The same corners with a dash centred on each of them: a 60 px square, each side (with its
// arc pieces) holding whole periods, so that every corner's middle is a whole pattern number,
// where a dash is centred while the dashes stand still. Deeper than the radius the corner is
// sharp, and that dash must go round it there as round a sharp corner: lit at the point where
// the line's two sides meet. The sides' patterns used to run straight on past the arcs and
// meet there short of the arcs' share, so that a dash was cut into a triangle or missing.
TEST_F(Glow, ADashedLineDeeperThanTheCornerRadiusGoesRoundItsSharpCorner) {
  const Outline square = {{50, 15}, {110, 15}, {110, 75}, {50, 75}};
  setLines(0, 4, 0);
  ASSERT_TRUE(host.set("Middle Distance", 10));
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Length", 6));
  ASSERT_TRUE(host.set("Dash Gap", 10));
  ASSERT_TRUE(host.set("Dash Speed", 0));
  for (const float radius : {0.0f, 6.0f}) {
    SCOPED_TRACE(testing::Message() << "corner radius " << radius);
    ASSERT_TRUE(host.set("Corner Radius", radius));
    showOutlines({square}, radius > 0 ? "round.xml" : "sharp.xml");
    const hostlib::Image image = host.frameAndRead();
    dumpPicture(image, radius > 0 ? "deep dashes round rounded corners" : "deep dashes, sharp");
    // The line's centre, 12 px deep, meets itself on each corner's bisector, 12 px in from the
    // corner along both sides (composition px, y down).
    for (const auto [cx, cy, sx, sy] :
         {std::array<int, 4>{50, 15, 1, 1}, {110, 15, -1, 1}, {110, 75, -1, -1}, {50, 75, 1, -1}}) {
      const int x = cx + 12 * sx - (sx < 0 ? 1 : 0);
      const int y = kHeight - 1 - (cy + 12 * sy - (sy < 0 ? 1 : 0));  // output rows, y up
      int lit = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) lit += brightest(pixelAt(image, x + dx, y + dy)) > 128;
      EXPECT_EQ(lit, 9) << "the dash at the corner near (" << cx << "," << cy << ")";
    }
  }
}

// A thin slanted strip, 8 px wide, with only a dashed middle line 14 to 23 px deep: deeper
// than half the strip, so no side has that line, and the short sides are shorter than their
// trims there. Nothing may be drawn, whatever the dash shape: a dash stays within its band,
// and a side without a line has no dash and no dash glow (the diamond used to cover half of
// everything the short sides own, a flare past each end of the strip).
TEST_F(Glow, ADashedLineTooDeepForAThinStripDrawsNothingInAnyShape) {
  const Outline strip = {{20, 40}, {140, 52}, {139, 60}, {19, 48}};
  setLines(0, 9, 0);
  ASSERT_TRUE(host.set("Middle Distance", 0));  // first a line that exists, to see the strip
  showOutlines({strip}, "strip.xml");
  int lit = 0;
  const hostlib::Image shown = host.frameAndRead();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += brightest(pixelAt(shown, x, y)) > 128;
  ASSERT_GT(lit, 300) << "the strip never reached the picture";

  ASSERT_TRUE(host.set("Middle Distance", 14));
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  // A 6 px period: one on each 8 px short side, twenty on each long side.
  ASSERT_TRUE(host.set("Dash Length", 3));
  ASSERT_TRUE(host.set("Dash Gap", 3));
  const char* shapes[] = {"Rect", "Round", "Dot", "Arrow", "Diamond", "Slant", "Double"};
  for (int shape = 0; shape < 7; ++shape) {
    for (const float glow : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << shapes[shape] << ", glow " << glow);
      ASSERT_TRUE(host.set("Dash Shape", float(shape)));
      ASSERT_TRUE(host.set("Glow", glow));
      ASSERT_TRUE(host.set("Glow Size", 4));
      const hostlib::Image image = host.frameAndRead();
      ASSERT_EQ(image.width, kWidth);
      int worst = 0, drawn = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int v = brightest(pixelAt(image, x, y));
          worst = std::max(worst, v);
          drawn += v > 2;
        }
      }
      if (worst > 2) dumpPicture(image, std::string("deep dashes ") + shapes[shape]);
      // The deep line's glow reaches into the strip from 10 px away: a level or two at most.
      EXPECT_LE(worst, 2);
      EXPECT_EQ(drawn, 0);
    }
  }
}

// A 10 px strip and a 30 px one, 30 px apart, with only an outer line 6 px thick at the
// outline, dashed (as "Twin Dash" draws on LED strips). The band reaches 6 px deep, past the
// thin strip's middle: no dash fits there, and its glow goes with it, wholly (it used to stay,
// measured from each owner's dashes at a depth the strip does not have: blotches, and
// hard-edged fans past the strip's ends). The wide strip keeps its dashes and their glow.
TEST_F(Glow, DashGlowOfABandThatFitsNowhereInItsUnitFadesWithIt) {
  const Outline thin = {{10, 10}, {150, 10}, {150, 20}, {10, 20}};
  const Outline wide = {{10, 50}, {150, 50}, {150, 80}, {10, 80}};
  setLines(6, 0, 0);
  ASSERT_TRUE(host.set("Outer Distance", 0));
  ASSERT_TRUE(host.set("Dashed Line", 1));  // "Outer"
  ASSERT_TRUE(host.set("Dash Length", 12));
  ASSERT_TRUE(host.set("Dash Gap", 8));
  ASSERT_TRUE(host.set("Glow", 2));
  ASSERT_TRUE(host.set("Glow Size", 6));
  showOutlines({thin, wide}, "strips.xml");
  const hostlib::Image image = host.frameAndRead();
  ASSERT_EQ(image.width, kWidth);
  dumpPicture(image, "unfit dash glow");
  // Pixels nearer the thin strip than the wide strip's reach (2.2 x 6 + 2 px): nothing.
  // Around the wide strip: its dashes and their glow.
  const float reach = 2.2f * 6.0f + 2.0f;
  int nearThin = 0, litThin = 0, worstThin = 0, lineWide = 0, glowWide = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const int v = brightest(pixelAt(image, x, y));
      const float dw = outlineDistance(wide, px, py);
      if (dw > reach + 1.0f) {
        ++nearThin;
        litThin += v > 2;
        worstThin = std::max(worstThin, v);
      } else if (dw < 2.0f && v > 200) {
        ++lineWide;
      } else if (dw > 4.0f && v > 20) {
        ++glowWide;
      }
    }
  }
  EXPECT_GT(nearThin, 3000);
  EXPECT_EQ(litThin, 0) << "pixels lit by the glow of a band that fits nowhere (brightest "
                        << worstThin << ")";
  EXPECT_GT(lineWide, 300) << "the wide strip's dashes";
  EXPECT_GT(glowWide, 1000) << "the wide strip's dash glow";
}

// A long, very sharp spike: past its tip the glow of its two sides used to run on as a tail
// until a quad's end cut it off. Every pixel with light but no line lies within the reach of
// the outline (2.2 x "Glow Size" + 2 px), and towards it the light stays under the window
// that takes it smoothly to 0 there.
TEST_F(Glow, GlowEndsSmoothlyWithinTheReachOfTheOutline) {
  const Outline spike = {{20, 45}, {150, 38}, {150, 52}};
  setLines(3, 0, 0);
  ASSERT_TRUE(host.set("Glow", 3));
  ASSERT_TRUE(host.set("Glow Size", 4));
  showOutlines({spike}, "spike.xml");
  const hostlib::Image image = host.frameAndRead();
  ASSERT_EQ(image.width, kWidth);
  dumpPicture(image, "spike glow");
  // The line itself (its mitre runs on past the tip) is left out: only the glow is checked.
  ASSERT_TRUE(host.set("Glow", 0));
  const hostlib::Image line = host.frameAndRead();
  ASSERT_EQ(line.width, kWidth);
  const float reach = 2.2f * 4.0f + 2.0f;
  int beyond = 0, lit = 0, edgeChecked = 0, over = 0;
  std::string where;  // the first few pixels lit beyond the reach
  for (int y = 0; y + 1 < kHeight; ++y) {
    for (int x = 0; x + 1 < kWidth; ++x) {
      if (brightest(pixelAt(line, x, y)) > 0) continue;
      const float d = outlineDistance(spike, float(x) + 0.5f, float(y) + 0.5f);
      const int v = brightest(pixelAt(image, x, y));
      lit += v > 0;
      if (d > reach + 0.75f && v > 0 && ++beyond <= 4)
        where += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(v) +
                 " at " + std::to_string(d) + " px;";
      // The window bounds the light: a glow of strength 1 in the line's colour gives
      // 255 x 0.55 x "Glow" x (1 - t^4)^2 at t = distance / reach.
      if (d > reach - 3.0f && d <= reach + 0.75f) {
        ++edgeChecked;
        const float t = std::min(d / reach, 1.0f);
        const float w = (1.0f - t * t * t * t) * (1.0f - t * t * t * t);
        if (float(v) > 255.0f * 0.55f * 3.0f * w + 1.0f) ++over;
      }
    }
  }
  EXPECT_GT(lit, 1500);
  EXPECT_GT(edgeChecked, 200);
  EXPECT_EQ(beyond, 0) << "pixels lit beyond the reach:" << where;
  EXPECT_EQ(over, 0) << "pixels brighter than the window allows near the reach";
}

// Two squares 6 px apart over a grey input, each in the other's glow. The glow is light: no
// pixel outside the lines is darker than the input, and the picture is the same (within one
// level) whichever square the file lists first, that is, whichever unit is drawn first.
TEST_F(Glow, GlowOnlyAddsLightAndDoesNotDependOnTheOrderOfUnits) {
  useGreyInput(200);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(host.set("Frame Only", 0));
  ASSERT_TRUE(host.set("Source Mix", 1));
  ASSERT_TRUE(host.setColour("Outer Color", 5.0f / 6.0f, 1, 1));  // magenta
  ASSERT_TRUE(host.set("Glow", 2));
  ASSERT_TRUE(host.set("Glow Size", 10));
  const Outline a = {{10, 20}, {74, 20}, {74, 70}, {10, 70}};
  const Outline b = {{80, 20}, {150, 20}, {150, 70}, {80, 70}};
  showOutlines({a, b}, "ab.xml");
  const hostlib::Image ab = host.frameAndRead();
  showOutlines({b, a}, "ba.xml");
  const hostlib::Image ba = host.frameAndRead();
  ASSERT_EQ(ab.width, kWidth);
  ASSERT_EQ(ba.width, kWidth);
  dumpPicture(ab, "glow order ab");
  dumpPicture(ba, "glow order ba");
  EXPECT_EQ(hostlib::countDifferentPixels(ab, ba, 1), 0u);
  int outside = 0, darker = 0, brighter = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float ya = float(kHeight) - py;  // composition y
      const bool inA = px > 10 && px < 74 && ya > 20 && ya < 70;
      const bool inB = px > 80 && px < 150 && ya > 20 && ya < 70;
      const float d = std::min(outlineDistance(a, px, py), outlineDistance(b, px, py));
      if (inA || inB || d < 1.0f) continue;  // the lines lie inside the outlines
      ++outside;
      const Pixel p = pixelAt(ab, x, y);
      if (std::min({p.r, p.g, p.b}) < 199) ++darker;
      if (p.r > 210) ++brighter;
    }
  }
  EXPECT_GT(outside, 3000);
  EXPECT_EQ(darker, 0) << "pixels outside the lines darker than the input";
  EXPECT_GT(brighter, 500) << "the glow should show";
}

// A wide glow is drawn apart, at half resolution, and comes back with the background (over
// the input, or alone with "Frame Only"), or after the fill where there is one. Whichever
// way it comes, it is the same light: over a grey input it adds to the grey, without the
// input it is the light alone, and over a black fill at half opacity it adds to the fill.
TEST_F(Glow, AWideGlowAddsTheSameLightOverTheInputTheFillAndNothing) {
  useGreyInput(100);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(host.set("Source Mix", 1));
  setLines(6, 0, 0);
  ASSERT_TRUE(host.setColour("Outer Color", 0, 1, 1));  // red
  ASSERT_TRUE(host.setColour("Fill Color", 0, 0, 0, 1));
  ASSERT_TRUE(host.set("Glow", 1));
  ASSERT_TRUE(host.set("Glow Size", 10));
  const Outline box = {{30, 25}, {130, 25}, {130, 65}, {30, 65}};
  ASSERT_TRUE(host.set("Frame Only", 0));
  showOutlines({box}, "box.xml");
  const hostlib::Image overInput = host.frameAndRead();
  ASSERT_TRUE(host.set("Frame Only", 1));
  const hostlib::Image alone = host.frameAndRead();
  ASSERT_TRUE(host.set("Frame Only", 0));
  ASSERT_TRUE(host.set("Fill Opacity", 0.5f));
  const hostlib::Image overFill = host.frameAndRead();
  ASSERT_EQ(overInput.width, kWidth);
  ASSERT_EQ(alone.width, kWidth);
  ASSERT_EQ(overFill.width, kWidth);
  dumpPicture(overInput, "wide glow over input");
  dumpPicture(alone, "wide glow alone");
  dumpPicture(overFill, "wide glow over fill");
  int lit = 0, litInside = 0, offInput = 0, offAlone = 0, offFill = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float ya = float(kHeight) - py;  // composition y
      const bool inside = px > 30 && px < 130 && ya > 25 && ya < 65;
      const float d = outlineDistance(box, px, py);
      if (d < 8.0f) continue;  // the outer line and its edges, where the fill meets it
      const Pixel in = pixelAt(overInput, x, y), a = pixelAt(alone, x, y);
      const Pixel f = pixelAt(overFill, x, y);
      const int light = a.r;  // red light only, alpha 0
      if (light > 20) ++lit;
      if (light > 20 && inside) ++litInside;
      if (a.a != 0 || a.g != 0 || std::abs(in.r - std::min(100 + light, 255)) > 1) ++offInput;
      if (std::abs(in.g - 100) > 1) ++offAlone;
      const int under = inside ? 50 : 100;  // the black fill at half opacity over the grey
      if (std::abs(f.r - std::min(under + light, 255)) > 1 || std::abs(f.g - under) > 1) ++offFill;
    }
  }
  EXPECT_GT(lit, 1500) << "the glow should show";
  EXPECT_GT(litInside, 500) << "the glow should show inside the fill";
  EXPECT_EQ(offInput, 0) << "pixels where the light over the input is not input + light";
  EXPECT_EQ(offAlone, 0) << "pixels where the input's green moved";
  EXPECT_EQ(offFill, 0) << "pixels where the light over the fill is not fill + light";
}

// A unit inside another, its outer line between the other's two lines: the glow of either may
// not lie over the other's line, whichever is listed first. Units that overlap leave all their
// glow to the glow draw; the lines draw makes a unit's glow under its lines only where no
// other unit reaches.
TEST_F(Glow, GlowOfOverlappingUnitsDoesNotDependOnTheirOrder) {
  setLines(6, 0, 4);
  ASSERT_TRUE(host.set("Outer Distance", 0));
  ASSERT_TRUE(host.set("Inner Distance", 28));
  ASSERT_TRUE(host.setColour("Outer Color", 5.0f / 6.0f, 1, 1));  // magenta
  ASSERT_TRUE(host.setColour("Inner Color", 0.5f, 1, 1));         // cyan
  ASSERT_TRUE(host.set("Glow", 3));
  ASSERT_TRUE(host.set("Glow Size", 8));
  // b's outer line lies 12 to 18 px deep in a, between a's lines (0 to 6 and 28 to 32).
  const Outline a = {{10, 10}, {150, 10}, {150, 80}, {10, 80}};
  const Outline b = {{22, 22}, {138, 22}, {138, 68}, {22, 68}};
  showOutlines({a, b}, "ab.xml");
  const hostlib::Image ab = host.frameAndRead();
  showOutlines({b, a}, "ba.xml");
  const hostlib::Image ba = host.frameAndRead();
  ASSERT_EQ(ab.width, kWidth);
  ASSERT_EQ(ba.width, kWidth);
  dumpPicture(ab, "overlapping glow ab");
  dumpPicture(ba, "overlapping glow ba");
  EXPECT_EQ(hostlib::countDifferentPixels(ab, ba, 1), 0u);
}

// Dots in alternating colours ("Dash Colors": green, then the outer colour red) along a wide
// rectangle's middle line: just outside the outline each dot's glow keeps its own colour and
// blends smoothly into its neighbours', with no hard switch halfway between two dots.
TEST_F(Glow, DashGlowTakesEachDashsColourSmoothly) {
  const Outline box = {{10, 20}, {150, 20}, {150, 70}, {10, 70}};
  setLines(0, 6, 0);
  ASSERT_TRUE(host.set("Middle Distance", 0));
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Shape", 2));   // "Dot"
  ASSERT_TRUE(host.set("Dash Length", 6));
  ASSERT_TRUE(host.set("Dash Gap", 14));
  ASSERT_TRUE(host.set("Dash Speed", 0));
  ASSERT_TRUE(host.set("Color FX", 6));  // "Dash Colors"
  ASSERT_TRUE(host.set("Glow", 3));
  ASSERT_TRUE(host.set("Glow Size", 6));
  showOutlines({box}, "box.xml");
  const hostlib::Image image = host.frameAndRead();
  ASSERT_EQ(image.width, kWidth);
  dumpPicture(image, "dash colours glow");
  // Two rows above the top side (composition y 20): 2 and 3 px outside. The red share of
  // the light, r / (r + g), moves from one pixel to the next by a little at most; it used to
  // jump from all red to all green halfway between two dots. This glow is wide enough to be
  // drawn at half resolution: read back between 2 px blocks, the share moves by up to about a
  // quarter per px here (0.21 drawn at full resolution).
  int reddest = 0, greenest = 0, compared = 0;
  float worstStep = 0;
  for (int row : {kHeight - 20 + 2, kHeight - 20 + 3}) {
    for (int x = 20; x < 140; ++x) {
      const Pixel p = pixelAt(image, x, row);
      const Pixel q = pixelAt(image, x + 1, row);
      reddest = std::max(reddest, p.r - p.g);
      greenest = std::max(greenest, p.g - p.r);
      if (p.r + p.g < 30 || q.r + q.g < 30) continue;
      ++compared;
      const float sp = float(p.r) / float(p.r + p.g), sq = float(q.r) / float(q.r + q.g);
      worstStep = std::max(worstStep, std::fabs(sp - sq));
    }
  }
  EXPECT_GT(reddest, 40);
  EXPECT_GT(greenest, 40);
  EXPECT_GT(compared, 150);
  EXPECT_LE(worstStep, 0.3f);
}

}  // namespace
}  // namespace render_test

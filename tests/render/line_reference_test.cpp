// What the lines look like and how they move, through the module, against the independent
// CPU reference of line_reference.h: dash shapes, length and gap, the dashed-line choice,
// colour effects, the chase light, the glow, and the dash, colour-effect and chase phases
// after frames with a known time step or at a known host beat.
//
// The scene is the full frame (160 x 90 output px): a rectangle ringed from its lower-left
// corner. Samples lie on the straight middle parts of the bottom and top sides and in the
// ordinary convex corner at the lower left; pixels next to a corner's bisector are left out.
//
// Time: the effect's step is the wall-clock gap since the previous frame, limited to 0.1 s,
// so every frame drawn at least 0.1 s after the previous one steps by exactly 0.1 s (the
// first frame after GL initialisation steps by 0).
#include "line_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "render_fixture.h"

namespace render_test {
namespace {

using line_ref::Phases;
using line_ref::Style;

constexpr float kStep = 0.1f;  // s: the step of a frame drawn after kPause
constexpr auto kPause = std::chrono::milliseconds(120);
constexpr int kTolerance = 3;   // 8-bit levels: float shading through an RGBA8 target
constexpr int kMiddleRow = 18;  // pixel row through the core of dashedMiddle()'s line (19 px deep)

// Pixels [x0, x1) x [y0, y1).
struct Region {
  int x0, y0, x1, y1;
};
// The straight middle parts of the bottom and top sides, and the lower-left corner.
const std::vector<Region> kSides = {{45, 0, 115, 40}, {45, 50, 115, 90}};
const std::vector<Region> kSidesAndCorner = {{45, 0, 115, 40}, {45, 50, 115, 90}, {0, 0, 40, 40}};

// A colour parameter as the host sets it: hue, saturation, brightness, alpha.
struct Hsva {
  float h, s, v, a;
};
constexpr Hsva kRed = {0, 1, 1, 1};
constexpr Hsva kGreen = {1.0f / 3.0f, 1, 1, 1};
constexpr Hsva kBlue = {2.0f / 3.0f, 1, 1, 1};
constexpr Hsva kYellow = {1.0f / 6.0f, 1, 1, 1};

class LineReference : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    host.plainLines();
    setColours({kRed, kGreen, kBlue});
    // The colour-effect and chase phases stand still unless a test moves them.
    ASSERT_TRUE(host.set("Color FX Speed", 0));
    ASSERT_TRUE(host.set("Chase Speed", 0));
  }

  void setColours(const std::array<Hsva, 3>& colours) {
    const char* names[3] = {"Outer Color", "Middle Color", "Inner Color"};
    for (int i = 0; i < 3; ++i) {
      const Hsva& c = colours[size_t(i)];
      ASSERT_TRUE(host.setColour(names[i], c.h, c.s, c.v, c.a));
      style.colour[i] = line_ref::colourOf(c.h, c.s, c.v, c.a);
    }
  }

  // Sends the style to the module (colours go through setColours).
  void apply(const Style& s) {
    const char* thickness[3] = {"Outer Thickness", "Middle Thickness", "Inner Thickness"};
    const char* distance[3] = {"Outer Distance", "Middle Distance", "Inner Distance"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(host.set(thickness[i], s.thickness[i]));
      ASSERT_TRUE(host.set(distance[i], s.distance[i]));
    }
    const std::pair<const char*, float> values[] = {{"Dashed Line", float(s.dashedLine)},
                                                    {"Dash Length", s.dashLength},
                                                    {"Dash Gap", s.dashGap},
                                                    {"Dash Speed", s.dashSpeed},
                                                    {"Dash Shape", float(s.dashShape)},
                                                    {"Dash Fit", float(s.dashFit)},
                                                    {"Color FX", float(s.colorFx)},
                                                    {"Chase Light", s.chase ? 1.0f : 0.0f},
                                                    {"Chase Width", s.chaseWidth},
                                                    {"Glow", s.glow},
                                                    {"Glow Size", s.glowSize},
                                                    {"Brightness", s.brightness},
                                                    {"FX Opacity", s.fxOpacity}};
    for (const auto& [name, value] : values) ASSERT_TRUE(host.set(name, value)) << name;
    line_ref::Rgba colours[3];  // the colours stay as setColours sent them
    std::copy(style.colour, style.colour + 3, colours);
    style = s;
    std::copy(colours, colours + 3, style.colour);
  }

  // Locks the dash phase to the host's beat: "1 Beat" at bar phase `bar` (beat 4 x bar), so
  // frames drawn at any pace show the same dashes.
  void pinDashes(float bar) {
    ASSERT_TRUE(host.set("BPM Sync", 3));
    ASSERT_EQ(host.instance->setBeatInfo(120.0f, bar), ffgl::kSuccess);
    barPhase = bar;
  }
  float pinnedPhase() const {
    return line_ref::syncedDashPhase(4.0 * double(barPhase), 3, style.dashSpeed);
  }

  // A frame after a pause, so that it steps by exactly kStep.
  hostlib::Image steppedFrame() {
    std::this_thread::sleep_for(kPause);
    return host.frameAndRead();
  }

  // Mismatches between the picture and the reference over the regions (at most 8 listed),
  // and the number of pixels compared.
  std::vector<std::string> compare(const hostlib::Image& image, const Phases& phases,
                                   const std::vector<Region>& regions, int* checked) const {
    std::vector<std::string> out;
    *checked = 0;
    if (image.width != kWidth) return {"no picture"};
    const line_ref::Ring ring = line_ref::rectangle(0, 0, kWidth, kHeight);
    for (const Region& r : regions) {
      for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
          const line_ref::Shade want = line_ref::shade(ring, style, phases, kWidth, kHeight, x, y);
          if (!want.steady) continue;
          ++*checked;
          const Pixel p = pixelAt(image, x, y);
          const int w[4] = {
              int(std::lround(want.colour.r * 255)), int(std::lround(want.colour.g * 255)),
              int(std::lround(want.colour.b * 255)), int(std::lround(want.colour.a * 255))};
          const int got[4] = {p.r, p.g, p.b, p.a};
          bool same = true;
          for (int k = 0; k < 4; ++k) same = same && std::abs(w[k] - got[k]) <= kTolerance;
          if (!same && out.size() < 8) {
            char line[160];
            std::snprintf(line, sizeof line, "(%d, %d): want %d %d %d %d, got %d %d %d %d", x, y,
                          w[0], w[1], w[2], w[3], got[0], got[1], got[2], got[3]);
            out.push_back(line);
          }
        }
      }
    }
    return out;
  }

  void expectReference(const hostlib::Image& image, const Phases& phases,
                       const std::vector<Region>& regions, const std::string& name) {
    dumpPicture(image, "reference " + name);
    int checked = 0;
    const auto errors = compare(image, phases, regions, &checked);
    EXPECT_TRUE(errors.empty()) << name << ": " << errors.size() << "+ mismatches, first "
                                << errors.front();
    int area = 0;
    for (const Region& r : regions) area += (r.x1 - r.x0) * (r.y1 - r.y0);
    EXPECT_GT(checked, area * 9 / 10) << name;
  }

  RenderHost host;
  Style style;
  float barPhase = 0;
};

// A style with one thick dashed middle line between two solid lines.
Style dashedMiddle() {
  Style s;
  s.thickness[1] = 14;
  s.distance[1] = 12;
  s.dashedLine = 0;
  return s;
}

TEST_F(LineReference, DashShapesLengthAndGap) {
  struct Case {
    const char* name;
    int shape;
    float length, gap, speed;
  };
  // Dash Length against Dash Gap: 30/20 and 20/30 draw different dashes of one period.
  const Case cases[] = {
      {"rect 30/20", 0, 30, 20, 85},
      {"rect 20/30", 0, 20, 30, 85},
      {"rect 10/40", 0, 10, 40, 85},
      {"round", 1, 30, 20, 85},
      {"dot", 2, 12, 26, 85},
      {"arrow", 3, 30, 20, 85},
      {"arrow reversed", 3, 30, 20, -85},
      {"diamond", 4, 30, 20, 85},
      {"slant", 5, 30, 20, 85},
      {"double", 6, 30, 20, 85},
  };
  pinDashes(0.0625f);  // a quarter period on: dashes away from the corners
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style s = dashedMiddle();
    s.dashShape = c.shape;
    s.dashLength = c.length;
    s.dashGap = c.gap;
    s.dashSpeed = c.speed;
    apply(s);
    Phases phases;
    phases.dash = pinnedPhase();
    expectReference(host.frameAndRead(), phases, kSidesAndCorner, c.name);
  }
}

TEST_F(LineReference, ArrowsPointAlongTheirMotion) {
  // Along the bottom side (which runs rightwards) a positive speed moves the dashes left, so
  // each arrow has its point on the left and its full-width back on the right; a negative
  // speed mirrors both. The line's centre lies 19 px deep: row 18 runs through the whole
  // arrow, row 24 (5.5 px off the centre, ht 7) only through its back fifth.
  pinDashes(0.0625f);
  for (const float speed : {85.0f, -85.0f}) {
    SCOPED_TRACE(speed);
    Style s = dashedMiddle();
    s.dashShape = 3;
    s.dashSpeed = speed;
    apply(s);
    const hostlib::Image image = host.frameAndRead();
    ASSERT_EQ(image.width, kWidth);
    const auto green = [&](int x, int y) { return pixelAt(image, x, y).g > 128; };
    int from = 50;  // the first arrow that starts right of x = 50
    while (from < 110 && green(from, 18)) ++from;
    while (from < 110 && !green(from, 18)) ++from;
    int to = from;
    while (to + 1 < kWidth && green(to + 1, 18)) ++to;
    int backFrom = -1, backTo = -1;
    for (int x = from; x <= to; ++x) {
      if (!green(x, 24)) continue;
      if (backFrom < 0) backFrom = x;
      backTo = x;
    }
    ASSERT_LT(from, 110);
    ASSERT_GE(backFrom, 0) << "no back at row 24";
    const int length = to - from + 1;
    EXPECT_GT(length, 15);
    EXPECT_LT(backTo - backFrom + 1, length / 3);
    if (speed > 0) {
      EXPECT_LE(to - backTo, 1);
    } else {
      EXPECT_LE(backFrom - from, 1);
    }
  }
}

TEST_F(LineReference, DashedLineChoosesTheLines) {
  const char* names[] = {"middle", "outer", "inner", "all", "none", "outer + inner"};
  pinDashes(0.0625f);
  for (int option = 0; option < 6; ++option) {
    SCOPED_TRACE(names[option]);
    Style s;
    s.thickness[0] = 8;
    s.dashedLine = option;
    apply(s);
    Phases phases;
    phases.dash = pinnedPhase();
    expectReference(host.frameAndRead(), phases, kSidesAndCorner, names[option]);
  }
}

TEST_F(LineReference, ColourEffectsOnDashedLines) {
  struct Case {
    const char* name;
    int effect;
  };
  const Case cases[] = {{"rainbow flow", 1}, {"gradient", 2}, {"dash colors", 6}};
  setColours({kRed, kYellow, kBlue});
  pinDashes(0.0625f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style s;
    s.thickness[0] = 8;
    s.dashedLine = 3;  // all
    s.colorFx = c.effect;
    apply(s);
    Phases phases;
    phases.dash = pinnedPhase();
    expectReference(host.frameAndRead(), phases, kSidesAndCorner, c.name);
  }
}

TEST_F(LineReference, ColourEffectAndChaseAdvanceWithTime) {
  // Rainbow Flow and Gradient move their colours by the colour-effect phase, the chase light
  // runs around the ring: each by its speed times the step, from 0 at the first frame.
  struct Case {
    const char* name;
    int effect;
    float fxSpeed, chaseSpeed;
  };
  const Case cases[] = {{"rainbow flow at 3 cycles/s", 1, 3, 0},
                        {"gradient at 2.5 cycles/s", 2, 2.5f, 0},
                        {"chase at -3 loops/s", 0, 0, -3},
                        {"chase at 1.7 loops/s", 0, 0, 1.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh module, so every phase starts at 0 with a first frame of no step.
    host.close();
    SetUp();
    pinDashes(0.0625f);
    Style s;
    s.colorFx = c.effect;
    s.chase = c.chaseSpeed != 0;
    s.chaseWidth = 0.1f;
    apply(s);
    ASSERT_TRUE(host.set("Color FX Speed", c.fxSpeed));
    ASSERT_TRUE(host.set("Chase Speed", c.chaseSpeed));
    Phases phases;
    phases.dash = pinnedPhase();
    expectReference(host.frameAndRead(), phases, kSidesAndCorner, std::string(c.name) + " 0");
    for (int step = 1; step <= 2; ++step) {
      const hostlib::Image image = steppedFrame();
      line_ref::stepPhases(phases, kStep, 0, style.period(), c.fxSpeed, c.chaseSpeed);
      phases.dash = pinnedPhase();
      expectReference(image, phases, kSidesAndCorner,
                      std::string(c.name) + " " + std::to_string(step));
    }
  }
}

TEST_F(LineReference, ChaseLightPositionWidthAndBrightness) {
  // One solid red line: the chase's white shows in green and blue, ch x brightness, a
  // Gaussian around its position along the ring.
  struct Case {
    const char* name;
    float width, brightness;
  };
  const Case cases[] = {{"narrow", 0.05f, 1}, {"wide", 0.3f, 1}, {"dim", 0.1f, 0.5f}};
  ASSERT_TRUE(host.set("Chase Speed", -3));  // 0.85 of the ring after one step
  host.frameAndRead();
  steppedFrame();
  Phases phases;
  line_ref::stepPhases(phases, kStep, 0, style.period(), 0, -3);
  ASSERT_TRUE(host.set("Chase Speed", 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style s;
    s.thickness[1] = 0;
    s.thickness[2] = 0;
    s.chase = true;
    s.chaseWidth = c.width;
    s.brightness = c.brightness;
    apply(s);
    const hostlib::Image image = host.frameAndRead();
    expectReference(image, phases, kSidesAndCorner, std::string("chase ") + c.name);
    // The brightest green along the outer line's centre row lies where the position says:
    // 0.85 of the ring wraps to 0.15 before its start, 75 px along the bottom side.
    int top = 0;
    for (int x = 0; x < kWidth; ++x) top = std::max(top, pixelAt(image, x, 2).g);
    double sum = 0;
    int count = 0;
    for (int x = 0; x < kWidth; ++x) {
      if (pixelAt(image, x, 2).g < top - 2) continue;
      sum += x + 0.5;
      ++count;
    }
    EXPECT_NEAR(sum / count, 75.0, 1.0);
    // Ten px before it, pixel 65 (centre 65.5): exp(-dl^2 / (0.02 width^2)) of its ring
    // fraction dl, times the brightness.
    const double dl = (65.5 - 75.0) / (2.0 * (kWidth + kHeight));
    const double ch = std::exp(-dl * dl / (0.02 * double(c.width) * c.width));
    EXPECT_NEAR(pixelAt(image, 65, 2).g, 255 * std::min(c.brightness * ch, 1.0), 3);
  }
}

TEST_F(LineReference, GlowStrengthAndFalloff) {
  // One solid green band 20..24 px deep: its glow falls off on both sides as a Gaussian of
  // the distance to the band, sigma = max(0.7 x "Glow Size", 0.5) px; "Glow" scales it. The
  // explicit values follow the glow rule of line_reference.cpp: light in colour only (share
  // 0.55, alpha 0), ended at the reach by the window (1 - t^4)^2.
  struct Case {
    const char* name;
    float glow, size;
  };
  const Case cases[] = {{"0.6 size 10", 0.6f, 10},
                        {"2 size 10", 2, 10},
                        {"2 size 4", 2, 4},
                        {"0.6 size 0.3", 0.6f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style s;
    s.thickness[0] = 0;
    s.thickness[1] = 4;
    s.distance[1] = 20;
    s.thickness[2] = 0;
    s.glow = c.glow;
    s.glowSize = c.size;
    apply(s);
    const hostlib::Image image = host.frameAndRead();
    expectReference(image, Phases(), kSidesAndCorner, std::string("glow ") + c.name);
    // On the bottom side (row = depth - 0.5 px), 2.5, 5.5 and 9.5 px inside the band's inner
    // edge (depth 24), and 3.5 px outside its outer edge (depth 20).
    const double sigma = std::max(0.7 * c.size, 0.5);
    const double reach = 24 + 2.2 * c.size + 2;  // inside reach: deepest line + spread + 2
    for (const auto& [row, distance] : {std::pair{26, 2.5}, {29, 5.5}, {33, 9.5}, {16, 3.5}}) {
      const double g = std::exp(-distance * distance / (2 * sigma * sigma));
      const double t = std::min((row + 0.5) / reach, 1.0);
      const double window = (1 - t * t * t * t) * (1 - t * t * t * t);
      const double green = std::min(g * c.glow * 0.55 * window, 1.0);
      const Pixel p = pixelAt(image, 80, row);
      EXPECT_NEAR(p.g, 255 * green, kTolerance) << "row " << row;
      EXPECT_EQ(p.a, 0) << "row " << row << ": glow is light, it covers nothing";
      EXPECT_EQ(p.r, 0);
    }
  }
}

TEST_F(LineReference, BpmSyncLocksTheDashesToTheHostsBeat) {
  // Bar phase 0.3 is beat 1.2: 4, 2, 1, 1/2 and 1/4 beats per period put the pattern 0.3,
  // 0.6, 1.2, 2.4 and 4.8 periods on, and a negative speed runs it the other way.
  const char* names[] = {"", "4 beats", "2 beats", "1 beat", "1/2 beat", "1/4 beat"};
  ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.3f), ffgl::kSuccess);
  for (int n = 1; n <= 5; ++n) {
    for (const float speed : {85.0f, -85.0f}) {
      const std::string name = std::string(names[n]) + (speed < 0 ? " reversed" : "");
      SCOPED_TRACE(name);
      Style s = dashedMiddle();
      s.dashSpeed = speed;
      apply(s);
      ASSERT_TRUE(host.set("BPM Sync", float(n)));
      Phases phases;
      phases.dash = line_ref::syncedDashPhase(4.0 * double(0.3f), n, speed);
      expectReference(host.frameAndRead(), phases, kSides, name);
    }
  }
}

TEST_F(LineReference, WithoutABarPhaseTheTempoDrivesTheSyncedDashes) {
  // A host that sends its tempo but never moves the bar phase: the beat runs at the tempo,
  // 100 beats per minute for 0.1 s = 1/6 beat, 2/3 of a period at "1/4 Beat".
  ASSERT_EQ(host.instance->setBeatInfo(100.0f, 0.0f), ffgl::kSuccess);
  apply(dashedMiddle());
  ASSERT_TRUE(host.set("BPM Sync", 5));
  host.frameAndRead();
  Phases phases;
  phases.dash = line_ref::syncedDashPhase(double(100.0f) * double(kStep) / 60.0, 5, 85);
  expectReference(steppedFrame(), phases, kSides, "tempo");
}

// Sub-pixel x where the row's green rises through half (the dashes' left ends).
std::vector<double> risingEdges(const hostlib::Image& image, int row) {
  std::vector<double> edges;
  for (int x = 45; x < 115; ++x) {
    const int a = pixelAt(image, x - 1, row).g, b = pixelAt(image, x, row).g;
    if (a < 128 && b >= 128) edges.push_back(x - 0.5 + (127.5 - a) / double(b - a));
  }
  return edges;
}

TEST_F(LineReference, FreeRunningDashesMoveByTheirSpeed) {
  // "Dash Speed" px/s along the outline: 0.1 s at 100 px/s is 10 px of the nominal period
  // (50 px), 0.2 periods; on the bottom side's line, whose fitted period is pp, 0.2 pp px.
  // A positive speed moves the pattern against the ring's direction: leftwards here.
  for (const float speed : {100.0f, -100.0f}) {
    SCOPED_TRACE(speed);
    if (speed < 0) {  // a fresh module: the phase starts at 0 with a first frame of no step
      host.close();
      SetUp();
    }
    ASSERT_TRUE(host.set("BPM Sync", 0));
    Style s = dashedMiddle();
    s.dashSpeed = speed;
    apply(s);
    Phases phases;
    const hostlib::Image first = host.frameAndRead();
    expectReference(first, phases, kSides, "free 0");
    const hostlib::Image second = steppedFrame();
    line_ref::stepPhases(phases, kStep, speed, style.period(), 0, 0);
    expectReference(second, phases, kSides, "free 1");
    const line_ref::Ring ring = line_ref::rectangle(0, 0, kWidth, kHeight);
    const double pp = line_ref::periodPx(ring, line_ref::patternOf(ring, style), 0, 19);
    const double shift = -speed * kStep / style.period() * pp;
    const std::vector<double> before = risingEdges(first, kMiddleRow);
    const std::vector<double> after = risingEdges(second, kMiddleRow);
    ASSERT_FALSE(after.empty());
    for (const double x : after) {
      double nearest = 1e9;
      for (const double b : before) nearest = std::min(nearest, std::fabs(b + shift - x));
      for (const double b : before) nearest = std::min(nearest, std::fabs(b + shift + pp - x));
      for (const double b : before) nearest = std::min(nearest, std::fabs(b + shift - pp - x));
      EXPECT_LT(nearest, 0.25) << "edge at " << x << ", shift " << shift;
    }
  }
}

TEST_F(LineReference, TheDashPhaseWrapsAt1024PeriodsWithoutAJump) {
  // The phase is kept within (-1024, 1024) periods, a whole number, so its wrap leaves the
  // picture continuous. To get there cheaply, "1/4 Beat" (16 periods per bar) is run up by the
  // host's bar phase to 1023.7 periods; then, free-running, one step of 0.6 periods crosses
  // 1024 and must show 1024.3 periods, that is 0.3.
  Style s = dashedMiddle();
  ASSERT_TRUE(host.set("BPM Sync", 5));
  for (const float speed : {300.0f, -300.0f}) {
    SCOPED_TRACE(speed);
    s.dashSpeed = speed;
    apply(s);
    ASSERT_TRUE(host.set("BPM Sync", 5));
    if (speed > 0) {
      for (int bar = 0; bar < 63; ++bar) {  // each fall of the bar phase counts one bar
        ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.9f), ffgl::kSuccess);
        ASSERT_TRUE(host.frame());
        ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.1f), ffgl::kSuccess);
        ASSERT_TRUE(host.frame());
      }
      ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.98125f), ffgl::kSuccess);
    }
    Phases phases;
    phases.dash = line_ref::syncedDashPhase((double(0.98125f) + 63.0) * 4.0, 5, speed);
    ASSERT_NEAR(std::fabs(phases.dash), 1023.7, 0.001);
    expectReference(host.frameAndRead(), phases, kSides, "synced near 1024");
    ASSERT_TRUE(host.set("BPM Sync", 0));
    const hostlib::Image crossed = steppedFrame();
    line_ref::stepPhases(phases, kStep, speed, style.period(), 0, 0);
    ASSERT_NEAR(phases.dash, speed > 0 ? 0.3 : -0.3, 0.001);
    expectReference(crossed, phases, kSides, "past 1024");
  }
}

}  // namespace
}  // namespace render_test

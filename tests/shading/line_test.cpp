// The line program over scenes built by the real scene stages: the packed edge records, grid
// and instance buffers are uploaded and drawn, and the pixels read back are compared with
// what the geometry says (depth bands, the edge frame of the owner, dashes, corners, colour
// effects). If the packing and the shader's reading drift apart, these tests see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "hostlib/gl_test_fixture.h"
#include "test_scene.h"

using fx::gl;
using gl_test::FloatTarget;
using shading_test::GpuScene;
using shading_test::SceneSpec;
using shading_test::TestStyle;

namespace {

constexpr int kSize = 128;

// Outputs a part of the owner's edge frame instead of colours, selected by uProbe.
const char* const kProbeMain = R"(
uniform int uProbe;
void main() {
  FxEdge e;
  if (!fxEdge(e)) discard;
  if (uProbe == 0) oCol = vec4(e.d, e.s, e.k, vIdx.x);
  else if (uProbe == 1) oCol = vec4(e.L, e.N, e.side, e.sides);
  else oCol = vec4(e.corner, e.unit, e.uv.x, e.kp.y);
}
)";

Loop rectangle(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Loop rotatedSquare(float cx, float cy, float half, float angle) {
  Loop loop;
  const float c = std::cos(angle), s = std::sin(angle);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& k : corners)
    loop.push_back({cx + half * (k[0] * c - k[1] * s), cy + half * (k[0] * s + k[1] * c)});
  return loop;
}

class LineShading : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
    ASSERT_TRUE(shading_test::buildLineProgram(program, &error)) << error;
    frame = std::make_unique<FloatTarget>(kSize, kSize);
    ASSERT_TRUE(frame->ok());
  }
  void TearDown() override {
    scene.release();
    program.release();
    gl_test::disableBlend();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  std::vector<float> draw(fx::ShaderProgram& p, const TestStyle& style, int probe = -1) {
    frame->bindAndClear();
    gl_test::enablePremultipliedBlend();
    gl.UseProgram(p.name());
    if (probe >= 0) {
      gl_test::disableBlend();  // probes write raw values
      gl.Uniform1i(p.uniformLocation("uProbe"), probe);
    }
    scene.draw(p, style, kSize, kSize);
    gl.UseProgram(0);
    return frame->read();
  }

  // Both draws of a frame, as the line pass makes them: the glow part (when the amount is not
  // 0), then the lines part over it.
  std::vector<float> drawFrame(fx::ShaderProgram& p, const TestStyle& style) {
    frame->bindAndClear();
    gl_test::enablePremultipliedBlend();
    gl.UseProgram(p.name());
    if (style.glow[0] != 0.0f) scene.draw(p, linePartStyle(style, LinePart::kGlow), kSize, kSize);
    scene.draw(p, linePartStyle(style, LinePart::kLines), kSize, kSize);
    gl.UseProgram(0);
    return frame->read();
  }

  fx::ShaderProgram program;
  GpuScene scene;
  std::unique_ptr<FloatTarget> frame;
};

// Band colours of the default style (solid lines, glow 0) at depth d, px: outer red 0..4,
// middle green 6..9, inner blue 12..14.
void bandColour(float d, float out[4]) {
  const TestStyle s;
  const Rgba colours[3] = {s.colour[0], s.colour[1], s.colour[2]};
  std::fill(out, out + 4, 0.0f);
  for (int i = 0; i < 3; ++i)
    if (d >= s.di[i] && d <= s.di[i] + s.th[i]) {
      out[0] = colours[i].r;
      out[1] = colours[i].g;
      out[2] = colours[i].b;
      out[3] = colours[i].a;
    }
}

// Whether depth d is at least `margin` px from every band edge (where anti-aliasing blends).
bool clearOfBandEdges(float d, float margin) {
  const TestStyle s;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(d - s.di[i]) < margin || std::fabs(d - s.di[i] - s.th[i]) < margin) return false;
  return true;
}

}  // namespace

TEST_F(LineShading, SolidLinesCoverTheirDepthBandsInTheirColours) {
  struct Case {
    const char* name;
    Loop loop;
    float cx, cy, half, angle;  // the square, for its analytic depth
  };
  const float kAngle = 0.5236f;
  const Case cases[] = {
      {"axis-aligned", rectangle(24, 24, 104, 104), 64, 64, 40, 0},
      {"rotated 30 degrees", rotatedSquare(64.3f, 63.8f, 38, kAngle), 64.3f, 63.8f, 38, kAngle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneSpec spec;
    spec.loops = {c.loop};
    ASSERT_TRUE(scene.build(spec));
    const std::vector<float> px = draw(program, TestStyle());
    const float cs = std::cos(c.angle), sn = std::sin(c.angle);
    int checked = 0, coloured = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float dx = x + 0.5f - c.cx, dy = y + 0.5f - c.cy;
        const float qx = dx * cs + dy * sn, qy = -dx * sn + dy * cs;
        // Miter corners: the depth inside a square is its distance to the nearest side line.
        const float d = c.half - std::max(std::fabs(qx), std::fabs(qy));
        // Within half a pixel of a band edge the colour is anti-aliased; at exactly half a
        // pixel the ramp is at its end (0 or 1), up to the precision of the depth.
        if (!clearOfBandEdges(d, 0.4999f)) continue;
        float expected[4];
        bandColour(d, expected);
        ++checked;
        coloured += expected[3] > 0;
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_NEAR(frame->at(px, x, y, ch), expected[ch], 1e-3f)
              << "pixel " << x << "," << y << " depth " << d << " channel " << ch;
      }
    }
    EXPECT_GT(checked, kSize * kSize / 2);
    EXPECT_GT(coloured, 1000);
  }
}

TEST_F(LineShading, OwnerEdgeFrameMatchesThePackedRecords) {
  // Two units: a sharp square and a rounded one, so that segments and arcs, both units'
  // records and the ring and pattern fields of the dash layout are all read.
  SceneSpec spec;
  // Far enough apart that neither unit's quads reach the other: each unit draws its own
  // owner, and the probe shows only one.
  spec.loops = {rectangle(8, 8, 52, 52), rectangle(72, 20, 120, 110)};
  spec.cornerRadius = 0;
  fx::ShaderProgram probe;
  std::string error;
  ASSERT_TRUE(shading_test::buildLineProgram(probe, &error, kProbeMain)) << error;
  for (float radius : {0.0f, 9.0f}) {
    SCOPED_TRACE(radius);
    spec.cornerRadius = radius;
    ASSERT_TRUE(scene.build(spec));
    ASSERT_EQ(scene.prims.units.size(), 2u);
    const std::vector<float> p0 = draw(probe, TestStyle(), 0);
    const std::vector<float> p1 = draw(probe, TestStyle(), 1);
    const std::vector<float> p2 = draw(probe, TestStyle(), 2);
    int checked = 0, arcs = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Vec2 c{x + 0.5f, y + 0.5f};
        // The nearest primitive, clearly nearer than any other of its unit: there the owner
        // is unambiguous whatever the tie-break.
        int best = -1, unit = -1;
        float d1 = 1e9f, d2 = 1e9f;
        for (size_t k = 0; k < scene.prims.prims.size(); ++k) {
          const float dk = shading_test::distanceToPrimitive(scene.prims.prims[k], c);
          if (dk < d1) {
            if (unit == scene.prims.prims[k].unit) d2 = d1;
            d1 = dk;
            best = static_cast<int>(k);
            unit = scene.prims.prims[k].unit;
          } else if (scene.prims.prims[k].unit == unit && dk < d2) {
            d2 = dk;
          }
        }
        if (best < 0 || d2 - d1 < 1.0f || d1 > 6.0f) continue;
        const PrimitiveRecord& pr = scene.prims.prims[best];
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " primitive " << best);
        float along;  // px along the primitive from its start
        float depth;  // signed distance, px, positive inside
        if (pr.arc) {
          const float ax = pr.a.x - pr.centre.x, ay = pr.a.y - pr.centre.y;
          const float bx = pr.b.x - pr.centre.x, by = pr.b.y - pr.centre.y;
          const float vx = c.x - pr.centre.x, vy = c.y - pr.centre.y;
          // Only within the arc's wedge, where the distance is to the circle.
          if (pr.turn * (ax * vy - ay * vx) < 0 || pr.turn * (vx * by - vy * bx) < 0) continue;
          const float lv = std::hypot(vx, vy);
          along = std::acos(std::clamp((ax * vx + ay * vy) / (pr.radius * lv), -1.0f, 1.0f)) *
                  pr.radius;
          depth = pr.turn * (pr.radius - lv);
          ++arcs;
        } else {
          const float dx = pr.b.x - pr.a.x, dy = pr.b.y - pr.a.y, l = std::hypot(dx, dy);
          along = ((c.x - pr.a.x) * dx + (c.y - pr.a.y) * dy) / l;
          // Only beside the segment, not beyond its ends.
          if (along < 0 || along > pr.length) continue;
          depth = (dx * (c.y - pr.a.y) - dy * (c.x - pr.a.x)) / l;
        }
        ASSERT_EQ(frame->at(p0, x, y, 3), static_cast<float>(best));
        EXPECT_NEAR(frame->at(p2, x, y, 0), pr.arc ? 0.0f : std::min(along, pr.length - along),
                    1e-3f);
        EXPECT_NEAR(std::fabs(depth), d1, 1e-3f);
        const int ring = scene.prims.ringOfPrim[best];
        const float countAtStart = scene.dashes.countAtStart[best];
        const float periodsOnPrim =
            scene.dashes.sideDensity[scene.prims.sideFirst[ring] + pr.side] * pr.length;
        EXPECT_NEAR(frame->at(p0, x, y, 0), depth, 2e-3f);
        EXPECT_NEAR(frame->at(p0, x, y, 1), pr.s0 + along, 2e-3f);
        EXPECT_NEAR(frame->at(p0, x, y, 2), countAtStart + periodsOnPrim * along / pr.length,
                    1e-4f);
        EXPECT_FLOAT_EQ(frame->at(p1, x, y, 0), pr.ringLength);
        EXPECT_FLOAT_EQ(frame->at(p1, x, y, 1), std::max(scene.dashes.ringPeriods[ring], 0.001f));
        EXPECT_EQ(frame->at(p1, x, y, 2), static_cast<float>(pr.side));
        EXPECT_EQ(frame->at(p1, x, y, 3), static_cast<float>(scene.prims.sideCount(ring)));
        EXPECT_EQ(frame->at(p2, x, y, 1), static_cast<float>(pr.unit));
        EXPECT_EQ(frame->at(p2, x, y, 2), 1.0f);  // unit level
        EXPECT_FLOAT_EQ(frame->at(p2, x, y, 3), periodsOnPrim);
        ++checked;
      }
    }
    EXPECT_GT(checked, 2000);
    if (radius > 0) {
      EXPECT_GT(arcs, 20);
    }
  }
  probe.release();
}

TEST_F(LineShading, ConcaveCornerIsSharpWithMiterAndRoundWithRoundJoin) {
  // An L: the corner at (60, 60) turns right (concave). Inside it, beyond both sides' ends,
  // a miter line keeps the larger side distance, a round line the distance to the vertex.
  SceneSpec spec;
  spec.loops = {{{20, 20}, {110, 20}, {110, 60}, {60, 60}, {60, 110}, {20, 110}}};
  spec.insideReach = 30;
  ASSERT_TRUE(scene.build(spec));
  TestStyle style;
  style.th[0] = 0;  // only the middle line: depth 6..9 px
  style.th[2] = 0;
  struct Probe {
    float ox, oy;        // pixel centre relative to the corner, into the wedge (down-left)
    float miter, round;  // expected coverage
  };
  // (-7.5, -7.5): miter depth 7.5 (in the band), round 10.6 (outside).
  // (-5.5, -5.5): miter 5.5 (outside), round 7.8 (in). (-7.5, -6.5): miter 7.5, round 9.9.
  const Probe probes[] = {{-7.5f, -7.5f, 1, 0}, {-5.5f, -5.5f, 0, 1}, {-7.5f, -6.5f, 1, 0}};
  for (int join : {0, 1}) {
    style.join = join;
    const std::vector<float> px = draw(program, style);
    for (const Probe& p : probes) {
      SCOPED_TRACE(testing::Message() << "join " << join << " offset " << p.ox << "," << p.oy);
      const int x = static_cast<int>(60 + p.ox), y = static_cast<int>(60 + p.oy);
      EXPECT_NEAR(frame->at(px, x, y, 1), join == 0 ? p.miter : p.round, 1e-4f);
    }
  }
}

TEST_F(LineShading, DashedMiddleLineShowsThePeriodsOfEachSide) {
  // A 100 px square, period 40 px "Per Side": 3 periods on every side. With phase 0.5 the
  // dashes sit inside the sides, three per side, none across a corner.
  SceneSpec spec;
  spec.loops = {rectangle(14, 14, 114, 114)};
  spec.dashPeriod = 40;
  ASSERT_TRUE(scene.build(spec));
  ASSERT_FLOAT_EQ(scene.dashes.ringPeriods[0], 12.0f);
  TestStyle style;
  style.th[0] = 0;
  style.th[2] = 0;
  style.th[1] = 6;
  style.di[1] = 4;  // centre at depth 7 px
  style.dashOn[1] = 1;
  style.dash[0] = 0.5f;
  style.dash[1] = 0.5f;
  const std::vector<float> px = draw(program, style);
  // Along the bottom side's centre line (y = 14 + 7): count the runs of covered pixels.
  // Pixel centres of the row sit 0.5 px off the line centre, well within its 3 px half width.
  auto runs = [&](bool horizontal, int fixed) {
    int count = 0;
    bool inRun = false;
    for (int t = 14 + 7; t < 114 - 7; ++t) {
      const float a = horizontal ? frame->at(px, t, fixed, 3) : frame->at(px, fixed, t, 3);
      const bool on = a > 0.5f;
      count += on && !inRun;
      inRun = on;
    }
    return count;
  };
  EXPECT_EQ(runs(true, 14 + 6), 3);    // bottom side
  EXPECT_EQ(runs(true, 114 - 7), 3);   // top side
  EXPECT_EQ(runs(false, 14 + 6), 3);   // left side
  EXPECT_EQ(runs(false, 114 - 7), 3);  // right side
  // Solid again: one unbroken run.
  style.dashOn[1] = 0;
  const std::vector<float> solid = draw(program, style);
  for (int t = 21; t < 107; ++t) ASSERT_EQ(frame->at(solid, t, 20, 3), 1.0f) << t;
}

TEST_F(LineShading, ColourEffectsBrightnessAndOpacityAtALineCore) {
  SceneSpec spec;
  spec.loops = {rectangle(24, 24, 104, 104)};
  ASSERT_TRUE(scene.build(spec));
  // Probed on the bottom side, mid-way: outer band at depth 2.5 (y = 26), middle at 7.5.
  struct Case {
    const char* name;
    float fx[4];
    float glow[4];
    float outer[4];   // expected premultiplied RGBA at the outer line's core
    float middle[4];  // the same at the middle line's core
  };
  const float g = 0.35f + 0.65f * 0.25f;  // pulse at phase 0.5
  const Case cases[] = {
      {"none", {0, 0, 0, 0}, {0, 0.5f, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"pulse", {3, 0.5f, 0, 0}, {0, 0.5f, 1, 1}, {g, 0, 0, 1}, {0, g, 0, 1}},
      {"strobe dark", {5, 0.1f, 0, 0}, {0, 0.5f, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"strobe lit", {5, 0.3f, 0, 0}, {0, 0.5f, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"alternate odd", {4, 1.2f, 0, 0}, {0, 0.5f, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}},
      {"alternate even", {4, 2.2f, 0, 0}, {0, 0.5f, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"dash colours, solid", {6, 0, 0, 0}, {0, 0.5f, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"brightness half", {0, 0, 0, 0}, {0, 0.5f, 0.5f, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}},
      {"opacity half", {0, 0, 0, 0}, {0, 0.5f, 1, 0.5f}, {0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStyle style;
    std::copy(c.fx, c.fx + 4, style.fx);
    std::copy(c.glow, c.glow + 4, style.glow);
    const std::vector<float> px = draw(program, style);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_NEAR(frame->at(px, 64, 26, ch), c.outer[ch], 1e-5f) << "outer channel " << ch;
      EXPECT_NEAR(frame->at(px, 64, 31, ch), c.middle[ch], 1e-5f) << "middle channel " << ch;
    }
  }
}

TEST_F(LineShading, InvisibleLinesAddNothingEvenWithChaseAndGlow) {
  SceneSpec spec;
  spec.loops = {rectangle(24, 24, 104, 104)};
  ASSERT_TRUE(scene.build(spec));
  struct Case {
    const char* name;
    TestStyle style;
  };
  TestStyle thin;
  thin.th[0] = thin.th[1] = thin.th[2] = 0.01f;
  thin.fx[2] = 1;  // chase light on
  thin.fx[3] = 0.25f;
  thin.glow[0] = 1;
  thin.glow[1] = 4;
  TestStyle clear;
  clear.colour[0].a = clear.colour[1].a = clear.colour[2].a = 0;  // colours with alpha 0
  clear.glow[0] = 1;
  clear.glow[1] = 4;
  for (const Case& c : {Case{"thickness 0.01", thin}, Case{"alpha 0", clear}}) {
    SCOPED_TRACE(c.name);
    const std::vector<float> px = drawFrame(program, c.style);
    EXPECT_EQ(*std::max_element(px.begin(), px.end()), 0.0f);
  }
}

TEST_F(LineShading, GlowAndDashesAreSymmetricAcrossCornersAndSides) {
  // A square centred in the frame is its own mirror image across both diagonals and both
  // axes. With dashes centred inside the sides (phase 0.5, 3 periods per side) the picture
  // must be too: any seam or mismatch between the primitives that meet at a corner, or
  // between the two sides of a corner wedge, breaks the symmetry.
  SceneSpec spec;
  spec.loops = {rectangle(24, 24, 104, 104)};
  spec.dashPeriod = 80.0f / 3.0f;
  spec.outsideReach = 16;
  for (float radius : {0.0f, 10.0f}) {
    spec.cornerRadius = radius;
    ASSERT_TRUE(scene.build(spec));
    for (int shape : {0, 2, 4}) {  // Rect, Dot, Diamond
      for (int join : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << "radius " << radius << " shape " << shape << " join " << join);
        TestStyle style;
        style.dashOn[1] = 1;
        style.th[1] = 5;
        style.dash[1] = 0.5f;
        style.dash[2] = static_cast<float>(shape);
        style.glow[0] = 1.0f;
        style.glow[1] = 3.0f;
        style.join = join;
        const std::vector<float> px = drawFrame(program, style);
        float worst = 0, lit = 0;
        for (int y = 0; y < kSize; ++y) {
          for (int x = 0; x < kSize; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
              const float v = frame->at(px, x, y, ch);
              lit = std::max(lit, v);
              worst = std::max(worst, std::fabs(v - frame->at(px, y, x, ch)));
              worst = std::max(worst, std::fabs(v - frame->at(px, kSize - 1 - x, y, ch)));
            }
          }
        }
        EXPECT_EQ(lit, 1.0f);
        EXPECT_LT(worst, 2e-3f);  // float rounding of mirrored pixel positions
      }
    }
  }
}

// The quads are built for reaches rounded up to a power of 1.25; the frame's own reach stops
// them. Beyond it nothing is drawn; within it the glow fades to 0 by its window: close to the
// outline it keeps the unlimited glow's strength, and it is never stronger.
TEST_F(LineShading, NothingIsDrawnBeyondTheFramesOwnReach) {
  SceneSpec spec;
  spec.loops = {rectangle(44, 44, 84, 84)};
  spec.insideReach = 24;
  spec.outsideReach = 19;  // built for 1.25^14, about 22.7
  ASSERT_TRUE(scene.build(spec));
  ASSERT_GT(scene.outsideReach, 22.0f);
  TestStyle style;
  style.glow[0] = 1;
  style.glow[1] = 8;  // wide: the glow is still strong 19 px out
  style.part = LinePart::kGlow;
  const std::vector<float> unlimited = draw(program, style);
  style.reach[0] = spec.insideReach;
  style.reach[1] = spec.outsideReach;
  const std::vector<float> limited = draw(program, style);
  int beyond = 0, within = 0, near = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Distance outside the square, px.
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float dx = std::max({44.0f - px, px - 84.0f, 0.0f});
      const float dy = std::max({44.0f - py, py - 84.0f, 0.0f});
      const float out = std::hypot(dx, dy);
      const size_t at = 4 * size_t(y * kSize + x);
      // Glow is light only: alpha 0 everywhere.
      EXPECT_EQ(limited[at + 3], 0.0f) << x << "," << y;
      const float before = std::max({unlimited[at], unlimited[at + 1], unlimited[at + 2]});
      const float after = std::max({limited[at], limited[at + 1], limited[at + 2]});
      // With mitred corners the depth past a corner is that of the farther side's line.
      const float mitre = std::max(dx, dy);
      if (mitre > spec.outsideReach + 2.5f && mitre < scene.outsideReach) {
        ++beyond;
        EXPECT_GT(before, 0.0f) << x << "," << y;
        EXPECT_EQ(after, 0.0f) << x << "," << y;
      } else if (out >= spec.outsideReach) {
        EXPECT_EQ(after, 0.0f) << x << "," << y;  // the window is 0 from the reach on
      } else {
        ++within;  // outside within the reach, or inside
        EXPECT_LE(after, before + 1e-6f) << x << "," << y;
        // (1 - t^4)^2 is 0.98 or more up to a third of the reach
        if (out > 0.0f && out < spec.outsideReach / 3.0f) {
          ++near;
          EXPECT_GE(after, 0.97f * before) << x << "," << y;
        }
      }
    }
  }
  EXPECT_GT(beyond, 300);  // a band of about 1.2 px around the square
  EXPECT_GT(within, 5000);
  EXPECT_GT(near, 1000);
}

// A thin slanted strip: its short sides are shorter than their trims at the depth of the
// dashed middle line, which therefore does not exist there. Such a side draws no dash, and
// past the strip's sharp corners nothing streaks along the extension of its lines.
TEST_F(LineShading, AVanishedDashedLineLeavesNoStreakPastACorner) {
  SceneSpec spec;
  spec.loops = {{{20, 50}, {100, 60}, {104, 70}, {24, 60}}};
  spec.insideReach = 63;
  spec.outsideReach = 24;
  ASSERT_TRUE(scene.build(spec));
  for (const float shape : {0.0f, 2.0f}) {  // rectangles, dots
    SCOPED_TRACE(shape);
    TestStyle style;  // the default look's lines: the middle one 14 to 23 px deep, dashed
    style.th[0] = 6;
    style.th[1] = 9;
    style.th[2] = 5;
    style.di[0] = 0;
    style.di[1] = 14;
    style.di[2] = 34;
    style.glow[0] = 0.6f;
    style.glow[1] = 7;
    style.dashOn[1] = 1;
    style.dash[2] = shape;
    const std::vector<float> px = drawFrame(program, style);
    int far = 0, streak = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
        float out = 1e9f;
        for (const PrimitiveRecord& prim : scene.prims.prims)
          out = std::min(out, shading_test::distanceToPrimitive(prim, p));
        if (out < 20.0f) continue;
        ++far;
        // 20 px out only the glow of the mitre spikes at the sharp corners is left, a few
        // hundredths at most; the streak was 0.33 strong 30 px out.
        const float* c = &px[4 * size_t(y * kSize + x)];
        if (std::max({c[0], c[1], c[2], c[3]}) >= 0.05f) ++streak;
      }
    }
    EXPECT_GT(far, 1000);
    EXPECT_EQ(streak, 0);
  }
}

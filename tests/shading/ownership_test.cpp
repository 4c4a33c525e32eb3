// Every pixel within reach of an outline is owned by exactly one primitive of its unit. The
// real ownership code of the line shader runs with a main that adds 1 per owned pixel, drawn
// with additive blending into a float target, over generated units: convex, concave, with a
// hole, rounded and sharp, rotated, a narrow gap, and a unit complex enough to get a grid;
// the specialised program chosen for each scene owns the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "hostlib/gl_test_fixture.h"
#include "render/line_program.h"
#include "test_scene.h"

using fx::gl;
using gl_test::FloatTarget;
using shading_test::GpuScene;
using shading_test::rotatedRect;
using shading_test::SceneSpec;
using shading_test::TestStyle;

namespace {

constexpr int kSize = 256;
constexpr float kPi = 3.14159265f;

const char* const kCountMain = R"(
void main() {
  FxEdge e;
  if (!fxEdge(e)) discard;
  oCol = vec4(1.0, 0.0, 0.0, 0.0);
}
)";

// Alternating radii around (cx, cy): a regular polygon when r0 = r1, a star otherwise.
Loop star(float cx, float cy, int points, float r0, float r1, float angle) {
  Loop loop;
  for (int i = 0; i < 2 * points; ++i) {
    const float a = angle + kPi * i / points;
    const float r = (i % 2 == 0) ? r0 : r1;
    loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return loop;
}

Loop polygon(float cx, float cy, int sides, float r, float angle) {
  Loop loop;
  for (int i = 0; i < sides; ++i) {
    const float a = angle + 2 * kPi * i / sides;
    loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return loop;
}

Loop rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Inside the unit's paths: inside path 0 and no hole, by crossing number.
bool insideUnit(const Unit& unit, Vec2 p) {
  if (unit.empty() || !pathContains(unit[0], p)) return false;
  for (size_t h = 1; h < unit.size(); ++h)
    if (pathContains(unit[h], p)) return false;
  return true;
}

struct Case {
  const char* name;
  std::vector<Loop> loops;
  int joinMode;
  float cornerRadius;
  bool expectGrid;
};

struct Counts {
  long owned = 0;    // pixels drawn exactly once
  long checked = 0;  // pixels within reach, which must be drawn once
  long missed = 0;   // of those, drawn by no primitive
  long doubled = 0;  // pixels drawn more than once, anywhere
};

class Ownership : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
    ASSERT_TRUE(shading_test::buildLineProgram(program, &error, kCountMain)) << error;
    frame = std::make_unique<FloatTarget>(kSize, kSize);
    ASSERT_TRUE(frame->ok());
  }
  void TearDown() override {
    scene.release();
    program.release();
    gl_test::disableBlend();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // frameReach: the quads stop at the reaches the frame asks for (24 and 8 px), not at the
  // powers of 1.25 they are built for, and "within reach" means within those.
  Counts count(const Case& c, bool frameReach) {
    SceneSpec spec;
    spec.loops = c.loops;
    spec.joinMode = c.joinMode;
    spec.cornerRadius = c.cornerRadius;
    spec.insideReach = 24;
    spec.outsideReach = 8;
    Counts n;
    EXPECT_TRUE(scene.build(spec));
    EXPECT_EQ(scene.prims.units.size(), 1u) << "one unit per case";
    EXPECT_EQ(scene.grid.griddedUnits, c.expectGrid ? 1 : 0);
    frame->bindAndClear();
    gl_test::enableAdditiveBlend();
    gl.UseProgram(program.name());
    TestStyle style;
    if (frameReach) {
      style.reach[0] = spec.insideReach;
      style.reach[1] = spec.outsideReach;
    }
    // Ownership does not depend on the corner join (it shapes only the depth of pixels
    // beyond a corner), so one join is enough.
    scene.draw(program, style, kSize, kSize);
    gl.UseProgram(0);
    const std::vector<float> px = frame->read();

    // The specialised program the effect would draw this scene with (its own records from
    // flat inputs, short neighbour lists written out) owns exactly the same pixels.
    LineSceneTraits traits = lineSceneTraits(scene.prims, scene.grid);
    traits.anyArc = c.cornerRadius > 0;
    LineVariant variant;
    EXPECT_TRUE(chooseLineVariant(style, traits, &variant));
    EXPECT_TRUE(fitLineVariant(queryLineProgramLimits(), &variant));
    fx::ShaderProgram special;
    std::string error;
    EXPECT_TRUE(shading_test::buildLineProgram(special, &error, kCountMain, &variant)) << error;
    frame->bindAndClear();
    gl.UseProgram(special.name());
    scene.draw(special, style, kSize, kSize);
    gl.UseProgram(0);
    gl_test::disableBlend();
    special.release();
    EXPECT_TRUE(frame->read() == px) << "the specialised program owns other pixels";
    if (variant.neighbours >= 0) ++writtenOut;

    const std::vector<PrimitiveRecord>& prims = scene.prims.prims;
    // Rounding cuts corners off the paths: a point of the path's inside within this distance
    // of the outline may lie outside the rounded outline.
    const float cornerCut = 2.5f * c.cornerRadius;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float hits = frame->at(px, x, y, 0);
        if (hits == 1.0f) ++n.owned;
        if (hits > 1.0f) {
          if (n.doubled < 5)
            ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " drawn " << hits;
          ++n.doubled;
        }
        const Vec2 p{x + 0.5f, y + 0.5f};
        float d = 1e9f;
        for (const PrimitiveRecord& pr : prims)
          d = std::min(d, shading_test::distanceToPrimitive(pr, p));
        // Half a pixel inside the reaches that the quads stop at.
        const float outside = frameReach ? spec.outsideReach : scene.outsideReach;
        const float inside = frameReach ? spec.insideReach : scene.insideReach;
        bool within = d <= outside - 0.5f;
        if (!within && d <= inside - 0.5f && d > cornerCut)
          within = insideUnit(scene.units.units[0], p);
        if (!within) continue;
        ++n.checked;
        if (hits == 0.0f) {
          if (n.missed < 5)
            ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " at " << d
                          << " px not drawn";
          ++n.missed;
        }
      }
    }
    return n;
  }

  fx::ShaderProgram program;
  GpuScene scene;
  int writtenOut = 0;  // cases whose specialised program compares without a loop
  std::unique_ptr<FloatTarget> frame;
};

}  // namespace

TEST_F(Ownership, EveryPixelWithinReachIsOwnedByExactlyOnePrimitive) {
  // A frame of four overlapping bars: merged, one unit with a square hole.
  const std::vector<Loop> frameBars = {rect(30, 30, 226, 70), rect(30, 186, 226, 226),
                                       rect(30, 30, 70, 226), rect(186, 30, 226, 226)};
  // A U whose prongs are 3 px apart: pixels of the gap are near both prongs.
  const Loop narrowU = {{40, 40},     {216, 40},    {216, 216},    {129.5f, 216},
                        {129.5f, 80}, {126.5f, 80}, {126.5f, 216}, {40, 216}};
  const std::vector<Case> cases = {
      {"convex heptagon, miter", {polygon(128, 128, 7, 100, 0.3f)}, 0, 0, false},
      {"convex heptagon, rounded", {polygon(128, 128, 7, 100, 0.3f)}, 0, 14, false},
      {"concave star, miter", {star(128, 128, 5, 110, 45, 0.2f)}, 0, 0, false},
      {"concave star, rounded", {star(128, 128, 5, 110, 45, 0.2f)}, 0, 5, false},
      {"hole (merged frame), miter", frameBars, 2, 0, false},
      {"hole (merged frame), rounded", frameBars, 2, 8, false},
      {"rotated thin rectangle", {rotatedRect(128, 128, 105, 14, 0.37f)}, 0, 0, false},
      {"rotated rectangle, rounded", {rotatedRect(128, 128, 90, 50, -1.1f)}, 0, 12, false},
      {"narrow gap", {narrowU}, 0, 0, false},
      // Corners turning by 120 to 160 degrees, as slices get where a host's composition is
      // stretched onto the output.
      {"acute triangle", {{{30, 40}, {226, 90}, {60, 200}}}, 0, 0, false},
      {"parallelogram", {{{20, 60}, {200, 40}, {236, 200}, {56, 220}}}, 0, 0, false},
      {"gear of 320 corners (grid), miter", {star(128, 128, 160, 108, 98, 0.01f)}, 0, 0, true},
      {"gear of 320 corners (grid), rounded", {star(128, 128, 160, 108, 98, 0.01f)}, 0, 3, true},
  };
  // First with the quads as built, then stopped at the frame's own reach.
  for (const bool frameReach : {false, true}) {
    std::printf("%s\n%-38s %5s %8s %8s %7s %7s\n",
                frameReach ? "quads stopped at the frame's reach (24 / 8 px)"
                           : "quads as built (reach 28.42 / 9.31 px)",
                "unit", "prims", "owned", "in reach", "missed", "doubled");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(frameReach ? "frame's reach" : "built reach");
      const Counts n = count(c, frameReach);
      std::printf("%-38s %5zu %8ld %8ld %7ld %7ld\n", c.name, scene.prims.prims.size(), n.owned,
                  n.checked, n.missed, n.doubled);
      EXPECT_EQ(n.doubled, 0);
      EXPECT_EQ(n.missed, 0);
      EXPECT_GT(n.checked, 3000);
    }
  }
  EXPECT_GE(writtenOut, 3);  // the rectangles and the grid units
}

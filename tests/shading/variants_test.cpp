// Specialised line programs draw the same bits as the general one. For a table of styles
// (every dash shape, no dashes, every colour effect, chase, glow on and off, both joins), the
// general program and the variant that chooseLineVariant picks for the same uniforms draw the
// same scenes (with and without a gridded unit, with narrow strips in which some lines fit
// nowhere and are left out) into float targets, compared pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostlib/gl_test_fixture.h"
#include "render/line_program.h"
#include "render/style_lists.h"
#include "test_scene.h"

using fx::gl;
using gl_test::FloatTarget;
using shading_test::GpuScene;
using shading_test::rotatedRect;
using shading_test::SceneSpec;
using shading_test::TestStyle;

namespace {

constexpr int kSize = 256;

Loop polygonAround(float cx, float cy, int corners, float r0, float r1, float angle) {
  Loop loop;
  for (int i = 0; i < corners; ++i) {
    const float a = angle + 6.2831853f * float(i) / float(corners);
    const float r = i % 2 == 0 ? r0 : r1;
    loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return loop;
}

struct Scene {
  const char* name;
  SceneSpec spec;
  bool gridded;       // expected: some unit has a grid
  bool arcs;          // expected: some primitive is a corner arc
  int neighbours;     // expected choice: the longest list, written out (0..12), or -1 (the loop);
                      // a gridded unit keeps no lists; with arcs, each kind's slots
  int arcNeighbours;  // of those, the arcs' slots
};

LineSceneTraits traitsOf(const GpuScene& scene) { return lineSceneTraits(scene.prims, scene.grid); }

std::vector<Scene> scenes() {
  SceneSpec sharp;
  // A concave star, a thin rotated bar and a merged ring with a hole: arcs-free corners,
  // convex and concave, several units.
  sharp.loops = {polygonAround(70, 80, 10, 60, 25, 0.2f), rotatedRect(180, 70, 60, 12, 0.5f),
                 rotatedRect(175, 185, 55, 45, -0.3f), rotatedRect(175, 185, 20, 15, 0.1f)};
  SceneSpec rounded = sharp;
  rounded.cornerRadius = 9;
  rounded.joinMode = 2;
  SceneSpec gear;
  gear.loops = {polygonAround(128, 128, 320, 108, 98, 0.01f)};
  // Four-sided slices only, some close together: at most three neighbours per primitive.
  SceneSpec quads;
  quads.loops = {rotatedRect(60, 60, 40, 20, 0.3f), rotatedRect(70, 110, 30, 10, -0.2f),
                 rotatedRect(180, 80, 50, 35, 0.9f), polygonAround(150, 190, 4, 50, 30, 0.4f)};
  // One wide square: no side near enough across, nor beyond a far end, for any glow's light.
  SceneSpec wide;
  wide.loops = {rotatedRect(128, 128, 110, 110, 0.05f)};
  SceneSpec roundedQuads = quads;
  roundedQuads.cornerRadius = 6;
  // Strips 9 to 12 px wide: the dashed middle line (6 to 11 px deep) has light in none of
  // them, so the glow part's variants leave it out. Squares of 15 px: their sides are
  // too short for the middle and inner lines, so the lines part leaves those out too.
  SceneSpec strips;
  strips.loops = {rotatedRect(70, 60, 55, 5, 0.3f), rotatedRect(150, 140, 70, 6, -0.6f),
                  rotatedRect(90, 205, 60, 4.5f, 0.05f)};
  SceneSpec roundedStrips = strips;
  roundedStrips.cornerRadius = 3;
  SceneSpec squares;
  for (int i = 0; i < 12; ++i)
    squares.loops.push_back(rotatedRect(40.0f + 58.0f * float(i % 4), 50.0f + 75.0f * float(i / 4),
                                        7.5f, 7.5f, 0.15f * float(i)));
  // (The rounded slices list up to 11 neighbours, at most 4 straight and at most 8 arc
  // pieces; a corner's two pieces take one slot where both are listed: 9 slots, 5 of arcs.)
  return {{"sharp corners", sharp, false, false, 9, 0},
          {"four-sided slices, rounded", roundedQuads, false, true, 9, 5},
          {"rounded, joined", rounded, false, true, 8, -1},
          {"gear with a grid", gear, true, false, 0, 0},
          {"four-sided slices", quads, false, false, 3, 0},
          {"one wide square", wide, false, false, 2, 0},
          {"narrow strips", strips, false, false, 3, 0},
          {"narrow strips, rounded", roundedStrips, false, true, 8, 5},
          {"small squares", squares, false, false, 3, 0}};
}

struct StyleCase {
  const char* name;
  float dashOn[3];
  float shape;
  float fx;  // colour effect as uFx.x
  float fxPhase;
  float chase;
  float glow;  // amount; sigma 7 px when above 0
  int join;
  int expectColorFx;
  float middleThickness = 5;  // px; 0 leaves the middle line out
  bool reaches = false;       // the frame's reaches set (quads stopped, the glow's window)
};

const StyleCase kStyles[] = {
    {"solid, nothing else", {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
    {"default-like: middle Rect dashed, glow", {0, 1, 0}, 0, 0, 0, 0, 0.6f, 0, 0},
    {"all Round, Rainbow Flow, chase", {1, 1, 1}, 1, 1, 0.3f, 1, 0.6f, 0, 1},
    {"middle Dot, Gradient, glow", {0, 1, 0}, 2, 2, 0.2f, 0, 0.8f, 1, 2},
    {"outer+inner Arrow, Pulse", {1, 0, 1}, 3, 3, 0.3f, 0, 0, 0, 3},
    {"middle Diamond, Alternate, chase", {0, 1, 0}, 4, 4, 1.2f, 1, 0, 1, 4},
    {"all Slant, Strobe, glow", {1, 1, 1}, 5, 5, 0.3f, 0, 1.2f, 0, 5},
    {"middle Double, Dash Colors, glow, round", {0, 1, 0}, 6, 6, 0.7f, 0, 0.6f, 1, 6},
    {"Dash Colors without dashes, chase", {0, 0, 0}, 4, 6, 0.7f, 1, 0, 0, 6},
    {"effect between elements takes no branch", {0, 1, 0}, 0, 1.5f, 0.4f, 0, 0.6f, 0, 0},
    {"effect beyond the last element", {0, 1, 0}, 0, 9.0f, 0.4f, 0, 0, 0, 6},
    {"tiny glow is still glow", {0, 0, 0}, 0, 0, 0, 1, 0.0005f, 0, 0},
    {"dashed middle line not drawn, outer dashed", {1, 1, 0}, 0, 0, 0, 0, 0.6f, 0, 0, 0},
    {"middle line at the threshold", {0, 1, 0}, 1, 0, 0, 0, 0.6f, 1, 0, 0.01f},
    {"middle Diamond, Dash Colors, glow to the reaches",
     {0, 1, 0},
     4,
     6,
     0,
     0,
     0.8f,
     0,
     6,
     5,
     true},
    {"solid, glow to the reaches", {0, 0, 0}, 0, 0, 0, 0, 0.8f, 1, 0, 5, true},
};

TestStyle styleOf(const StyleCase& c) {
  TestStyle s;
  s.th[0] = 4;
  s.th[1] = c.middleThickness;
  s.th[2] = 3;
  s.di[0] = 0;
  s.di[1] = 6;
  s.di[2] = 13;
  s.colour[0].a = 0.9f;
  s.colour[1].r = 0.2f;
  s.colour[2].a = 0.7f;
  s.dash[0] = 0.45f;
  s.dash[1] = 0.25f;
  s.dash[2] = c.shape;
  s.dash[3] = 1;
  std::memcpy(s.dashOn, c.dashOn, sizeof s.dashOn);
  s.glow[0] = c.glow;
  s.glow[1] = c.glow > 0.001f ? 7.0f : 0.5f;
  s.glow[2] = 1.3f;
  s.glow[3] = 0.95f;
  s.fx[0] = c.fx;
  s.fx[1] = c.fxPhase;
  s.fx[2] = c.chase;
  s.fx[3] = 0.35f;
  s.chaseWidth = 0.25f;
  s.join = c.join;
  if (c.reaches) {
    s.reach[0] = 24;
    s.reach[1] = 8;
  }
  return s;
}

// Both parts of every style case (the glow part only where the style has glow), each with
// the name its failures carry.
struct PartStyle {
  std::string name;
  LineStyle style;
};
std::vector<PartStyle> partStyles() {
  std::vector<PartStyle> out;
  for (const StyleCase& c : kStyles)
    for (LinePart part : {LinePart::kGlow, LinePart::kLines}) {
      if (part == LinePart::kGlow && c.glow == 0.0f) continue;
      out.push_back(
          {std::string(c.name) + (part == LinePart::kGlow ? " / glow part" : " / lines part"),
           linePartStyle(styleOf(c), part)});
    }
  return out;
}

// Of two pictures of the same size (RGBA floats): the pixels where the expected one has
// something drawn, and the pixels whose bits differ.
struct PixelCounts {
  long drawn = 0;
  long differing = 0;
};
PixelCounts countPixels(const std::vector<float>& expected, const std::vector<float>& actual) {
  PixelCounts n;
  for (size_t i = 0; i + 3 < expected.size() && i + 3 < actual.size(); i += 4) {
    if (expected[i + 3] != 0.0f || expected[i] + expected[i + 1] + expected[i + 2] != 0.0f)
      ++n.drawn;
    if (std::memcmp(&expected[i], &actual[i], 4 * sizeof(float)) != 0) ++n.differing;
  }
  return n;
}

class Variants : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
    target = std::make_unique<FloatTarget>(kSize, kSize);
    ASSERT_TRUE(target->ok());
    ASSERT_TRUE(shading_test::buildLineProgram(general, &error)) << error;
  }
  void TearDown() override {
    for (auto& entry : variants) entry.second->release();
    general.release();
    gl_test::disableBlend();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  fx::ShaderProgram* variantProgram(const LineVariant& v) {
    auto& slot = variants[{v.key(), v.interfaceBudget}];
    if (!slot) {
      slot = std::make_unique<fx::ShaderProgram>();
      std::string error;
      EXPECT_TRUE(shading_test::buildLineProgram(*slot, &error, std::string(), &v)) << error;
    }
    return slot.get();
  }

  std::vector<float> draw(fx::ShaderProgram& program, GpuScene& scene, const ::LineStyle& style) {
    target->bindAndClear();
    gl_test::enablePremultipliedBlend();
    gl.UseProgram(program.name());
    scene.draw(program, style, kSize, kSize);
    gl.UseProgram(0);
    gl_test::disableBlend();
    return target->read();
  }

  std::unique_ptr<FloatTarget> target;
  fx::ShaderProgram general;
  std::map<std::pair<int, int>, std::unique_ptr<fx::ShaderProgram>> variants;  // key, budget
};

TEST_F(Variants, ChosenVariantDrawsTheGeneralProgramsBits) {
  // Variants over rounded scenes with and without arc pieces that take their side's dashes
  // (a dashed line deeper than some arc's radius, or none), and glow parts with and without
  // corners that take their four primitives' dash glow (a dashed line on some arc, or none),
  // and with and without the dash glow of the sides across and beyond a far end (narrow
  // slices and short sides, or one wide square).
  int arcSidesOn = 0, arcSidesOff = 0, cornerGlowOn = 0, cornerGlowOff = 0;
  int acrossOn = 0, acrossOff = 0, farOn = 0, farOff = 0;
  int linesLeftOut[2] = {0, 0};  // lines left out by a variant, per part (kLines, kGlow)
  for (const Scene& sc : scenes()) {
    GpuScene scene;
    ASSERT_TRUE(scene.build(sc.spec)) << sc.name;
    ASSERT_EQ(scene.grid.griddedUnits > 0, sc.gridded) << sc.name;
    long sceneDrawn = 0;
    for (const StyleCase& c : kStyles) {
      SCOPED_TRACE(std::string(sc.name) + " / " + c.name);
      const TestStyle style = styleOf(c);
      // Both draws of a frame: the glow (when there is any), then the lines.
      for (LinePart part : {LinePart::kGlow, LinePart::kLines}) {
        if (part == LinePart::kGlow && c.glow == 0.0f) continue;
        SCOPED_TRACE(part == LinePart::kGlow ? "glow part" : "lines part");
        const LineStyle partStyle = linePartStyle(style, part);
        LineVariant v;
        ASSERT_TRUE(chooseLineVariant(partStyle, traitsOf(scene), &v));
        EXPECT_EQ(v.grid, sc.gridded);
        EXPECT_EQ(v.arcs, sc.arcs);
        EXPECT_EQ(v.neighbours, sc.neighbours);
        EXPECT_EQ(v.arcNeighbours, sc.arcNeighbours);
        EXPECT_EQ(v.loopRest, traitsOf(scene).maxNeighbours > 12);
        EXPECT_EQ(v.colorFx, c.expectColorFx);
        EXPECT_EQ(v.glow, part == LinePart::kGlow);
        if (v.arcs && v.dashed != 0) ++(v.arcSides ? arcSidesOn : arcSidesOff);
        if (v.arcs && v.dashed != 0 && v.glow) ++(v.cornerGlow ? cornerGlowOn : cornerGlowOff);
        if (v.dashed != 0 && v.glow) {
          ++(v.acrossGlow ? acrossOn : acrossOff);
          ++(v.farGlow ? farOn : farOff);
        }
        EXPECT_FALSE(!v.glow && v.cornerGlow) << "the corners' dash glow in the lines part";
        for (int i = 0; i < 3; ++i)
          if (style.th[i] > 0.01f && (v.drawn & 1 << i) == 0) ++linesLeftOut[v.glow ? 1 : 0];
        const std::vector<float> expected = draw(general, scene, partStyle);
        // Built for GL 4.1's guaranteed interface (records fetched in the fragment stage, the
        // style read from the uniform) and for this context's (all passed flat where they fit).
        long drawn = 0;
        LineProgramLimits guaranteed;
        guaranteed.queried = true;
        guaranteed.vertexOutputs = guaranteed.fragmentInputs = kGuaranteedLineInterfaceComponents;
        // With arcs, also slots that take either kind (what lists whose slots by kind would
        // be more than twelve get).
        std::vector<LineVariant> choices = {v};
        if (v.arcs && v.neighbours > 0 && !v.loopRest) {
          LineVariant eitherKind = v;
          eitherKind.neighbours = traitsOf(scene).maxNeighbours;
          eitherKind.arcNeighbours = -1;
          choices.push_back(eitherKind);
        }
        for (const LineVariant& choice : choices)
          for (const LineProgramLimits& limits : {guaranteed, queryLineProgramLimits()}) {
            SCOPED_TRACE("interface budget " + std::to_string(limits.budget()) + ", arc slots " +
                         std::to_string(choice.arcNeighbours));
            LineVariant fitted = choice;
            ASSERT_TRUE(fitLineVariant(limits, &fitted));
            const std::vector<float> actual = draw(*variantProgram(fitted), scene, partStyle);
            ASSERT_EQ(actual.size(), expected.size());
            long differing = 0;
            drawn = 0;
            for (size_t i = 0; i < expected.size(); i += 4) {
              if (expected[i + 3] != 0.0f ||
                  expected[i] + expected[i + 1] + expected[i + 2] != 0.0f)
                ++drawn;
              if (std::memcmp(&expected[i], &actual[i], 4 * sizeof(float)) != 0) {
                if (differing < 3)
                  ADD_FAILURE() << "pixel " << (i / 4) % kSize << "," << (i / 4) / kSize << ": "
                                << expected[i] << " " << expected[i + 1] << " " << expected[i + 2]
                                << " " << expected[i + 3] << " against " << actual[i] << " "
                                << actual[i + 1] << " " << actual[i + 2] << " " << actual[i + 3];
                ++differing;
              }
            }
            EXPECT_EQ(differing, 0);
          }
        if (part == LinePart::kLines) sceneDrawn += drawn;
      }
    }
    // Some styles leave nothing on the gear's 3 px sides (no whole dash fits), but every scene
    // must show lines in most of them.
    EXPECT_GT(sceneDrawn, 20000) << sc.name;
  }
  EXPECT_GT(arcSidesOn, 0);
  EXPECT_GT(arcSidesOff, 0);
  EXPECT_GT(cornerGlowOn, 0);
  EXPECT_GT(cornerGlowOff, 0);
  EXPECT_GT(acrossOn, 0);
  EXPECT_GT(acrossOff, 0);
  EXPECT_GT(farOn, 0);
  EXPECT_GT(farOff, 0);
  EXPECT_GT(linesLeftOut[0], 0);
  EXPECT_GT(linesLeftOut[1], 0);
}

// With a corner radius, a corner that hardly turns (or turns back on itself) stays sharp. The
// units whose straight sides all end at corner arcs draw with programs that leave sharp
// corners out, the unit with such a corner with one that has them, each in its run of
// consecutive units as the line pass draws them: the frame is the general program's, bit for
// bit, over every style and both parts. Drawn with a program without sharp corners, the unit
// with one comes out different.
TEST_F(Variants, UnitsRoundedAllRoundDrawWithoutSharpCornersAndKeepTheGeneralProgramsBits) {
  SceneSpec spec;
  // A pentagon whose vertex at the bottom turns by 0.025 rad (kept sharp), between two
  // rectangles rounded all round.
  const Loop nearlyStraight = {{88, 88}, {128, 87.5f}, {168, 88}, {168, 168}, {88, 168}};
  spec.loops = {rotatedRect(40, 45, 28, 22, 0.2f), nearlyStraight,
                rotatedRect(212, 210, 30, 24, -0.4f)};
  spec.cornerRadius = 9;
  GpuScene scene;
  ASSERT_TRUE(scene.build(spec));
  const LineSceneTraits traits = traitsOf(scene);
  ASSERT_TRUE(traits.anyArc);
  ASSERT_TRUE(traits.sharpEnds) << "the pentagon keeps a sharp corner";
  std::vector<UnitFit> units;
  unitFits(scene.prims, scene.grid.insideFit, units);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_FALSE(units[0].sharpEnds);
  EXPECT_TRUE(units[1].sharpEnds);
  EXPECT_FALSE(units[2].sharpEnds);
  long sharpDiffers = 0;
  for (const PartStyle& ps : partStyles()) {
    SCOPED_TRACE(ps.name);
    const LineStyle& partStyle = ps.style;
    const std::vector<float> expected = draw(general, scene, partStyle);
    // Each unit with its own program, then every unit with the one without sharp corners.
    for (bool allRound : {false, true}) {
      target->bindAndClear();
      gl_test::enablePremultipliedBlend();
      std::set<int> keys;
      for (const UnitFit& u : units) {
        LineSceneTraits runTraits = traits;
        runTraits.sharpEnds = u.sharpEnds && !allRound;
        LineVariant v;
        ASSERT_TRUE(chooseLineVariant(partStyle, runTraits, &v));
        ASSERT_TRUE(fitLineVariant(queryLineProgramLimits(), &v));
        EXPECT_EQ(v.sharpCorners, runTraits.sharpEnds);
        keys.insert(v.key());
        fx::ShaderProgram* program = variantProgram(v);
        gl.UseProgram(program->name());
        scene.draw(*program, partStyle, kSize, kSize, u.firstPrim, u.endPrim - u.firstPrim);
      }
      gl.UseProgram(0);
      gl_test::disableBlend();
      EXPECT_EQ(keys.size(), allRound ? 1u : 2u);
      const std::vector<float> actual = target->read();
      ASSERT_EQ(actual.size(), expected.size());
      const PixelCounts n = countPixels(expected, actual);
      if (allRound) {
        sharpDiffers += n.differing;
      } else {
        EXPECT_EQ(n.differing, 0);
        EXPECT_GT(n.drawn, 1000);
      }
    }
  }
  EXPECT_GT(sharpDiffers, 0) << "the sharp corner needs its program";
}

// A crowded unit (a rounded star whose lists hold more than twelve rivals) between two units
// whose lists are short: each class of units draws with the programs chosen for its own
// lists (its runs of consecutive units, as the line pass draws them), and the frame is the
// general program's, bit for bit, over every style and both parts.
TEST_F(Variants, EachListClassDrawsItsOwnUnitsWithTheGeneralProgramsBits) {
  SceneSpec spec;
  spec.loops = {rotatedRect(40, 45, 28, 22, 0.2f), polygonAround(128, 128, 10, 60, 25, 0.2f),
                rotatedRect(212, 210, 30, 24, -0.4f)};
  spec.cornerRadius = 9;
  GpuScene scene;
  ASSERT_TRUE(scene.build(spec));
  const LineSceneTraits traits = traitsOf(scene);
  ASSERT_GT(traits.maxNeighbours, 12) << "the star's lists are looped over";
  // Runs of consecutive primitives of one class: the two rectangles and the star between.
  struct Run {
    int first, end, listClass;
  };
  std::vector<Run> runs;
  const std::vector<uint8_t>& classes = scene.grid.listClass;
  ASSERT_EQ(classes.size(), scene.prims.prims.size());
  for (int k = 0; k < int(classes.size()); ++k) {
    if (runs.empty() || runs.back().listClass != classes[size_t(k)])
      runs.push_back({k, k, classes[size_t(k)]});
    runs.back().end = k + 1;
  }
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].listClass, kListsWrittenOut);
  EXPECT_EQ(runs[1].listClass, kListsLooped);
  EXPECT_EQ(runs[2].listClass, kListsWrittenOut);
  const ListShape& shortLists = scene.grid.classShapes[kListsWrittenOut];
  EXPECT_LE(shortLists.most, 12);
  EXPECT_TRUE(slotLayout(true, shortLists).byKind()) << "the rectangles' lists go by kind";
  for (const PartStyle& ps : partStyles()) {
    SCOPED_TRACE(ps.name);
    const LineStyle& partStyle = ps.style;
    const std::vector<float> expected = draw(general, scene, partStyle);
    target->bindAndClear();
    gl_test::enablePremultipliedBlend();
    std::set<int> keys;
    for (const Run& r : runs) {
      LineSceneTraits runTraits = traits;
      const ListShape& lists = traits.classShapes[r.listClass];
      runTraits.maxNeighbours = lists.most;
      runTraits.maxSegmentNeighbours = lists.segments;
      runTraits.maxArcNeighbours = lists.arcs;
      LineVariant v;
      ASSERT_TRUE(chooseLineVariant(partStyle, runTraits, &v));
      ASSERT_TRUE(fitLineVariant(queryLineProgramLimits(), &v));
      EXPECT_EQ(v.loopRest, r.listClass == kListsLooped);
      keys.insert(v.key());
      fx::ShaderProgram* program = variantProgram(v);
      gl.UseProgram(program->name());
      scene.draw(*program, partStyle, kSize, kSize, r.first, r.end - r.first);
    }
    gl.UseProgram(0);
    gl_test::disableBlend();
    EXPECT_EQ(keys.size(), 2u) << "one program per class";
    const std::vector<float> actual = target->read();
    ASSERT_EQ(actual.size(), expected.size());
    const PixelCounts n = countPixels(expected, actual);
    EXPECT_EQ(n.differing, 0);
    EXPECT_GT(n.drawn, 1000);
  }
}

TEST(VariantChoice, OutOfRangeShapeFallsBackOnlyWhenSomeLineIsDashed) {
  const float glow[4] = {0.6f, 7, 1, 1};
  const float fx[4] = {0, 0, 0, 0};
  const float none[3] = {0, 0, 0};
  const float middle[3] = {0, 1, 0};
  const struct {
    float shape;
    const float* dashOn;
    bool chosen;
    int dashShape;
  } cases[] = {
      {7, middle, false, 0}, {-2, middle, false, 0},   {NAN, middle, false, 0}, {7, none, true, -1},
      {6, middle, true, 6},  {-0.9f, middle, true, 0}, {5.6f, middle, true, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    ::LineStyle style;
    const float th[3] = {4, 5, 3};
    const float dash[4] = {0.5f, 0, c.shape, 1};
    std::copy(th, th + 3, style.th);
    std::copy(dash, dash + 4, style.dash);
    std::copy(c.dashOn, c.dashOn + 3, style.dashOn);
    std::copy(glow, glow + 4, style.glow);
    std::copy(fx, fx + 4, style.fx);
    LineVariant v;
    EXPECT_EQ(chooseLineVariant(style, LineSceneTraits(), &v), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(v.dashShape, c.dashShape);
    }
  }
}

TEST(VariantChoice, SceneTraitsAndLinesSetTheirSwitches) {
  const float dash[4] = {0.5f, 0, 0, 1};
  const float glow[4] = {0.6f, 7, 1, 1};
  const float fx[4] = {0, 0, 0, 0};
  const struct {
    float th[3];
    float dashOn[3];
    int maxNeighbours;
    int drawn, dashed, neighbours;
  } cases[] = {
      {{4, 5, 3}, {0, 1, 0}, 3, 7, 2, 3},        {{0, 5, 0.01f}, {1, 1, 0}, 4, 2, 3, 4},
      {{NAN, 0, 1}, {0, 0, 1}, 0, 5, 4, 0},      {{1, 1, 1}, {0, 0, 0}, 5, 7, 0, 5},
      {{1, 1, 1}, {0, 0, 0}, 12, 7, 0, 12},      {{1, 1, 1}, {0, 0, 0}, 13, 7, 0, 8},
      {{1, 1, 1}, {0.6f, 0.5f, 0}, 32, 7, 1, 8},
  };
  for (const auto& c : cases) {
    LineSceneTraits traits;
    traits.anyGrid = false;
    traits.anyArc = c.maxNeighbours == 0;
    traits.maxNeighbours = c.maxNeighbours;
    ::LineStyle style;
    std::copy(c.th, c.th + 3, style.th);
    std::copy(dash, dash + 4, style.dash);
    std::copy(c.dashOn, c.dashOn + 3, style.dashOn);
    std::copy(glow, glow + 4, style.glow);
    std::copy(fx, fx + 4, style.fx);
    LineVariant v;
    ASSERT_TRUE(chooseLineVariant(style, traits, &v));
    EXPECT_EQ(v.drawn, c.drawn);
    EXPECT_EQ(v.dashed, c.dashed);
    EXPECT_EQ(v.neighbours, c.neighbours);
    EXPECT_EQ(v.loopRest, c.maxNeighbours > 12) << "eight written out, the rest looped";
    EXPECT_EQ(v.arcs, traits.anyArc);
    EXPECT_FALSE(v.grid);
  }
}

// With corner arcs each kind of neighbour has slots of its own: as many as the most of it in
// any one list, written out while both together fit the twelve; beyond, lists of up to twelve
// are written out in slots that take either kind, and longer lists get eight such slots and a
// loop over the rest.
TEST(VariantChoice, ArcAndSegmentNeighboursTakeSlotsOfTheirOwn) {
  const struct {
    bool arcs;
    int most, mostArcs, mostSegments;
    int neighbours, arcNeighbours;
  } cases[] = {
      {true, 11, 8, 4, 12, 8},   // a rounded 10 px strip: two sides, eight arc pieces, two ends
      {true, 11, 8, 5, 11, -1},  // thirteen slots by kind: eleven that take either kind
      {true, 13, 8, 5, 8, -1},   // lists longer than twelve: eight either kind, the rest looped
      {true, 3, 0, 3, 3, 0},     // arcs elsewhere, none in any list
      {true, 6, 6, 6, 12, 6},    // either kind anywhere
      {true, 0, 0, 0, 0, 0},     // no lists
      {false, 5, 0, 5, 5, 0},    // no arcs: one kind
  };
  for (const auto& c : cases) {
    LineSceneTraits traits;
    traits.anyGrid = false;
    traits.anyArc = c.arcs;
    traits.maxNeighbours = c.most;
    traits.maxArcNeighbours = c.mostArcs;
    traits.maxSegmentNeighbours = c.mostSegments;
    LineVariant v;
    ASSERT_TRUE(chooseLineVariant(::LineStyle{}, traits, &v));
    EXPECT_EQ(v.neighbours, c.neighbours) << c.most << " " << c.mostArcs << " " << c.mostSegments;
    EXPECT_EQ(v.arcNeighbours, c.arcNeighbours) << c.most;
  }
}

}  // namespace

namespace {

// A 100 px square with corners of this radius, as line primitives.
PrimitiveSet squareOf(float radius) {
  UnitList units;
  units.units.push_back({{Loop{{0, 100}, {100, 100}, {100, 0}, {0, 0}}}});
  PrimitiveSet set;
  buildPrimitives(units, radius, set);
  return set;
}

// No lists and no grids: the traits point into the grid they are made from, which must outlive
// them.
const AccelGrid kNoGrid;

// The style record of the three lines' thicknesses, depths (px) and dash flags, for a part.
::LineStyle lineStyleOf(const float (&th)[3], const float (&di)[3], const float (&dashOn)[3],
                        LinePart part = LinePart::kLines) {
  ::LineStyle style;
  std::copy(th, th + 3, style.th);
  std::copy(di, di + 3, style.di);
  std::copy(dashOn, dashOn + 3, style.dashOn);
  style.part = part;
  return style;
}

// Arc pieces take the side they continue as second side only where some dashed line lies at
// least as deep as the depth at which a convex arc's line may end (a little less than its
// radius: a rounded square of radius 10 ends its arcs' lines just short of 10 px).
TEST(VariantChoice, ArcPiecesTakeTheirSidesForDashedLinesDeeperThanTheirRadius) {
  const PrimitiveSet rounded = squareOf(10.0f);
  const float ends = arcLineEnds(rounded);
  EXPECT_GT(ends, 9.9f);
  EXPECT_LT(ends, 10.0f);
  EXPECT_EQ(arcLineEnds(squareOf(0.0f)), kNoArcLineEnd);

  const struct {
    bool arcs;
    float di1, th1;  // the middle line's depth and thickness, px
    float dashOn[3];
    bool arcSides;
  } cases[] = {
      {true, 6, 5, {0, 1, 0}, false},   // centred at 8.5
      {true, 7, 6, {0, 1, 0}, true},    // at 10
      {true, 7, 6, {0, 0, 0}, false},   // solid: a band's glow follows the arc
      {true, 7, 6, {1, 0, 0}, false},   // only the outer line dashed, at 2
      {false, 7, 6, {0, 1, 0}, false},  // no arcs
      {true, NAN, 6, {0, 1, 0}, true},  // a depth that is not a number: on, to be safe
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.di1 << " " << c.th1 << " " << c.dashOn[1]);
    LineSceneTraits traits = lineSceneTraits(rounded, kNoGrid);
    traits.anyArc = c.arcs;
    LineVariant v;
    ASSERT_TRUE(chooseLineVariant(lineStyleOf({4, c.th1, 3}, {0, c.di1, 0}, c.dashOn), traits, &v));
    EXPECT_EQ(v.arcSides, c.arcSides);
    EXPECT_NE(v.defines().find(c.arcSides ? "FX_ARC_SIDES 1" : "FX_ARC_SIDES 0"),
              std::string::npos);
  }
}

// A rounded corner's pixels take the dash glow of its four primitives only in the glow part,
// and only where some dashed line is centred shallower than the largest radius of a convex
// corner between two straight sides (the shader's test: depth < radius), where some corner's
// arc carries it.
TEST(VariantChoice, CornersTakeTheirPrimitivesDashGlowForDashedLinesOnTheirArcs) {
  const PrimitiveSet rounded = squareOf(10.0f);
  EXPECT_NEAR(cornerGlowRadius(rounded), 10.0f, 1e-3f);
  EXPECT_EQ(cornerGlowRadius(squareOf(0.0f)), 0.0f);

  const struct {
    bool arcs;
    LinePart part;
    float di1, th1;  // the middle line's depth and thickness, px
    float dashOn[3];
    bool cornerGlow;
  } cases[] = {
      {true, LinePart::kGlow, 6, 5, {0, 1, 0}, true},      // centred at 8.5
      {true, LinePart::kGlow, 6.9f, 6, {0, 1, 0}, true},   // at 9.9
      {true, LinePart::kGlow, 7.5f, 6, {0, 1, 0}, false},  // at 10.5: the corner is sharp there
      {true, LinePart::kLines, 6, 5, {0, 1, 0}, false},    // no glow in the lines part
      {true, LinePart::kGlow, 6, 5, {0, 0, 0}, false},     // solid: a band's glow has no dashes
      {false, LinePart::kGlow, 6, 5, {0, 1, 0}, false},    // no arcs
      {true, LinePart::kGlow, NAN, 6, {0, 1, 0}, false},   // not a number: the test fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.di1 << " " << c.th1 << " " << c.dashOn[1] << " "
                                    << (c.part == LinePart::kGlow ? "glow" : "lines"));
    LineSceneTraits traits = lineSceneTraits(rounded, kNoGrid);
    traits.anyArc = c.arcs;
    LineVariant v;
    ASSERT_TRUE(
        chooseLineVariant(lineStyleOf({0, c.th1, 0}, {0, c.di1, 0}, c.dashOn, c.part), traits, &v));
    EXPECT_EQ(v.cornerGlow, c.cornerGlow);
    EXPECT_NE(v.defines().find(c.cornerGlow ? "FX_CORNER_GLOW 1" : "FX_CORNER_GLOW 0"),
              std::string::npos);
  }

  // A concave rounded corner carries every line inside its unit on its arc: a line deeper
  // than the radius takes the corner's dash glow there too.
  UnitList ellUnits;
  ellUnits.units.push_back({{Loop{{0, 100}, {100, 100}, {100, 50}, {50, 50}, {50, 0}, {0, 0}}}});
  PrimitiveSet ell;
  buildPrimitives(ellUnits, 10.0f, ell);
  EXPECT_NEAR(concaveGlowRadius(ell), 10.0f, 1e-3f);
  EXPECT_EQ(concaveGlowRadius(rounded), 0.0f);
  for (const float dashed : {1.0f, 0.0f}) {
    LineVariant v;
    const float dashOn[3] = {0, dashed, 0};
    // 12 to 18 px deep: beyond the radius, within the arms' fit (25 px).
    ASSERT_TRUE(chooseLineVariant(lineStyleOf({0, 6, 0}, {0, 12, 0}, dashOn, LinePart::kGlow),
                                  lineSceneTraits(ell, kNoGrid), &v));
    EXPECT_EQ(v.cornerGlow, dashed > 0.5f);
  }
}

// The dash glow of the sides around an owner: in the glow part, for a dashed line, when in some
// unit where the line's band fits (its deepest fit at least the band's far edge, less 1 px) a
// straight side faces a primitive across it, or lies beyond the far end of a straight side,
// closer than twice the line's reach from a side (its far edge and five glow sigmas) and 1 px.
TEST(VariantChoice, SidesAroundTheOwnerSwitchOnWhereTheirGlowCanReachItsPixels) {
  // The middle line 6 to 11 px deep, sigma 7: a reach of 46 px, on below a gap of 93.
  const struct {
    float fit, across, far;  // one unit's gaps, px
    LinePart part;
    float dashOn[3];
    bool acrossGlow, farGlow;
  } cases[] = {
      {1e9f, 58, 1e30f, LinePart::kGlow, {0, 1, 0}, true, false},      // a narrow unit
      {1e9f, 1e30f, 40, LinePart::kGlow, {0, 1, 0}, false, true},      // a short side
      {1e9f, 92.9f, 92.9f, LinePart::kGlow, {0, 1, 0}, true, true},    // just within reach
      {1e9f, 93.1f, 93.1f, LinePart::kGlow, {0, 1, 0}, false, false},  // just beyond
      {10.1f, 58, 40, LinePart::kGlow, {0, 1, 0}, true, true},         // the band fits, just
      {9.9f, 58, 40, LinePart::kGlow, {0, 1, 0}, false, false},        // nowhere: no light
      {1e9f, 58, 40, LinePart::kLines, {0, 1, 0}, false, false},       // no glow in the lines part
      {1e9f, 58, 40, LinePart::kGlow, {0, 0, 0}, false, false},        // solid: no dashes
      {1e9f, NAN, NAN, LinePart::kGlow, {0, 1, 0}, true, true},        // not a number: kept in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.fit << " " << c.across << " " << c.far << " " << c.dashOn[1] << " "
                 << (c.part == LinePart::kGlow ? "glow" : "lines"));
    const std::vector<UnitSideGaps> gaps = {{1e9f, 1e30f, 1e30f}, {c.fit, c.across, c.far}};
    LineSceneTraits traits = lineSceneTraits(squareOf(0.0f), kNoGrid);
    traits.unitGaps = &gaps;
    ::LineStyle style = lineStyleOf({0, 5, 0}, {0, 6, 0}, c.dashOn, c.part);
    style.glow[1] = 7.0f;
    LineVariant v;
    ASSERT_TRUE(chooseLineVariant(style, traits, &v));
    EXPECT_EQ(v.acrossGlow, c.acrossGlow);
    EXPECT_EQ(v.farGlow, c.farGlow);
    EXPECT_NE(v.defines().find(c.acrossGlow ? "FX_ACROSS_GLOW 1" : "FX_ACROSS_GLOW 0"),
              std::string::npos);
    EXPECT_NE(v.defines().find(c.farGlow ? "FX_FAR_GLOW 1" : "FX_FAR_GLOW 0"), std::string::npos);
  }
  // Unknown gaps: both on.
  LineSceneTraits unknown;
  LineVariant v;
  ASSERT_TRUE(chooseLineVariant(lineStyleOf({0, 5, 0}, {0, 6, 0}, {0, 1, 0}, LinePart::kGlow),
                                unknown, &v));
  EXPECT_TRUE(v.acrossGlow);
  EXPECT_TRUE(v.farGlow);
}

// Every switch set has its own cache key: no field of the key runs into the next, whatever
// the lengths of the shape and effect lists.
TEST(VariantChoice, EverySwitchSetHasItsOwnKey) {
  std::set<int> keys;
  long sets = 0;
  for (int grid = 0; grid < 2; ++grid)
    for (int neighbours = -1; neighbours <= 12; ++neighbours)
      for (int drawn = 0; drawn < 8; ++drawn)
        for (int dashed = 0; dashed < 8; ++dashed)
          for (int shape = -1; shape < kDashShapeCount; ++shape)
            for (int effect = 0; effect < kColorFxCount; ++effect)
              for (int flags = 0; flags < 512; ++flags) {
                // The loop over the rest only after comparisons written out; arc pieces that
                // take their sides, corners that take their primitives' glow and sides that
                // all end at corner arcs only with arcs.
                if ((flags & 8) != 0 && neighbours <= 0) continue;
                if ((flags & (16 | 32 | 256)) != 0 && (flags & 1) == 0) continue;
                LineVariant v;
                v.grid = grid != 0;
                v.arcs = (flags & 1) != 0;
                v.neighbours = neighbours;
                v.drawn = drawn;
                v.dashed = dashed;
                v.dashShape = shape;
                v.colorFx = effect;
                v.chase = (flags & 2) != 0;
                v.glow = (flags & 4) != 0;
                v.loopRest = (flags & 8) != 0;
                v.arcSides = (flags & 16) != 0;
                v.cornerGlow = (flags & 32) != 0;
                v.acrossGlow = (flags & 64) != 0;
                v.farGlow = (flags & 128) != 0;
                v.sharpCorners = (flags & 256) == 0;
                EXPECT_GE(v.key(), 0);
                keys.insert(v.key());
                ++sets;
              }
  EXPECT_EQ(long(keys.size()), sets);
}

}  // namespace

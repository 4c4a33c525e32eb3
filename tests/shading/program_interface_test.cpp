// The specialised line programs fit every driver: each one the looks and the defaults choose,
// over scenes with and without corner arcs and with 0..4 neighbours (and the loop), links, and
// its interface (vertex outputs, fragment inputs) stays within the budget it is built for:
// the 64 components GL 4.1 guarantees, and this context's own limits. The figure line_program gives
// for a variant is the one the driver reports for its stages, each linked on its own (separable),
// where the context has program interface queries (GL 4.3).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/shader_sources.h"
#include "host/looks.h"
#include "hostlib/gl_test_fixture.h"
#include "platform/gl_proc.h"
#include "render/line_program.h"
#include "render/style_lists.h"
#include "test_scene.h"

using fx::gl;

namespace {

// The style record a look writes (the default of "Look" is the first, with the chase light
// off): what the variant choice reads of it.
LineStyle styleOfLook(const LookPreset& look) {
  LineStyle s;
  s.th[0] = look.outerThickness;
  s.th[1] = look.middleThickness;
  s.th[2] = look.innerThickness;
  s.di[0] = look.outerDistance;
  s.di[1] = look.middleDistance;
  s.di[2] = look.innerDistance;
  const int dashed = dashedLineMask(look.dashedLine);
  for (int i = 0; i < 3; ++i) s.dashOn[i] = (dashed >> i & 1) != 0 ? 1.0f : 0.0f;
  s.dash[2] = float(look.dashShape);
  s.fx[0] = float(look.colorFx);
  s.glow[0] = look.glow;
  return s;
}

// Every variant the looks choose over the scene traits given.
std::vector<LineVariant> lookVariants(const std::vector<LineSceneTraits>& scenes) {
  std::map<int, LineVariant> byKey;
  for (const LookPreset& look : kLooks)
    for (const LineSceneTraits& traits : scenes)
      for (LinePart part : {LinePart::kGlow, LinePart::kLines}) {
        LineVariant v;
        if (chooseLineVariant(linePartStyle(styleOfLook(look), part), traits, &v))
          byKey[v.key()] = v;
      }
  std::vector<LineVariant> out;
  for (const auto& entry : byKey) out.push_back(entry.second);
  return out;
}

// Scenes without and with corner arcs, with neighbour lists of 0..12 and longer; with arcs,
// lists of mostly arcs (as rounded corners make them) and lists whose every entry may be of
// either kind.
std::vector<LineSceneTraits> sceneTraits(std::initializer_list<bool> arcChoices = {false, true}) {
  std::vector<LineSceneTraits> out;
  for (bool arcs : arcChoices)
    for (int neighbours = 0; neighbours <= 13; ++neighbours) {  // 13: more than are written out
      LineSceneTraits t;
      t.anyGrid = false;
      t.anyArc = arcs;
      t.maxNeighbours = t.maxArcNeighbours = t.maxSegmentNeighbours = neighbours;
      if (arcs) {
        t.maxArcNeighbours = 2 * neighbours / 3;
        t.maxSegmentNeighbours = std::min(neighbours, neighbours - t.maxArcNeighbours + 1);
        out.push_back(t);
        t.maxArcNeighbours = t.maxSegmentNeighbours = neighbours;
      }
      out.push_back(t);
    }
  return out;
}

// Program interface queries, resolved from the context (GL 4.3); null below.
struct InterfaceQueries {
  GLuint(FX_GL_APIENTRY* createShaderProgramv)(GLenum, GLsizei, const GLchar* const*) = nullptr;
  void(FX_GL_APIENTRY* getProgramInterfaceiv)(GLuint, GLenum, GLenum, GLint*) = nullptr;
  void(FX_GL_APIENTRY* getProgramResourceiv)(GLuint, GLenum, GLuint, GLsizei, const GLenum*,
                                             GLsizei, GLsizei*, GLint*) = nullptr;
  void(FX_GL_APIENTRY* getProgramResourceName)(GLuint, GLenum, GLuint, GLsizei, GLsizei*,
                                               GLchar*) = nullptr;
  bool ok() const {
    return createShaderProgramv && getProgramInterfaceiv && getProgramResourceiv &&
           getProgramResourceName;
  }
};

InterfaceQueries interfaceQueries() {
  InterfaceQueries q;
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  if (major * 10 + minor < 43) return q;
  auto get = [](const char* name) {
    GlProc p = resolveGlProc(name);
    return isPlausibleGlProc(p) ? p : nullptr;
  };
  q.createShaderProgramv =
      reinterpret_cast<decltype(q.createShaderProgramv)>(get("glCreateShaderProgramv"));
  q.getProgramInterfaceiv =
      reinterpret_cast<decltype(q.getProgramInterfaceiv)>(get("glGetProgramInterfaceiv"));
  q.getProgramResourceiv =
      reinterpret_cast<decltype(q.getProgramResourceiv)>(get("glGetProgramResourceiv"));
  q.getProgramResourceName =
      reinterpret_cast<decltype(q.getProgramResourceName)>(get("glGetProgramResourceName"));
  return q;
}

// Components of a separable one-stage program's active user inputs or outputs (built-ins
// left out), counted in whole vec4 locations, one per array element. -1 when it did not link.
int separableComponents(const InterfaceQueries& q, GLenum stage, const std::string& source,
                        GLenum interface) {
  const char* text = source.c_str();
  const GLuint program = q.createShaderProgramv(stage, 1, &text);
  GLint linked = 0;
  if (program != 0) gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    if (program != 0) gl.DeleteProgram(program);
    return -1;
  }
  GLint count = 0;
  q.getProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
  int locations = 0;
  for (GLint i = 0; i < count; ++i) {
    char name[64] = {};
    q.getProgramResourceName(program, interface, GLuint(i), GLsizei(sizeof name), nullptr, name);
    if (std::string(name).compare(0, 3, "gl_") == 0) continue;  // gl_Position, gl_FragCoord
    const GLenum props[] = {GL_ARRAY_SIZE};
    GLint size = 0;
    q.getProgramResourceiv(program, interface, GLuint(i), 1, props, 1, nullptr, &size);
    locations += size > 0 ? size : 1;
  }
  gl.DeleteProgram(program);
  return 4 * locations;
}

class ProgramInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
  }
  void TearDown() override { EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// Split by scenes without and with arcs, so that the two halves can build side by side.
class LookVariants : public ProgramInterface, public ::testing::WithParamInterface<bool> {};

TEST_P(LookVariants, EveryOneLinksAndFitsItsBudget) {
  GLint outputs = 0, inputs = 0;
  gl.GetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &outputs);
  gl.GetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &inputs);
  const LineProgramLimits limits = queryLineProgramLimits();
  EXPECT_EQ(limits.vertexOutputs, outputs);
  EXPECT_EQ(limits.fragmentInputs, inputs);
  ASSERT_GE(limits.budget(), kGuaranteedLineInterfaceComponents);
  LineProgramLimits guaranteed;
  guaranteed.queried = true;
  guaranteed.vertexOutputs = kGuaranteedLineInterfaceComponents;
  guaranteed.fragmentInputs = 128;
  const std::vector<LineVariant> variants = lookVariants(sceneTraits({GetParam()}));
  ASSERT_GT(variants.size(), 100u);
  for (const LineProgramLimits& budget : {guaranteed, limits}) {
    for (LineVariant v : variants) {
      SCOPED_TRACE(v.defines());
      EXPECT_TRUE(fitLineVariant(budget, &v));
      EXPECT_LE(lineInterfaceComponents(&v), budget.budget());
      fx::ShaderProgram program;
      std::string log;
      EXPECT_TRUE(shading_test::buildLineProgram(program, &log, std::string(), &v)) << log;
      program.release();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, LookVariants, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithArcs") : std::string("NoArcs");
                         });

// The figure matches the driver's own count for each interface there is: with and without
// arcs, 0..12 neighbours and the loop, both parts of a frame, and the general program.
TEST_F(ProgramInterface, ComponentsAreThoseTheDriverCounts) {
  const InterfaceQueries q = interfaceQueries();
  if (!q.ok()) GTEST_SKIP() << "no program interface queries (GL 4.3) in this context";
  std::vector<LineVariant> variants;
  LineProgramLimits guaranteed;
  guaranteed.queried = true;
  guaranteed.vertexOutputs = guaranteed.fragmentInputs = kGuaranteedLineInterfaceComponents;
  for (const LineProgramLimits& limits : {guaranteed, queryLineProgramLimits()})
    for (const LineSceneTraits& traits : sceneTraits())
      for (LinePart part : {LinePart::kGlow, LinePart::kLines}) {
        LineVariant v;
        ASSERT_TRUE(chooseLineVariant(linePartStyle(styleOfLook(kLooks[0]), part), traits, &v));
        ASSERT_TRUE(fitLineVariant(limits, &v));
        variants.push_back(v);
      }
  const std::string prelude = shaderSource("prelude.glsl");
  for (size_t i = 0; i <= variants.size(); ++i) {
    const LineVariant* v = i < variants.size() ? &variants[i] : nullptr;
    SCOPED_TRACE(v ? v->defines() : std::string("general program"));
    const LineProgramSources s = lineProgramSources(v);
    const std::string fragment = "#version 410 core\n" + prelude + s.fragmentBody;
    const int expected = lineInterfaceComponents(v);
    EXPECT_EQ(separableComponents(q, GL_VERTEX_SHADER, s.vertex, GL_PROGRAM_OUTPUT), expected);
    EXPECT_EQ(separableComponents(q, GL_FRAGMENT_SHADER, fragment, GL_PROGRAM_INPUT), expected);
  }
}

// The figures themselves: within 64 components every variant fits, the records that every
// fragment reads first, and lists longer than their records can take are looped over; with
// 128 (this machine's driver) a scene of four-sided slices passes every record and the style,
// and twelve arc neighbours fill the 32 locations. The general program passes only its
// two values.
TEST(ProgramInterfaceFigures, EachBudgetTakesWhatFitsAndTheGeneralPassesTwoLocations) {
  EXPECT_EQ(lineInterfaceComponents(nullptr), 8);
  for (int budget : {64, 128})
    for (bool arcs : {false, true})
      for (int n = -1; n <= 12; ++n)
        for (int a = arcs ? -1 : 0; a <= (arcs ? std::max(n, 0) : 0);
             a += a < 0 ? 1 : std::max(n / 2, 1)) {
          LineProgramLimits limits;
          limits.queried = true;
          limits.vertexOutputs = limits.fragmentInputs = budget;
          LineVariant v;
          v.arcs = arcs;
          v.neighbours = n;
          v.arcNeighbours = a;
          SCOPED_TRACE("budget " + std::to_string(budget) + ", arcs " + std::to_string(arcs) +
                       ", neighbours " + std::to_string(n) + ", arc slots " + std::to_string(a));
          ASSERT_TRUE(fitLineVariant(limits, &v));
          EXPECT_LE(lineInterfaceComponents(&v), budget);
          // Written out while the records fit: 2 + 3 + index texels + n + a locations (an arc
          // slot's second texel; every slot's when each takes either kind).
          const int ownership = 2 + (arcs ? 3 : 2) + (n + 3) / 4 + n + (a < 0 ? n : a);
          const bool written = !(n > 0 && 4 * ownership > budget);
          EXPECT_EQ(v.neighbours, written ? n : -1);
          EXPECT_EQ(v.arcNeighbours, written ? a : 0);
          const LineInterface f = lineInterfaceOf(&v);
          EXPECT_EQ(f.own & 5, 5) << "texels 0 and 2 always travel";
          if (budget == 128 && !arcs && n <= 4) {
            EXPECT_TRUE(f.style && f.unit && f.corner && f.cornerX);
            EXPECT_EQ(f.own, 63);
          }
        }
  LineVariant fullest;
  fullest.arcs = true;
  fullest.neighbours = 4;
  fullest.arcNeighbours = 4;
  fullest.interfaceBudget = 64;
  EXPECT_FALSE(lineInterfaceOf(&fullest).style) << "14 locations for ownership, 2 left";
  fullest.interfaceBudget = 128;
  const LineInterface f = lineInterfaceOf(&fullest);
  EXPECT_TRUE(f.style && f.unit && f.cornerX);
  EXPECT_FALSE(f.corner) << "the corner neighbours' texels are the last to travel";
  EXPECT_EQ(lineInterfaceComponents(&fullest), 120);
  fullest.neighbours = 12;
  fullest.arcNeighbours = 12;
  EXPECT_EQ(lineInterfaceComponents(&fullest), 128);
  // A straight segment's slot takes one location: the four of a rounded strip's twelve leave
  // room for more of the primitive's own texels.
  const int ownWithArcSlotsOnly = lineInterfaceOf(&fullest).own;
  fullest.arcNeighbours = 8;
  EXPECT_EQ(lineInterfaceComponents(&fullest), 128);
  EXPECT_NE(lineInterfaceOf(&fullest).own, ownWithArcSlotsOnly);
  fullest.arcNeighbours = 12;
  // A context below what even the loop needs refuses the variant without a build.
  LineProgramLimits small;
  small.queried = true;
  small.vertexOutputs = 16;
  small.fragmentInputs = 128;
  EXPECT_FALSE(fitLineVariant(small, &fullest));
}

}  // namespace

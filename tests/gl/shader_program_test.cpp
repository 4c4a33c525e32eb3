// ShaderProgram, the prelude, the default vertex stage and the composite draw on a real
// software context.
#include "gpu/shader_program.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "gpu/shader_sources.h"
#include "hostlib/gl_test_fixture.h"
#include "render/composite.h"
#include "render/style_lists.h"

namespace {

using fx::gl;

// Counts calls of a few table entries by swapping counting wrappers into fx::gl for the
// lifetime of the object.
struct CallCounter {
  // Static because the wrappers are captureless lambdas stored as plain function pointers, which
  // cannot reach an object. So one counter may live at a time: a nested one would save the
  // wrappers as the real functions, and they would call themselves without end.
  static int uniformLookups, shadersCreated, shadersDeleted;
  static decltype(fx::GlTable::GetUniformLocation) realGetUniformLocation;
  static decltype(fx::GlTable::CreateShader) realCreateShader;
  static decltype(fx::GlTable::DeleteShader) realDeleteShader;

  CallCounter() {
    uniformLookups = shadersCreated = shadersDeleted = 0;
    realGetUniformLocation = gl.GetUniformLocation;
    realCreateShader = gl.CreateShader;
    realDeleteShader = gl.DeleteShader;
    gl.GetUniformLocation = [](GLuint program, const GLchar* name) {
      ++uniformLookups;
      return realGetUniformLocation(program, name);
    };
    gl.CreateShader = [](GLenum type) {
      ++shadersCreated;
      return realCreateShader(type);
    };
    gl.DeleteShader = [](GLuint shader) {
      ++shadersDeleted;
      realDeleteShader(shader);
    };
  }
  ~CallCounter() {
    gl.GetUniformLocation = realGetUniformLocation;
    gl.CreateShader = realCreateShader;
    gl.DeleteShader = realDeleteShader;
  }
};
int CallCounter::uniformLookups = 0;
int CallCounter::shadersCreated = 0;
int CallCounter::shadersDeleted = 0;
decltype(fx::GlTable::GetUniformLocation) CallCounter::realGetUniformLocation = nullptr;
decltype(fx::GlTable::CreateShader) CallCounter::realCreateShader = nullptr;
decltype(fx::GlTable::DeleteShader) CallCounter::realDeleteShader = nullptr;

// Each test starts with the shared context current and must end with no GL error pending. TearDown
// also unbinds program and framebuffer, since the context and its state outlive the test.
class ShaderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
  }
  void TearDown() override {
    gl.UseProgram(0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
  }
};

const char* const kSolidBody = "out vec4 oCol;\nvoid main() { oCol = vec4(1.0); }\n";

TEST_F(ShaderProgramTest, UniformLocationsReachTheDriverOncePerName) {
  fx::ShaderProgram program;
  ASSERT_TRUE(fx::buildCompositeProgram(program));
  // Installed after the first build, so the count starts with the lookups below. The rebuild
  // further down runs while it is counting, so the final 4 also shows that building looks up no
  // uniform through the table.
  CallCounter counter;
  const GLint op = program.uniformLocation("uOp");
  EXPECT_GE(op, 0);
  EXPECT_EQ(program.uniformLocation("uOp"), op);
  EXPECT_EQ(program.uniformLocation("uMissing"), -1);
  EXPECT_EQ(program.uniformLocation("uMissing"), -1);
  EXPECT_EQ(program.uniformLocation("uO"), -1);  // a prefix of a cached name is another name
  // One lookup each for uOp, uMissing and uO. The repeated calls add nothing, so a missing name's
  // -1 is cached just like a found location.
  EXPECT_EQ(CallCounter::uniformLookups, 3);
  // A rebuild links a new program: the cache starts again.
  ASSERT_TRUE(fx::buildCompositeProgram(program));
  EXPECT_GE(program.uniformLocation("uOp"), 0);
  EXPECT_EQ(CallCounter::uniformLookups, 4);
  program.release();
}

// Each case breaks one step of the build and expects the log to begin with that step's tag. A good
// program is built first, so the test also shows that a failed build drops the old program instead
// of keeping it.
TEST_F(ShaderProgramTest, FailuresReportTheStageAndLeaveNoObjects) {
  struct Case {
    const char* what;
    const char* vertex;  // null: the default stage
    const char* body;
    const char* logPrefix;
  } const cases[] = {
      {"vertex stage", "#version 410 core\nvoid main() { gl_Position = nope; }\n", kSolidBody,
       "[vs] "},
      {"fragment stage", nullptr, "out vec4 oCol;\nvoid main() { oCol = ; }\n", "[fs] "},
      // Declared but never defined: compiles, fails to link.
      {"link", nullptr,
       "out vec4 oCol;\nfloat undefinedHelper();\nvoid main() { oCol = vec4(undefinedHelper()); "
       "}\n",
       "[link] "},
  };
  for (const Case& c : cases) {
    fx::ShaderProgram program;
    ASSERT_TRUE(fx::buildEffectProgram(program, kSolidBody));
    const GLuint previous = program.name();
    std::string log;
    // build takes complete sources, so the version line and the prelude are put in front of the
    // body here; buildEffectProgram is handed the bare body.
    std::string fragment =
        std::string("#version 410 core\n") + shaderSource("prelude.glsl") + c.body;
    // Created after the good build, so the shader counts below belong to the failing build alone.
    CallCounter counter;
    EXPECT_FALSE(
        program.build(c.vertex ? c.vertex : fx::fullscreenVertexSource(), fragment.c_str(), &log))
        << c.what;
    EXPECT_TRUE(program.empty()) << c.what;
    EXPECT_EQ(gl.IsProgram(previous), GL_FALSE) << c.what << ": old program kept";
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    // The size check after it asks for some message behind the tag.
    EXPECT_EQ(log.rfind(c.logPrefix, 0), 0u) << c.what << ": " << log;
    EXPECT_GT(log.size(), std::string(c.logPrefix).size()) << c.what;
    // Equal counts mean that each shader object made on the way to the failure was deleted again,
    // including a vertex shader that compiled before the fragment stage failed.
    EXPECT_EQ(CallCounter::shadersCreated, CallCounter::shadersDeleted) << c.what;
    EXPECT_EQ(program.uniformLocation("uOp"), -1);
    // The same failure through the effect's builder: false, nothing left.
    EXPECT_FALSE(fx::buildEffectProgram(program, c.body, c.vertex)) << c.what;
    EXPECT_TRUE(program.empty()) << c.what;
  }
}

// Covers release on a program that was never built, then twice in a row after a build. The GL name
// must be gone afterwards, not just the wrapper's record of it.
TEST_F(ShaderProgramTest, ReleaseIsSafeTwiceAndOnEmpty) {
  fx::ShaderProgram program;
  program.release();
  ASSERT_TRUE(fx::buildEffectProgram(program, kSolidBody));
  const GLuint name = program.name();
  EXPECT_EQ(gl.IsProgram(name), GL_TRUE);
  program.release();
  program.release();
  EXPECT_TRUE(program.empty());
  EXPECT_EQ(gl.IsProgram(name), GL_FALSE);
}

// Draws `body` with the default vertex stage into a float target and reads it back.
std::vector<float> drawFloat(const char* body, int width, int height, GLuint vertexArray) {
  // An empty result means the program did not build, so callers assert on that before they index
  // the pixels. The target is RGBA32F, so values outside 0..1, such as the style numbers, come
  // back unclamped.
  fx::ShaderProgram program;
  std::vector<float> none;
  if (!fx::buildEffectProgram(program, body)) return none;
  gl_test::Target target(width, height, GL_RGBA32F);
  target.bindAndClear(0, 0, 0, 0);
  gl.UseProgram(program.name());
  gl.BindVertexArray(vertexArray);
  // The callers' vertex array has no attributes or buffers set up; it is there because a core
  // context refuses to draw without one. The vertex stage has to produce the three positions
  // itself.
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  gl.BindVertexArray(0);
  // Unbound before release: GL merely marks a program for deletion while it is still in use.
  gl.UseProgram(0);
  std::vector<float> px = target.read();
  program.release();
  return px;
}

// With w = 20 and h = 10, pixel (0, 0) must read (0.025, 0.05) and pixel (19, 9) must read (0.975,
// 0.95). Alpha 1 proves that the pixel was covered, since the target was cleared to 0.
TEST_F(ShaderProgramTest, DefaultVertexStageCoversTheViewportWithUvZeroToOne) {
  GLuint vertexArray = 0;
  gl.GenVertexArrays(1, &vertexArray);
  const int w = 20, h = 10;
  const std::vector<float> px =
      drawFloat("in vec2 vUV;\nout vec4 oCol;\nvoid main() { oCol = vec4(vUV, 0.0, 1.0); }\n", w, h,
                vertexArray);
  ASSERT_FALSE(px.empty());
  // Used just for the index arithmetic of at(), which needs the width; its own pixels are not
  // read.
  gl_test::Target layout(w, h, GL_RGBA32F);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Interpolated at pixel centres; 1e-5 covers float interpolation.
      EXPECT_NEAR(layout.at(px, x, y, 0), (x + 0.5f) / w, 1e-5f) << x << "," << y;
      EXPECT_NEAR(layout.at(px, x, y, 1), (y + 0.5f) / h, 1e-5f) << x << "," << y;
      EXPECT_EQ(layout.at(px, x, y, 3), 1.0f) << x << "," << y;
    }
  }
  gl.DeleteVertexArrays(1, &vertexArray);
}

// gl_FragCoord.x is 0.5, 1.5 and 2.5 at the three pixel centres, so int() gives the case numbers
// 0, 1 and 2.
TEST_F(ShaderProgramTest, PreludeFunctionsGiveTheirValues) {
  // One pixel per case; each case writes one value into red.
  const char* body = R"(
out vec4 oCol;
void main() {
  int i = int(gl_FragCoord.x);
  float v = 0.0;
  if (i == 0) v = hsv2rgb(vec3(0.0, 1.0, 1.0)).r;          // red: 1
  if (i == 1) v = hsv2rgb(vec3(1.0 / 3.0, 1.0, 0.5)).g;    // green at half value: 0.5
  if (i == 2) v = hsv2rgb(vec3(0.7, 0.0, 0.8)).b;          // grey: 0.8
  oCol = vec4(v, 0.0, 0.0, 1.0);
})";
  GLuint vertexArray = 0;
  gl.GenVertexArrays(1, &vertexArray);
  const std::vector<float> px = drawFloat(body, 3, 1, vertexArray);
  gl.DeleteVertexArrays(1, &vertexArray);
  ASSERT_FALSE(px.empty());
  const float expected[] = {1.0f, 0.5f, 0.8f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[size_t(i) * 4], expected[i], 1e-5f) << "case " << i;
}

TEST_F(ShaderProgramTest, StyleListDefinesGiveTheShaderTheHostNumbers) {
  // Each #define of the style lists, read by the shader, against the constant the host
  // writes into the parameter store and the uniforms.
  struct Case {
    const char* define;
    int value;
  };
  // A row's index is also the pixel column that shows its value. A define missing from the shader
  // text stops the build, which shows up as the empty result below.
  const Case cases[] = {
      {"FX_DASH_RECT", kDashRect},
      {"FX_DASH_ROUND", kDashRound},
      {"FX_DASH_DOT", kDashDot},
      {"FX_DASH_ARROW", kDashArrow},
      {"FX_DASH_DIAMOND", kDashDiamond},
      {"FX_DASH_SLANT", kDashSlant},
      {"FX_DASH_DOUBLE", kDashDouble},
      {"FX_DASH_SHAPE_COUNT", kDashShapeCount},
      {"FX_COLORFX_NONE", kColorFxNone},
      {"FX_COLORFX_RAINBOW_FLOW", kColorFxRainbowFlow},
      {"FX_COLORFX_GRADIENT", kColorFxGradient},
      {"FX_COLORFX_PULSE", kColorFxPulse},
      {"FX_COLORFX_ALTERNATE", kColorFxAlternate},
      {"FX_COLORFX_STROBE", kColorFxStrobe},
      {"FX_COLORFX_DASH_COLORS", kColorFxDashColors},
      {"FX_COLORFX_COUNT", kColorFxCount},
      {"FX_JOIN_MITER", kJoinMiter},
      {"FX_JOIN_ROUND", kJoinRound},
      {"FX_JOIN_COUNT", kCornerJoinCount},
  };
  const int n = static_cast<int>(std::size(cases));
  std::string body = std::string(kStyleListDefines) +
                     "out vec4 oCol;\nvoid main() {\n  int i = int(gl_FragCoord.x);\n"
                     "  float v = -1.0;\n";
  // Adds one line per case, for example "if (i == 0) v = float(FX_DASH_RECT);". A column that no
  // line matches keeps -1.
  for (int i = 0; i < n; ++i)
    body += "  if (i == " + std::to_string(i) + ") v = float(" + cases[i].define + ");\n";
  body += "  oCol = vec4(v, 0.0, 0.0, 1.0);\n}\n";
  GLuint vertexArray = 0;
  gl.GenVertexArrays(1, &vertexArray);
  const std::vector<float> px = drawFloat(body.c_str(), n, 1, vertexArray);
  gl.DeleteVertexArrays(1, &vertexArray);
  ASSERT_FALSE(px.empty()) << body;
  // Compared exactly: whole numbers up to 2^24 have an exact 32-bit float form.
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(px[size_t(i) * 4], float(cases[i].value)) << cases[i].define;
}

class CompositeTest : public ShaderProgramTest {
 protected:
  // A 16x8 picture in a 32x16 texture; the padding is a loud colour that must never show.
  static constexpr int kW = 16, kH = 8, kHwW = 32, kHwH = 16;

  void SetUp() override {
    ShaderProgramTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // code below would go on to call GL without a usable context.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fx::buildCompositeProgram(program));
    gl.GenVertexArrays(1, &vertexArray);
    std::vector<unsigned char> texels(size_t(kHwW) * kHwH * 4);
    for (int y = 0; y < kHwH; ++y) {
      for (int x = 0; x < kHwW; ++x) {
        unsigned char* t = &texels[(size_t(y) * kHwW + x) * 4];
        const bool inside = x < kW && y < kH;
        // Inside the picture, red goes up to 15 * 16 = 240 and green to 7 * 32 = 224, so both fit
        // a byte and each texel has its own red and green pair. A shifted or flipped copy
        // therefore shows. The padding is opaque magenta.
        t[0] = inside ? static_cast<unsigned char>(x * 16) : 255;
        t[1] = inside ? static_cast<unsigned char>(y * 32) : 0;
        t[2] = inside ? 100 : 255;
        t[3] = inside ? 200 : 255;
      }
    }
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // Linear filtering returns a texel unchanged only at its centre, so a slightly wrong scale
    // would mix in neighbours and fail the exact comparison.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kHwW, kHwH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    gl.DeleteTextures(1, &texture);
    gl.DeleteVertexArrays(1, &vertexArray);
    program.release();
    // Called last, so its GetError check also covers the deletions above.
    ShaderProgramTest::TearDown();
  }

  fx::ShaderProgram program;
  GLuint vertexArray = 0;
  GLuint texture = 0;
};

// The used part is 16/32 by 8/16, so both scales are 0.5. The target has the picture's size, and
// its pixel (x, y) must show texel (x, y). It is cleared to an unrelated colour first, so undrawn
// pixels or a blend with the old contents would be noticed.
TEST_F(CompositeTest, CopiesTheUsedPartOfAPaddedTextureAtAnOpacity) {
  for (float opacity : {1.0f, 0.5f}) {
    gl_test::Target target(kW, kH, GL_RGBA8);
    target.bindAndClear(0.2f, 0.9f, 0.4f, 1.0f);
    fx::drawComposite(program, vertexArray, texture, float(kW) / kHwW, float(kH) / kHwH, opacity);
    EXPECT_EQ(gl.IsEnabled(GL_BLEND), GL_FALSE);  // the draw leaves blending alone
    const std::vector<float> px = target.read();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // At x = 3 red is 48/255; with opacity 0.5 the target must hold about 24/255. Alpha is
        // scaled like the colours, from 200 to 100.
        const float input[4] = {x * 16 / 255.0f, y * 32 / 255.0f, 100 / 255.0f, 200 / 255.0f};
        for (int c = 0; c < 4; ++c) {
          // Opacity 1 is exact; half scales every channel, rounding to the nearest step.
          EXPECT_NEAR(target.at(px, x, y, c), input[c] * opacity, opacity == 1 ? 0 : 0.6f / 255)
              << x << "," << y << " channel " << c << " opacity " << opacity;
        }
      }
    }
  }
}

// The target is cleared to full blue, while the picture's blue is 100, so a draw would change the
// channel checked here. One call passes texture 0, the other a program that was never built;
// TearDown further requires that neither raised a GL error.
TEST_F(CompositeTest, DrawsNothingWithoutTextureOrProgram) {
  gl_test::Target target(kW, kH, GL_RGBA8);
  target.bindAndClear(0.0f, 0.0f, 1.0f, 1.0f);
  fx::drawComposite(program, vertexArray, 0, 0.5f, 0.5f, 1.0f);
  fx::ShaderProgram empty;
  fx::drawComposite(empty, vertexArray, texture, 0.5f, 0.5f, 1.0f);
  const std::vector<float> px = target.read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(target.at(px, x, y, 2), 1.0f) << x << "," << y;
}

}  // namespace

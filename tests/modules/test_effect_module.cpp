// A test-only effect behind the real host interface and frame driver, built into its own
// module (MarovesqueTestEffect) and loaded by host-level tests exactly like the real one.
// Its "Mode" chooses a way to fail; its "Report" text tells the host what the driver handed
// to the hooks. Its clock is the host's time (code 20), so time steps are exact in tests.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ffgl/registration.h"
#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "host/fx_plugin.h"

namespace {

using fx::gl;

enum Mode : int {
  kDraw = 0,      // clears the frame to opaque green and reports
  kInitFails,     // onGlInit answers false
  kInitThrows,    // onGlInit throws
  kProgramFails,  // onGlInit builds a program that does not compile
  kRenderThrows,  // onRender disturbs the GL state, then throws
  kMessyState,    // onRender disturbs the GL state and returns
};

enum Row : int { kRowMode = 0, kRowReport, kRowCount };

const fx::ParamDef kRows[kRowCount] = {
    {"Mode", static_cast<std::int32_t>(fx::ParamType::Option), 0, 0, 0, "",
     "draw|init fails|init throws|program fails|render throws|messy state", 0},
    {"Report", static_cast<std::int32_t>(fx::ParamType::Text), 0, 0, 0, "", "", 0},
};
const fx::PluginDesc kDesc = {kRows, kRowCount};

class TestEffect : public fx::FxPlugin {
 public:
  TestEffect() : fx::FxPlugin(kDesc) {}

  bool onGlInit() override {
    ++initCalls_;
    publish();
    switch (mode()) {
      case kInitFails:
        return false;
      case kInitThrows:
        throw std::runtime_error("test effect: init");
      case kProgramFails:
        return fx::buildEffectProgram(program_, "out vec4 oCol;\nvoid main() { oCol = ; }\n");
      default:
        break;
    }
    if (!fx::buildEffectProgram(program_, "out vec4 oCol;\nvoid main() { oCol = vec4(1.0); }\n"))
      return false;
    gl.GenTextures(1, &texture_);
    gl.GenBuffers(1, &buffer_);
    gl.GenVertexArrays(1, &vertexArray_);
    gl.GenFramebuffers(1, &framebuffer_);
    return true;
  }

  void onGlDeinit() override {
    ++deinitCalls_;
    program_.release();
    if (texture_) gl.DeleteTextures(1, &texture_);
    if (buffer_) gl.DeleteBuffers(1, &buffer_);
    if (vertexArray_) gl.DeleteVertexArrays(1, &vertexArray_);
    if (framebuffer_) gl.DeleteFramebuffers(1, &framebuffer_);
    texture_ = buffer_ = vertexArray_ = framebuffer_ = 0;
    publish();
  }

  void onRender(const fx::FrameInfo& frame) override {
    ++renderCalls_;
    last_ = frame;
    publish();
    if (mode() == kDraw) {
      gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      return;
    }
    disturb();
    if (mode() == kRenderThrows) throw std::runtime_error("test effect: render");
  }

 protected:
  double clockSeconds() const override { return hostTime(); }

 private:
  int mode() const { return static_cast<int>(value(kRowMode)); }

  // Leaves every item of the host's fixed state changed.
  void disturb() {
    gl.UseProgram(program_.name());
    gl.BindVertexArray(vertexArray_);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    for (int unit = 0; unit < 8; ++unit) {
      gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
      gl.BindTexture(GL_TEXTURE_2D, texture_);
    }
    gl.ActiveTexture(GL_TEXTURE5);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.Viewport(1, 2, 3, 4);
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 1, 1);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_FRONT_AND_BACK);
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.Enable(GL_INVALID_ENUM);  // leaves an error pending for the guard to drain
  }

  // key=value pairs the tests parse; doubles with all their digits.
  void publish() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "init=%d deinit=%d render=%d frame=%lld time=%.17g dt=%.9g beat=%.17g "
                  "bpm=%.9g jump=%d tex=%u maxu=%.9g maxv=%.9g w=%u h=%u "
                  "vp=%d,%d,%d,%d fbo=%u",
                  initCalls_, deinitCalls_, renderCalls_, static_cast<long long>(last_.frameIndex),
                  last_.time, double(last_.dt), last_.beat, double(last_.bpm),
                  last_.timeJump ? 1 : 0, last_.inputTexture, double(last_.maxU),
                  double(last_.maxV), last_.inputWidth, last_.inputHeight, last_.viewportX,
                  last_.viewportY, last_.viewportWidth, last_.viewportHeight,
                  last_.hostFramebuffer);
    setRowText(kRowReport, text);
  }

  fx::ShaderProgram program_;
  GLuint texture_ = 0, buffer_ = 0, vertexArray_ = 0, framebuffer_ = 0;
  int initCalls_ = 0, deinitCalls_ = 0, renderCalls_ = 0;
  fx::FrameInfo last_;
};

ffgl::FFResult createTestEffect(ffgl::Plugin** out) {
  *out = new TestEffect();
  return ffgl::kSuccess;
}

ffgl::Registration makeRegistration() {
  ffgl::Registration r;
  r.uniqueId = "Tfx1";
  r.name = "Test Effect";
  r.createInstance = createTestEffect;
  return r;
}

const bool kRegistered = ffgl::registerPlugin(makeRegistration());

}  // namespace

/*
 * Gives shading tests a process-wide GL context, float render targets, program building and blend
 * modes, all working through the shared fx::gl table. ensureGlContext must succeed first, because
 * everything else that draws or builds calls through that table. A test then clears a FloatTarget,
 * draws into it and reads the pixels back. Blend state and the framebuffer binding persist between
 * calls, so each test sets what it needs.
 */
#include "gl_fixture.h"

#include "gpu/shader_sources.h"
#include "hostlib/gl_host.h"

namespace shading_test {

bool ensureGlContext(std::string* error) {
  // hostlib's context (EGL surfaceless, 4.1 core) for the whole process; the table must reach
  // the framebuffer and instanced-draw groups the shaders under test are driven with.
  static hostlib::GlContext context;
  static bool tried = false;
  static bool ok = false;
  static std::string reason;
  // One attempt per process: a failure is remembered with its reason and not retried.
  if (!tried) {
    tried = true;
    ok = context.create(&reason);
    // The table is loaded only once a context exists, since entry points are looked up against it.
    if (ok && (!fx::loadGlTable() || !fx::gl.GenFramebuffers || !fx::gl.DrawArraysInstanced)) {
      ok = false;
      reason = "GL function table incomplete for " + context.versionText();
    }
  }
  if (error) *error = reason;
  return ok;
}

FloatTarget::FloatTarget(int width, int height) : width_(width), height_(height) {
  using fx::gl;
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenFramebuffers(1, &framebuffer_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  // An incomplete framebuffer leaves the name 0, which ok() reports; the texture stays until the
  // destructor.
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl.DeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

FloatTarget::~FloatTarget() {
  using fx::gl;
  if (framebuffer_) gl.DeleteFramebuffers(1, &framebuffer_);
  if (texture_) gl.DeleteTextures(1, &texture_);
}

void FloatTarget::bindAndClear(float r, float g, float b, float a) {
  using fx::gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.Viewport(0, 0, width_, height_);
  gl.ClearColor(r, g, b, a);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

std::vector<float> FloatTarget::read() const {
  using fx::gl;
  // Widened before multiplying so the product is not computed in int; a 128 x 128 target gives
  // 65536 floats.
  std::vector<float> px(static_cast<size_t>(width_) * height_ * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
  return px;
}

std::string shaderText(const char* name) {
  const char* text = shaderSource(name);
  // A std::string must not be built from a null pointer, so a missing source becomes empty text.
  return text ? text : "";
}

bool buildProgram(fx::ShaderProgram& program, const std::string& fragmentBody,
                  const char* vertexName, std::string* log, const std::string& vertexDefines) {
  const std::string vertex = fx::withDefines(shaderText(vertexName).c_str(), vertexDefines);
  if (fx::buildEffectProgram(program, fragmentBody.c_str(), vertex.c_str())) return true;
  // Again by hand, only to see why.
  const std::string fragment = "#version 410 core\n" + shaderText("prelude.glsl") + fragmentBody;
  fx::ShaderProgram probe;
  if (log) probe.build(vertex.c_str(), fragment.c_str(), log);
  probe.release();
  return false;
}

void enablePremultipliedBlend() {
  using fx::gl;
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  // Source colour is already multiplied by its alpha: (0.5, 0, 0, 0.5) over (0, 1, 0, 1) gives
  // (0.5, 0.5, 0, 1).
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void enableAdditiveBlend() {
  using fx::gl;
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
}

void disableBlend() { fx::gl.Disable(GL_BLEND); }

}  // namespace shading_test

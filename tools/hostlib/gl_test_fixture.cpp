/*
 * Gives GL tests a shared context, offscreen targets that can be read back, program builders and
 * blend states. A test calls ensureContext first, because the rest goes through the gl function
 * table filled there and acts on the context it makes current. Draws then go between a target's
 * bindAndClear and its read. The program builders run the effect's own build and repeat it by hand
 * only to obtain a report.
 */
#include "hostlib/gl_test_fixture.h"

#include "gpu/shader_sources.h"
#include "hostlib/gl_host.h"

namespace gl_test {

using fx::gl;

bool ensureContext(std::string* error) {
  static hostlib::GlContext context;
  static bool tried = false;
  static bool ok = false;
  static std::string reason;
  // The outcome of the first attempt is kept, failure included, so later calls reuse ok and reason
  // instead of trying to create a context again.
  if (!tried) {
    tried = true;
    ok = context.create(&reason);
    // The effect's own check fills the table; the tests also drive the framebuffer and
    // instanced-draw groups.
    if (ok && (!fx::checkGlContext() || !gl.GenFramebuffers || !gl.DrawArraysInstanced)) {
      ok = false;
      reason = "the effect cannot run on " + context.versionText();
    }
  }
  if (error) *error = reason;
  if (ok && !context.makeCurrent()) return false;  // a test may have released it
  return ok;
}

Target::Target(int width, int height, GLenum internalFormat)
    : width_(width), height_(height), format_(internalFormat) {
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  // Only level 0 is defined, and GL's default minifying filter needs mipmaps, so without this the
  // texture would be incomplete when sampled.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLenum type = internalFormat == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenFramebuffers(1, &framebuffer_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Name 0 makes ok() false. It also names the default framebuffer, so check ok() before drawing
    // to the target or reading it.
    gl.DeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

Target::~Target() {
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (framebuffer_) gl.DeleteFramebuffers(1, &framebuffer_);
  if (texture_) gl.DeleteTextures(1, &texture_);
}

void Target::bindAndClear(float r, float g, float b, float a) const {
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.Viewport(0, 0, width_, height_);
  gl.ClearColor(r, g, b, a);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.ClearColor(0, 0, 0, 0);
}

std::vector<float> Target::read() const {
  std::vector<float> px(static_cast<size_t>(width_) * height_ * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  if (format_ == GL_RGBA32F) {
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
  } else {
    std::vector<unsigned char> bytes(px.size());
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    // Byte 255 becomes 1.0 and byte 51 becomes 0.2.
    for (size_t i = 0; i < bytes.size(); ++i) px[i] = bytes[i] / 255.0f;
  }
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  return px;
}

std::string shaderText(const char* name) {
  const char* text = shaderSource(name);
  return text ? text : "";
}

bool buildProgramFromSource(fx::ShaderProgram& program, const std::string& fragmentBody,
                            const std::string& vertexSource, std::string* log) {
  if (fx::buildEffectProgram(program, fragmentBody.c_str(), vertexSource.c_str())) return true;
  // Again by hand, only to see why.
  const std::string fragment = "#version 410 core\n" + shaderText("prelude.glsl") + fragmentBody;
  // The second build goes into a separate program, so the result stays false even if this one
  // succeeds.
  fx::ShaderProgram probe;
  if (log) probe.build(vertexSource.c_str(), fragment.c_str(), log);
  probe.release();
  return false;
}

bool buildProgram(fx::ShaderProgram& program, const std::string& fragmentBody,
                  const char* vertexName, std::string* log, const std::string& vertexDefines) {
  return buildProgramFromSource(
      program, fragmentBody, fx::withDefines(shaderText(vertexName).c_str(), vertexDefines), log);
}

void enablePremultipliedBlend() {
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  // The result is source + destination * (1 - source alpha): 0.5 with alpha 0.5 over 1.0 gives 0.5
  // + 0.5 = 1.0.
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void enableAdditiveBlend() {
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
}

void disableBlend() { gl.Disable(GL_BLEND); }

}  // namespace gl_test

/*
 * Keeps one GL context for the whole process and gives tests offscreen targets to draw in and read
 * back. ensureContext has to succeed before a Target is made, because Target calls GL through the
 * fx::gl table that checkGlContext fills. bindAndClear and read both leave the target's
 * framebuffer bound, so a test that goes on to draw elsewhere must bind again.
 */
#include "gl_test_context.h"

#include "hostlib/gl_host.h"

namespace gl_test {

bool ensureContext(std::string* error) {
  static hostlib::GlContext context;
  static bool ok = false;
  static std::string reason;
  static bool tried = false;
  // The first attempt decides for the whole process: after a failure, later calls return false
  // with the same stored reason instead of trying again.
  if (!tried) {
    tried = true;
    ok = context.create(&reason);
    if (ok && !fx::checkGlContext()) {
      ok = false;
      reason = "checkGlContext refused " + context.versionText();
    }
  }
  if (ok && !context.makeCurrent()) return false;  // a test may have released it
  if (error) *error = reason;
  return ok;
}

Target::Target(int width, int height, GLenum internalFormat)
    : width_(width), height_(height), format_(internalFormat) {
  using fx::gl;
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLenum type = internalFormat == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenFramebuffers(1, &framebuffer_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
}

Target::~Target() {
  using fx::gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &framebuffer_);
  gl.DeleteTextures(1, &texture_);
}

void Target::bindAndClear(float r, float g, float b, float a) const {
  using fx::gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.Viewport(0, 0, width_, height_);
  gl.ClearColor(r, g, b, a);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // Back to GL's initial clear colour, so code under test does not inherit this one.
  gl.ClearColor(0, 0, 0, 0);
}

std::vector<float> Target::read() const {
  using fx::gl;
  std::vector<float> px(static_cast<size_t>(width_) * height_ * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  if (format_ == GL_RGBA32F) {
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
  } else {
    std::vector<unsigned char> bytes(px.size());
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    // Maps a byte to 0..1: 255 gives 1.0 and 51 gives 0.2.
    for (size_t i = 0; i < bytes.size(); ++i) px[i] = bytes[i] / 255.0f;
  }
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  return px;
}

}  // namespace gl_test

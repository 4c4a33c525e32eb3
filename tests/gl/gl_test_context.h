// The context every test of this program draws in: one headless OpenGL 4.1 core context per
// process (hostlib's GlContext), with the plug-in's table loaded through checkGlContext.
#pragma once

#include <string>
#include <vector>

#include "gpu/gl_table.h"

namespace gl_test {

// Creates the context on first use and keeps it current; false (with the reason) when the
// machine offers no software GL.
bool ensureContext(std::string* error = nullptr);

// An offscreen colour target with its own framebuffer. RGBA32F reads back what a shader wrote,
// unclamped; RGBA8 reads back what a host would see.
class Target {
 public:
  Target(int width, int height, GLenum internalFormat);
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  GLuint framebuffer() const { return framebuffer_; }
  // Binds the framebuffer, sets the viewport to all of it, clears it.
  void bindAndClear(float r, float g, float b, float a) const;
  // Pixels as floats (0..1 for RGBA8), rows bottom to top, 4 per pixel.
  std::vector<float> read() const;
  float at(const std::vector<float>& px, int x, int y, int c) const {
    return px[(static_cast<size_t>(y) * width_ + x) * 4 + c];
  }

 private:
  int width_;
  int height_;
  GLenum format_;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
};

}  // namespace gl_test

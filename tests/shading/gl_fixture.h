// The shader and GPU object tests' GL: the test host's headless OpenGL 4.1 core context
// (hostlib's GlContext), with a float render target whose pixels can be read back exactly.
#pragma once

#include <string>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"

namespace shading_test {

// Makes a context current on the calling thread once per process and fills fx::gl. Later
// calls answer the first result. error receives the reason on failure.
bool ensureGlContext(std::string* error = nullptr);

// An RGBA32F colour target of width x height px: what the shaders write is read back
// unclamped and unrounded, so coverage and counts can be compared exactly.
class FloatTarget {
 public:
  FloatTarget(int width, int height);
  ~FloatTarget();
  FloatTarget(const FloatTarget&) = delete;
  FloatTarget& operator=(const FloatTarget&) = delete;

  bool ok() const { return framebuffer_ != 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Binds the target, sets the viewport to all of it and clears it to `clear`.
  void bindAndClear(float r = 0, float g = 0, float b = 0, float a = 0);
  // Rows bottom to top, 4 floats per pixel.
  std::vector<float> read() const;
  // Pixel (x, y), origin bottom-left, channel c, from an array returned by read().
  float at(const std::vector<float>& px, int x, int y, int c) const {
    return px[(static_cast<size_t>(y) * width_ + x) * 4 + c];
  }

 private:
  int width_;
  int height_;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
};

// Builds an effect program from a fragment body and an embedded vertex stage, the way the
// effect does; vertexDefines go after the vertex stage's version line. On failure, log
// receives the compiler's report (the effect drops it).
bool buildProgram(fx::ShaderProgram& program, const std::string& fragmentBody,
                  const char* vertexName, std::string* log,
                  const std::string& vertexDefines = std::string());

// Text of an embedded shader file, empty when missing.
std::string shaderText(const char* name);

// Premultiplied "over" blending, as the render pass composites the lines and the fill.
void enablePremultipliedBlend();
// Additive blending: each drawn fragment adds its output.
void enableAdditiveBlend();
void disableBlend();

}  // namespace shading_test

// The GL fixture of every test that drives the plug-in's GL code directly rather than through
// plugMain: the test host's headless OpenGL 4.1 core context (GlContext) with the plug-in's
// function table filled the way the effect fills it, offscreen colour targets read back as
// floats, the effect's program builder with the compiler's report, and the blend states the
// render pass uses.
#pragma once

#include <string>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"

namespace gl_test {

// Creates the context on the first call (once per process) and makes it current on the
// calling thread, also after a test released it. False, with the reason in `error`, when the
// machine offers no software GL or the context cannot run the effect; later calls answer the
// same.
bool ensureContext(std::string* error = nullptr);

// An offscreen colour target of width x height px with its own framebuffer. RGBA32F reads back
// what a shader wrote, unclamped and unrounded, so coverage and counts compare exactly; RGBA8
// reads back what a host would see.
class Target {
 public:
  Target(int width, int height, GLenum internalFormat);
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool ok() const { return framebuffer_ != 0; }  // false when the framebuffer is incomplete
  int width() const { return width_; }
  int height() const { return height_; }
  GLuint framebuffer() const { return framebuffer_; }
  // Binds the framebuffer, sets the viewport to all of it and clears it to (r, g, b, a); the
  // clear colour is left at transparent black.
  void bindAndClear(float r = 0, float g = 0, float b = 0, float a = 0) const;
  // Pixels as floats (0..1 for RGBA8), rows bottom to top, 4 per pixel.
  std::vector<float> read() const;
  // Pixel (x, y), origin bottom-left, channel c, from an array returned by read().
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

// An RGBA32F target: what the shader tests compare against.
class FloatTarget : public Target {
 public:
  FloatTarget(int width, int height) : Target(width, height, GL_RGBA32F) {}
};

// Text of an embedded shader file, empty when missing.
std::string shaderText(const char* name);

// Builds an effect program from a fragment body and a whole vertex stage, the way the effect
// does. On failure, log receives the compiler's report (the effect drops it).
bool buildProgramFromSource(fx::ShaderProgram& program, const std::string& fragmentBody,
                            const std::string& vertexSource, std::string* log);

// The same with an embedded vertex stage; vertexDefines go after its version line.
bool buildProgram(fx::ShaderProgram& program, const std::string& fragmentBody,
                  const char* vertexName, std::string* log,
                  const std::string& vertexDefines = std::string());

// Premultiplied "over" blending, as the render pass composites the lines and the fill.
void enablePremultipliedBlend();
// Additive blending: each drawn fragment adds its output.
void enableAdditiveBlend();
void disableBlend();

}  // namespace gl_test

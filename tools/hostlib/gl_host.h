#pragma once

// The GL side of the test host: a headless OpenGL context (EGL on Mesa's surfaceless
// platform on Linux, WGL on a hidden window on Windows), the host framebuffer the plug-in draws
// into, input textures padded to a hardware size larger than the picture, pixel read-back, PNG
// files and a snapshot of the GL state a host expects back after every call. GL types stay inside
// gl_host.cpp; names of GL objects are plain unsigned integers here.

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/host.h"

namespace hostlib {

// An RGBA8 picture, rows from top to bottom (as in PNG files), 4 bytes per pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) {}
  std::uint8_t* pixel(int x, int y) { return &rgba[(std::size_t(y) * width + x) * 4]; }
  const std::uint8_t* pixel(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && rgba == o.rgba;
  }
};

// Generated test pictures, all opaque: "black"; "checker" (32 px squares, light and dark
// grey, with a red square in the top-left corner so flips show); "bars" (seven 75% colour
// bars); "gradient" (red grows to the right, green downwards, blue = x xor y: every pixel
// of a small picture differs from its neighbours). False for an unknown name.
bool makePattern(const std::string& name, int width, int height, Image* out);

// Reads 8-bit RGBA of any PNG colour type (expanded to RGBA8); writes RGBA8. libpng on
// Linux, png_codec.h on Windows (png_libpng.cpp, png_own.cpp).
bool readPng(const std::string& path, Image* out, std::string* error = nullptr);
bool writePng(const std::string& path, const Image& image, std::string* error = nullptr);

// Number of pixels whose channels differ by more than `tolerance` (0..255); pictures of
// different sizes differ everywhere.
std::size_t countDifferentPixels(const Image& a, const Image& b, int tolerance = 0);

// A headless OpenGL context made current on the calling thread (gl_context_egl.cpp,
// gl_context_wgl.cpp).
class GlContext {
 public:
  struct Options {
    int major = 4;
    int minor = 1;
    bool core = true;  // false: compatibility profile
  };

  GlContext() = default;
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool create(std::string* error = nullptr) { return create(Options(), error); }
  bool create(const Options& options, std::string* error = nullptr);
  bool makeCurrent();
  // Leaves the thread with no current context (the context lives on).
  static void releaseCurrent();
  // Whether the thread has any context current (made here or elsewhere).
  static bool anyCurrent();
  void destroy();
  bool valid() const { return context_ != nullptr; }
  std::string versionText() const;  // GL_VERSION of the current context

 private:
  void* display_ = nullptr;  // EGL: the display; WGL: the hidden window
  void* surface_ = nullptr;  // WGL: the window's device context
  void* context_ = nullptr;
};

// Smallest power of two above n: the hardware size of a padded input texture.
int paddedSize(int n);

// An input texture as a host hands it over: content width x height in the lower-left part of
// a hardwareWidth x hardwareHeight RGBA8 texture; the padding is opaque magenta so that a
// lookup outside the picture shows.
struct InputTexture {
  unsigned name = 0;
  int width = 0;
  int height = 0;
  int hardwareWidth = 0;
  int hardwareHeight = 0;

  // Hardware size 0 selects paddedSize of the content size.
  bool create(const Image& image, int hardwareWidth = 0, int hardwareHeight = 0);
  void release();
};

// The framebuffer the host asks the plug-in to draw into: an RGBA8 texture with a
// framebuffer object, the size of the viewport.
struct HostFramebuffer {
  unsigned texture = 0;
  unsigned framebuffer = 0;
  int width = 0;
  int height = 0;

  bool create(int width, int height);
  void release();
  // Binds the framebuffer and sets the viewport to cover it, as a host does before a call.
  void bind() const;
  void clear(float r, float g, float b, float a) const;
  // The framebuffer's pixels, top row first.
  Image read() const;
};

// The GL state a host may rely on after a plug-in call (the fixed state the frame driver
// restores), read from the current context.
struct GlState {
  int program = 0;
  int vertexArray = 0;
  int arrayBuffer = 0;
  int activeTexture = 0;  // GL_TEXTURE0 + unit
  int texture2d[8] = {};  // binding of GL_TEXTURE_2D on units 0..7
  int drawFramebuffer = 0;
  int readFramebuffer = 0;
  int viewport[4] = {};
  bool blend = false;
  int blendEquationRgb = 0, blendEquationAlpha = 0;
  int blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
  bool scissorTest = false;
  bool depthTest = false;
  bool cullFace = false;
  bool colorMask[4] = {};
  int unpackAlignment = 0;
  int error = 0;  // first pending GL error (then the queue is drained)
};

GlState queryGlState();

// The state expected after a frame drawn into `framebuffer` with the given viewport.
GlState expectedFrameState(unsigned framebuffer, int x, int y, int width, int height);

// One line per item that differs ("blend: expected 0, got 1"); empty when they match.
std::string describeDifferences(const GlState& expected, const GlState& actual);

// Deliberately disturbs every item of the fixed state (programs, bindings, blending,
// scissor, masks, alignment) so a test can see a call put it back.
void disturbGlState();

// Live GL objects of each kind among names 1..maxName. GL hands out low names first, so
// counting a range large enough for a test finds every object it made.
struct GlObjectCounts {
  int textures = 0;
  int buffers = 0;
  int programs = 0;
  int shaders = 0;
  int vertexArrays = 0;
  int framebuffers = 0;
  bool operator==(const GlObjectCounts& o) const {
    return textures == o.textures && buffers == o.buffers && programs == o.programs &&
           shaders == o.shaders && vertexArrays == o.vertexArrays && framebuffers == o.framebuffers;
  }
};
// Programs and shaders share one name space, which Mesa hands out ever higher (deleted names
// are not reused), so after many builds they are counted over 1..maxShaderName (0: maxName).
GlObjectCounts countGlObjects(unsigned maxName = 4096, unsigned maxShaderName = 0);
// The name the next shader or program would get (a probe shader is made and deleted): every
// live program and shader name lies below it.
unsigned nextShaderName();

// ---- GL debug mode ----
// The module drains GL errors after every frame (its frame guard), so glGetError after a call
// shows nothing of the module's own mistakes. In debug mode every context GlContext::create
// makes is a debug context (EGL_CONTEXT_OPENGL_DEBUG) with GL_KHR_debug output on, synchronous
// and narrowed to error messages (GL_DEBUG_TYPE_ERROR): each GL error is reported at the call
// that raises it, on that call's thread, before any drain can hide it. Every report is counted
// and handed to the sink, unless an ExpectGlErrors scope is open on the thread (a test that
// feeds the module a deleted texture on purpose). The test programs turn it on for every test
// (tests/gl_error_check.cpp); tools may turn it on too. WGL contexts (Windows) ignore it.
struct GlErrorReport {
  unsigned id = 0;            // the driver's message id
  unsigned type = 0;          // GL_DEBUG_TYPE_ERROR
  std::string text;           // the driver's message
  bool insideModule = false;  // raised while a plugMain call was running on this thread
};
using GlErrorSink = void (*)(const GlErrorReport& report);
// Turns debug mode on for contexts created from now on; `sink` may be null (count only).
void enableGlDebug(GlErrorSink sink);
// Whether the current context reports its errors through debug output.
bool glDebugActive();
// GL errors reported in this process so far, and those among them expected by a scope.
std::size_t glErrorCount();
std::size_t expectedGlErrorCount();
class ExpectGlErrors {
 public:
  ExpectGlErrors();
  ~ExpectGlErrors();
  ExpectGlErrors(const ExpectGlErrors&) = delete;
  ExpectGlErrors& operator=(const ExpectGlErrors&) = delete;
};

void glFinishAll();

// ---- Host calls that need the context ----

// The viewport record of code 18 for a framebuffer: all of it.
ffgl::ViewportStruct viewportOf(const HostFramebuffer& target);

// Code 17 as a host sends it: the target framebuffer bound with its viewport (all of it, or
// x, y, width, height in output px when given), the input (or none when null) described with
// its content and hardware sizes.
ffgl::FFResult processFrame(const Instance& instance, const InputTexture* input,
                            const HostFramebuffer& target, const int* viewport = nullptr);

}  // namespace hostlib

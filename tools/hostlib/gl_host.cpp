/*
 * Holds the platform-neutral GL work of the test host, built on one table of function pointers, g.
 * loadHostGl fills the table once a context is current, and the texture, framebuffer and state
 * functions below call GL through it, so they need that load and a current context first. For a
 * frame, InputTexture::create uploads an Image, processFrame binds a HostFramebuffer and calls the
 * plug-in, and read() and queryGlState then collect pixels and state to compare with the expected
 * ones. Debug mode runs beside this: atomics hold the request, the sink and the counters, and a
 * thread-local depth marks errors provoked on purpose.
 */
#include "hostlib/gl_host.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "hostlib/gl_host_internal.h"

namespace hostlib {

namespace {

// The host's own GL entry points, independent of the plug-in's table, resolved through the
// platform's context library (gl_context_egl.cpp, gl_context_wgl.cpp) once a context is current.
#define HOSTLIB_GL_FUNCTIONS(X)                                \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                   \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                         \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)               \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)   \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
  X(PFNGLCLEARPROC, glClear)                                   \
  X(PFNGLCLEARCOLORPROC, glClearColor)                         \
  X(PFNGLCOLORMASKPROC, glColorMask)                           \
  X(PFNGLCREATESHADERPROC, glCreateShader)                     \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                     \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)         \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)         \
  X(PFNGLDISABLEPROC, glDisable)                               \
  X(PFNGLENABLEPROC, glEnable)                                 \
  X(PFNGLFINISHPROC, glFinish)                                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)     \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                         \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)               \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                       \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)               \
  X(PFNGLGETBOOLEANVPROC, glGetBooleanv)                       \
  X(PFNGLGETERRORPROC, glGetError)                             \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                       \
  X(PFNGLGETSTRINGPROC, glGetString)                           \
  X(PFNGLISBUFFERPROC, glIsBuffer)                             \
  X(PFNGLISENABLEDPROC, glIsEnabled)                           \
  X(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer)                   \
  X(PFNGLISPROGRAMPROC, glIsProgram)                           \
  X(PFNGLISSHADERPROC, glIsShader)                             \
  X(PFNGLISTEXTUREPROC, glIsTexture)                           \
  X(PFNGLISVERTEXARRAYPROC, glIsVertexArray)                   \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                       \
  X(PFNGLREADPIXELSPROC, glReadPixels)                         \
  X(PFNGLSCISSORPROC, glScissor)                               \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                         \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                   \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                   \
  X(PFNGLVIEWPORTPROC, glViewport)

// Expands the list above into one null pointer per function. loadHostGl expands the same list, so
// a function added there gets both its member and its lookup, and the two can't drift apart.
struct HostGl {
#define HOSTLIB_GL_MEMBER(type, name) type name = nullptr;
  HOSTLIB_GL_FUNCTIONS(HOSTLIB_GL_MEMBER)
#undef HOSTLIB_GL_MEMBER
};

// Shared by all contexts and threads without a lock, so it must be loaded before other threads use
// it. versionText and glDebugActive test their pointer for null; the other users rely on a
// successful load.
HostGl g;

// Converts between GL's bottom-up rows and the top-down rows of an Image.
void flipRows(const std::uint8_t* src, std::uint8_t* dst, int width, int height) {
  // Row y lands in row height - 1 - y: with height 3, rows 0, 1, 2 go to 2, 1, 0. Flipping twice
  // gives the original, so one function serves upload and read-back. The buffers must not overlap,
  // since a row would be overwritten before it is copied.
  const std::size_t row = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy(src + std::size_t(y) * row, src + std::size_t(y + 1) * row,
              dst + std::size_t(height - 1 - y) * row);
}

}  // namespace

namespace detail {

bool loadHostGl() {
  bool ok = true;
// #name turns the list entry into the string handed to hostGlProc. The assignment is a statement
// of its own, outside the && chain, so one missing function makes the result false but the later
// ones are still looked up.
#define HOSTLIB_GL_LOAD(type, name)                   \
  g.name = reinterpret_cast<type>(hostGlProc(#name)); \
  ok = ok && g.name != nullptr;
  HOSTLIB_GL_FUNCTIONS(HOSTLIB_GL_LOAD)
#undef HOSTLIB_GL_LOAD
  return ok;
}

void setError(std::string* error, const std::string& text) {
  // Callers may pass null when they don't want the text.
  if (error) *error = text;
}

}  // namespace detail

// ---- GL debug mode ----

namespace {

// Atomic because the debug callback runs on whichever thread made the failing GL call, while
// another thread may be reading the counters or setting the sink.
std::atomic<bool> gDebugRequested{false};
std::atomic<GlErrorSink> gErrorSink{nullptr};
std::atomic<std::size_t> gErrorCount{0};
std::atomic<std::size_t> gExpectedErrorCount{0};
// A depth, not a flag, so scopes can nest: when an inner one ends, 2 drops to 1 and errors stay
// expected. Being per thread, it fits the synchronous output, where the callback runs on the
// thread that raised the error.
thread_local int tExpectErrors = 0;

void APIENTRY onDebugMessage(GLenum source, GLenum type, GLuint id, GLenum, GLsizei length,
                             const GLchar* message, const void*) {
  // Errors raised by GL calls. The shader compiler reports a failed compile as an error
  // message too; that is no GL error (the call succeeds, the log says why), and the effect
  // handles it through its fallback programs.
  if (type != GL_DEBUG_TYPE_ERROR || source != GL_DEBUG_SOURCE_API) return;
  // Counted before the scope check, so an expected error is in both totals. Five errors with two
  // inside a scope give 5 and 2; the difference, 3, is the unexpected ones.
  ++gErrorCount;
  if (tExpectErrors > 0) {
    ++gExpectedErrorCount;
    return;
  }
  // Loaded once, so the null test and the call use the same pointer even if enableGlDebug changes
  // the sink in between.
  const GlErrorSink sink = gErrorSink.load();
  if (!sink) return;
  GlErrorReport report;
  report.id = id;
  report.type = type;
  // A negative length is taken to mean a null-terminated message; otherwise exactly length
  // characters are copied. The report owns its text, so a sink may copy the report and keep it
  // after the callback returns.
  report.text = length >= 0 ? std::string(message, std::size_t(length)) : std::string(message);
  report.insideModule = moduleCallDepth() > 0;
  sink(report);
}

}  // namespace

namespace detail {

bool glDebugRequested() { return gDebugRequested.load(); }

// Needs a current context and a loaded table, because it switches output on through g.glEnable.
// The two debug functions are looked up here and not in the shared list: a 4.1 context need not
// offer them, and in the list their absence would make loadHostGl fail.
void installGlDebugOutput() {
  if (!gDebugRequested.load()) return;
  auto callback =
      reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(hostGlProc("glDebugMessageCallback"));
  auto control =
      reinterpret_cast<PFNGLDEBUGMESSAGECONTROLPROC>(hostGlProc("glDebugMessageControl"));
  if (!callback || !control) return;
  g.glEnable(GL_DEBUG_OUTPUT);
  // Synchronous: the callback runs inside the failing call, so the report names the test
  // (and the plugMain call) that raised it.
  g.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // The order matters: the first call silences all messages, the second lets API errors through
  // again. Swapped, the first would be undone and nothing would be reported.
  control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  control(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  callback(&onDebugMessage, nullptr);
}

}  // namespace detail

void enableGlDebug(GlErrorSink sink) {
  // The sink is stored before the request, so a thread that sees debug mode requested also finds
  // the sink in place.
  gErrorSink.store(sink);
  gDebugRequested.store(true);
}

bool glDebugActive() {
  // The request is tested first, so without debug mode no GL call is made; the pointer test covers
  // a call before loadHostGl has run.
  if (!gDebugRequested.load() || !g.glIsEnabled) return false;
  return g.glIsEnabled(GL_DEBUG_OUTPUT) == GL_TRUE;
}

std::size_t glErrorCount() { return gErrorCount.load(); }
std::size_t expectedGlErrorCount() { return gExpectedErrorCount.load(); }

// The constructor and destructor must run on the same thread, as each changes that thread's own
// depth.
ExpectGlErrors::ExpectGlErrors() { ++tExpectErrors; }
ExpectGlErrors::~ExpectGlErrors() { --tExpectErrors; }

// ---- Pictures ----

bool makePattern(const std::string& name, int width, int height, Image* out) {
  if (width < 1 || height < 1) return false;
  // Built in a local image and moved out at the end, so *out keeps its old contents when the size
  // or the name is refused.
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[3] = 255;
      if (name == "black") {
        p[0] = p[1] = p[2] = 0;
      } else if (name == "checker") {
        // Integer division gives the square's column and row, and an even sum is light: (0, 0) and
        // (32, 32) are light, (32, 0) is dark.
        const bool light = ((x / 32) + (y / 32)) % 2 == 0;
        const std::uint8_t v = light ? 200 : 56;
        p[0] = p[1] = p[2] = v;
        if (x < 32 && y < 32) p[0] = 220, p[1] = 40, p[2] = 40;  // top-left marker
      } else if (name == "bars") {
        // white, yellow, cyan, green, magenta, red, blue at 75%
        static const std::uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                                 {0, 191, 0},     {191, 0, 191}, {191, 0, 0},
                                                 {0, 0, 191}};
        // x is below width, so the index stays within 0 to 6. At width 70 each bar is 10 px wide:
        // x = 9 gives 0, x = 10 gives 1 and x = 69 gives 6.
        const int bar = x * 7 / width;
        p[0] = kBars[bar][0], p[1] = kBars[bar][1], p[2] = kBars[bar][2];
      } else if (name == "gradient") {
        // Dividing by width - 1 makes the last column reach exactly 255: width 3 gives 0, 127,
        // 255. A picture one pixel wide or high would divide by zero, so it gets 0 instead.
        p[0] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
        p[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
      } else {
        return false;
      }
    }
  }
  *out = std::move(image);
  return true;
}

std::size_t countDifferentPixels(const Image& a, const Image& b, int tolerance) {
  // The larger area is returned, so two pictures of equal area but different shape still count as
  // different: 10 x 10 against 20 x 5 gives 100.
  if (a.width != b.width || a.height != b.height)
    return std::size_t(std::max(a.width * a.height, b.width * b.height));
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      // Alpha is compared too. The difference must exceed the tolerance: 100 against 102 counts at
      // tolerance 1 but not at 2. The break keeps a pixel with several differing channels from
      // counting more than once.
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// ---- Context ----

GlContext::~GlContext() { destroy(); }

// Reads from whichever context is current, so this one should be current when it is called. Gives
// an empty string before create, before the table is loaded, or when GL returns null.
std::string GlContext::versionText() const {
  if (!context_ || !g.glGetString) return std::string();
  const GLubyte* text = g.glGetString(GL_VERSION);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// ---- Textures and framebuffers ----

int paddedSize(int n) {
  // Strictly above n, so a power of two is doubled too: 100 gives 128, and 128 gives 256. A
  // default-sized input texture therefore has padding on both axes.
  int size = 1;
  while (size <= n) size *= 2;
  return size;
}

// Releases the old texture first, so after any failure the object is empty rather than holding the
// previous picture. The texture binding of the active unit is left at 0.
bool InputTexture::create(const Image& image, int hwWidth, int hwHeight) {
  release();
  if (image.width < 1 || image.height < 1) return false;
  if (hwWidth <= 0) hwWidth = paddedSize(image.width);
  if (hwHeight <= 0) hwHeight = paddedSize(image.height);
  // The picture must fit inside the texture, or the glTexSubImage2D call below would reach outside
  // it.
  if (hwWidth < image.width || hwHeight < image.height) return false;
  std::vector<std::uint8_t> padding(std::size_t(hwWidth) * hwHeight * 4);
  for (std::size_t i = 0; i < padding.size(); i += 4) {
    padding[i] = 255, padding[i + 1] = 0, padding[i + 2] = 255, padding[i + 3] = 255;
  }
  std::vector<std::uint8_t> rows(image.rgba.size());
  // GL takes the bottom row first, while an Image starts with the top one.
  flipRows(image.rgba.data(), rows.data(), image.width, image.height);
  GLuint id = 0;
  g.glGenTextures(1, &id);
  g.glBindTexture(GL_TEXTURE_2D, id);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The whole texture is filled with the padding colour first; the picture then overwrites the
  // corner at (0, 0), which is the lower left in GL.
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hwWidth, hwHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 padding.data());
  g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    rows.data());
  // Back to GL's default of 4, the value expectedFrameState asks for.
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  // The fields are not set yet, so release() would not find this texture; it has to be deleted
  // here. An error already pending before the call would also be seen here, so start with none.
  if (g.glGetError() != GL_NO_ERROR) {
    g.glDeleteTextures(1, &id);
    return false;
  }
  name = id;
  width = image.width;
  height = image.height;
  hardwareWidth = hwWidth;
  hardwareHeight = hwHeight;
  return true;
}

// There is no destructor, so the owner must call this while the context is current. Copies share
// the GL name, so release only one of them. Resetting the fields makes a second call harmless.
void InputTexture::release() {
  if (name != 0) {
    GLuint id = name;
    g.glDeleteTextures(1, &id);
  }
  *this = InputTexture();
}

bool HostFramebuffer::create(int w, int h) {
  release();
  if (w < 1 || h < 1) return false;
  GLuint tex = 0, fbo = 0;
  g.glGenTextures(1, &tex);
  g.glBindTexture(GL_TEXTURE_2D, tex);
  // GL's default minifying filter expects mipmaps, which this texture doesn't have; without this
  // setting, sampling it would treat it as incomplete.
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  g.glGenFramebuffers(1, &fbo);
  g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Stored before the completeness check so that release() can delete both objects on failure.
  texture = tex;
  framebuffer = fbo;
  width = w;
  height = h;
  if (!complete) {
    release();
    return false;
  }
  // On success the framebuffer stays bound with its viewport set. The clear gives the pixels
  // defined values, since the texture was allocated without data.
  bind();
  clear(0, 0, 0, 0);
  return true;
}

void HostFramebuffer::release() {
  if (framebuffer != 0) {
    GLuint id = framebuffer;
    // The binding point goes back to the default framebuffer before the object is deleted,
    // whatever was bound there.
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &id);
  }
  if (texture != 0) {
    GLuint id = texture;
    g.glDeleteTextures(1, &id);
  }
  *this = HostFramebuffer();
}

void HostFramebuffer::bind() const {
  g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.glViewport(0, 0, width, height);
}

void HostFramebuffer::clear(float r, float gr, float b, float a) const {
  // Leaves this framebuffer bound. glClear obeys the scissor box and the colour mask, so after
  // disturbGlState it would reach only one pixel and two channels. The clear colour returns to
  // GL's default afterwards.
  g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.glClearColor(r, gr, b, a);
  g.glClear(GL_COLOR_BUFFER_BIT);
  g.glClearColor(0, 0, 0, 0);
}

Image HostFramebuffer::read() const {
  Image image(width, height);
  if (framebuffer == 0) return image;
  std::vector<std::uint8_t> rows(image.rgba.size());
  GLint previous = 0;
  // Only the read binding is replaced and then restored, so the draw framebuffer and the viewport
  // stay as they were.
  g.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  g.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
  flipRows(rows.data(), image.rgba.data(), width, height);
  return image;
}

// ---- State ----

GlState queryGlState() {
  GlState s;
  auto integer = [](GLenum name) {
    GLint v = 0;
    g.glGetIntegerv(name, &v);
    return int(v);
  };
  s.program = integer(GL_CURRENT_PROGRAM);
  s.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
  s.arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
  s.activeTexture = integer(GL_ACTIVE_TEXTURE);
  // The 2D binding can only be queried for the active unit, so the loop moves through the units.
  // The active unit was saved just above and is put back after the loop; reading it later would
  // record unit 7.
  for (int unit = 0; unit < 8; ++unit) {
    g.glActiveTexture(GL_TEXTURE0 + unit);
    s.texture2d[unit] = integer(GL_TEXTURE_BINDING_2D);
  }
  g.glActiveTexture(GLenum(s.activeTexture));
  s.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
  s.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
  g.glGetIntegerv(GL_VIEWPORT, s.viewport);
  s.blend = g.glIsEnabled(GL_BLEND);
  s.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
  s.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
  s.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
  s.blendDstRgb = integer(GL_BLEND_DST_RGB);
  s.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
  s.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);
  s.scissorTest = g.glIsEnabled(GL_SCISSOR_TEST);
  s.depthTest = g.glIsEnabled(GL_DEPTH_TEST);
  s.cullFace = g.glIsEnabled(GL_CULL_FACE);
  GLboolean mask[4] = {};
  g.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] != GL_FALSE;
  s.unpackAlignment = integer(GL_UNPACK_ALIGNMENT);
  // Read last, so an error raised by one of the queries above shows up as well.
  s.error = int(g.glGetError());
  // Drains what is left, with a limit so that a context that keeps returning an error can't hang
  // the test.
  for (int i = 0; i < 8 && g.glGetError() != GL_NO_ERROR; ++i) {
  }
  return s;
}

// Items not set here keep their GlState defaults: no program, vertex array, buffer or textures
// bound, the tests and blending off, and no error pending.
GlState expectedFrameState(unsigned framebuffer, int x, int y, int width, int height) {
  GlState s;
  s.activeTexture = GL_TEXTURE0;
  s.drawFramebuffer = s.readFramebuffer = int(framebuffer);
  s.viewport[0] = x, s.viewport[1] = y, s.viewport[2] = width, s.viewport[3] = height;
  s.blendEquationRgb = s.blendEquationAlpha = GL_FUNC_ADD;
  s.blendSrcRgb = s.blendSrcAlpha = GL_ONE;
  s.blendDstRgb = s.blendDstAlpha = GL_ZERO;
  for (bool& m : s.colorMask) m = true;
  s.unpackAlignment = 4;
  return s;
}

// Values are printed as plain decimal numbers, GL enums included: unit 3 active where unit 0 is
// expected reads "active texture: expected 33984, got 33987".
std::string describeDifferences(const GlState& e, const GlState& a) {
  std::ostringstream out;
  auto check = [&](const char* what, long long expected, long long actual) {
    if (expected != actual) out << what << ": expected " << expected << ", got " << actual << "\n";
  };
  check("program", e.program, a.program);
  check("vertex array", e.vertexArray, a.vertexArray);
  check("array buffer", e.arrayBuffer, a.arrayBuffer);
  check("active texture", e.activeTexture, a.activeTexture);
  for (int unit = 0; unit < 8; ++unit) {
    const std::string what = "texture 2D on unit " + std::to_string(unit);
    check(what.c_str(), e.texture2d[unit], a.texture2d[unit]);
  }
  check("draw framebuffer", e.drawFramebuffer, a.drawFramebuffer);
  check("read framebuffer", e.readFramebuffer, a.readFramebuffer);
  for (int i = 0; i < 4; ++i) {
    const std::string what = "viewport[" + std::to_string(i) + "]";
    check(what.c_str(), e.viewport[i], a.viewport[i]);
  }
  check("blend", e.blend, a.blend);
  check("blend equation rgb", e.blendEquationRgb, a.blendEquationRgb);
  check("blend equation alpha", e.blendEquationAlpha, a.blendEquationAlpha);
  check("blend src rgb", e.blendSrcRgb, a.blendSrcRgb);
  check("blend dst rgb", e.blendDstRgb, a.blendDstRgb);
  check("blend src alpha", e.blendSrcAlpha, a.blendSrcAlpha);
  check("blend dst alpha", e.blendDstAlpha, a.blendDstAlpha);
  check("scissor test", e.scissorTest, a.scissorTest);
  check("depth test", e.depthTest, a.depthTest);
  check("cull face", e.cullFace, a.cullFace);
  for (int i = 0; i < 4; ++i) {
    const std::string what = "colour mask[" + std::to_string(i) + "]";
    check(what.c_str(), e.colorMask[i], a.colorMask[i]);
  }
  check("unpack alignment", e.unpackAlignment, a.unpackAlignment);
  check("pending error", e.error, a.error);
  return out.str();
}

void disturbGlState() {
  // Objects made once per context and kept: the disturbance must not change object counts.
  static GLuint vertexArray = 0, buffer = 0, texture = 0;
  // Vertex arrays are not shared between contexts, so a name unknown here signals a new context
  // and all three objects are made again. The first call in a context adds to the object counts,
  // so make it before taking a baseline.
  if (vertexArray == 0 || !g.glIsVertexArray(vertexArray)) {
    g.glGenVertexArrays(1, &vertexArray);
    g.glGenBuffers(1, &buffer);
    g.glGenTextures(1, &texture);
  }
  // The current program is left alone: only a linked program can be made current.
  g.glBindVertexArray(vertexArray);
  g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (int unit = 7; unit >= 0; --unit) {
    g.glActiveTexture(GL_TEXTURE0 + unit);
    g.glBindTexture(GL_TEXTURE_2D, texture);
  }
  g.glActiveTexture(GL_TEXTURE3);
  g.glEnable(GL_BLEND);
  // Both equations and all four factors differ from those in expectedFrameState, so a restore that
  // misses one of them shows up.
  g.glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
  g.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE);
  g.glEnable(GL_SCISSOR_TEST);
  g.glScissor(0, 0, 1, 1);
  g.glEnable(GL_DEPTH_TEST);
  g.glEnable(GL_CULL_FACE);
  g.glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

GlObjectCounts countGlObjects(unsigned maxName, unsigned maxShaderName) {
  GlObjectCounts c;
  for (GLuint name = 1; name <= maxName; ++name) {
    c.textures += g.glIsTexture(name) ? 1 : 0;
    c.buffers += g.glIsBuffer(name) ? 1 : 0;
    c.vertexArrays += g.glIsVertexArray(name) ? 1 : 0;
    c.framebuffers += g.glIsFramebuffer(name) ? 1 : 0;
  }
  // Pass nextShaderName() here to cover the shader names handed out so far.
  if (maxShaderName == 0) maxShaderName = maxName;
  for (GLuint name = 1; name <= maxShaderName; ++name) {
    c.programs += g.glIsProgram(name) ? 1 : 0;
    c.shaders += g.glIsShader(name) ? 1 : 0;
  }
  return c;
}

unsigned nextShaderName() {
  const GLuint probe = g.glCreateShader(GL_VERTEX_SHADER);
  // The probe is attached to no program, so it is deleted at once and adds nothing to the counts.
  // A result of 0 means creation failed, and countGlObjects would take it as a request to use
  // maxName.
  if (probe != 0) g.glDeleteShader(probe);
  return probe;
}

void glFinishAll() { g.glFinish(); }

ffgl::ViewportStruct viewportOf(const HostFramebuffer& target) {
  return ffgl::ViewportStruct{0, 0, ffgl::GLuintAbi(target.width), ffgl::GLuintAbi(target.height)};
}

ffgl::FFResult processFrame(const Instance& instance, const InputTexture* input,
                            const HostFramebuffer& target, const int* viewport) {
  // The record and the list live on this stack frame, so the pointers in frame are valid only
  // until process returns. With no input the zeroed frame describes no textures.
  ffgl::TextureStruct texture{};
  ffgl::TextureStruct* list[1] = {&texture};
  ffgl::ProcessOpenGLStruct frame{};
  if (input) {
    texture.width = ffgl::FFUInt32(input->width);
    texture.height = ffgl::FFUInt32(input->height);
    texture.hardwareWidth = ffgl::FFUInt32(input->hardwareWidth);
    texture.hardwareHeight = ffgl::FFUInt32(input->hardwareHeight);
    texture.handle = input->name;
    frame.numInputTextures = 1;
    frame.inputTextures = list;
  }
  frame.hostFbo = target.framebuffer;
  // bind() sets the full viewport itself, so a caller's own viewport has to be applied after it.
  target.bind();
  if (viewport) g.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return instance.process(frame);
}

}  // namespace hostlib

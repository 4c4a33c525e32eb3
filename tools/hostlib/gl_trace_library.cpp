// The trace library of gl_trace.h. Built with the soname libGL.so.1 and loaded by the test
// host before any module: a module's dlopen("libGL.so.1") then finds this library, and its
// glXGetProcAddressARB answers the real entry points (EGL's eglGetProcAddress, the context
// the host made current) with recording wrappers for the calls that build, ask about and use
// programs. Render thread only: the log is not locked.
#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "hostlib/gl_trace.h"

using hostlib::GlCall;
using hostlib::GlTraceEvent;

namespace {

// Holds the events in call order until GlTrace::take swaps them out through the pointer from
// marovesqueTraceLog.
std::vector<GlTraceEvent> traceLog;
// Stamped on each event and, at link time, stored in linkFrame. 0 stands for outside frames.
int currentFrame = 0;
bool holdCompletion = false;
bool hideParallelCompile = false;
int interfaceLimit = 0;  // components; 0: the driver's own limits
// Kept up to date by useProgram and deleteProgram, so that the draw wrappers can name a program
// without querying GL.
GLuint programInUse = 0;
// The mark travels from source to shader to program: shaderSource marks a shader whose text
// contains uStyle, and attachShader passes the mark on to the program. Later events look it up
// here by name.
std::set<GLuint> lineShaders, linePrograms;  // objects of the line program
// A program with no entry reads as 0, the same as one linked outside frames.
std::map<GLuint, int> linkFrame;             // the frame of each program's last link

// Adds one event stamped with the current frame. Wrappers call it before the real function when
// the arguments say everything, and after it when the event needs the new name or the answer.
void record(GlCall call, GLuint name, GLuint other = 0, GLenum pname = 0, GLint result = 0,
            bool line = false) {
  GlTraceEvent e;
  e.call = call;
  e.name = name;
  e.other = other;
  e.pname = pname;
  e.result = result;
  e.frame = currentFrame;
  e.line = line;
  traceLog.push_back(e);
}

bool isLineProgram(GLuint p) { return linePrograms.count(p) != 0; }
bool isLineShader(GLuint s) { return lineShaders.count(s) != 0; }

// Asks EGL for the driver's function. Each wrapper keeps the pointer in a static of its own, so
// the lookup happens once per entry point, on the wrapper's first call.
template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

// The real entry points, resolved on first use.
#define TRACE_REAL(type, name) static const auto fn = real<type>(name)

GLuint APIENTRY createShader(GLenum type) {
  TRACE_REAL(PFNGLCREATESHADERPROC, "glCreateShader");
  const GLuint s = fn(type);
  // GL may hand out the name of a deleted shader again. Without the erase, the new shader would
  // inherit the old one's line mark.
  lineShaders.erase(s);
  record(GlCall::kCreateShader, s);
  return s;
}

void APIENTRY shaderSource(GLuint s, GLsizei count, const GLchar* const* text,
                           const GLint* length) {
  TRACE_REAL(PFNGLSHADERSOURCEPROC, "glShaderSource");
  bool line = false;
  // strstr needs a terminating null, so a string passed with an explicit length is not searched. A
  // null length array, or a negative entry in it, means the string is terminated.
  for (GLsizei i = 0; i < count && text; ++i)
    if (text[i] && (!length || length[i] < 0) && std::strstr(text[i], "uStyle")) line = true;
  if (line) lineShaders.insert(s);
  record(GlCall::kShaderSource, s, 0, 0, 0, line);
  fn(s, count, text, length);
}

void APIENTRY compileShader(GLuint s) {
  TRACE_REAL(PFNGLCOMPILESHADERPROC, "glCompileShader");
  record(GlCall::kCompileShader, s, 0, 0, 0, isLineShader(s));
  fn(s);
}

GLuint APIENTRY createProgram() {
  TRACE_REAL(PFNGLCREATEPROGRAMPROC, "glCreateProgram");
  const GLuint p = fn();
  // Program names are reused as well, so a mark left from an earlier program is dropped here.
  linePrograms.erase(p);
  record(GlCall::kCreateProgram, p);
  return p;
}

void APIENTRY attachShader(GLuint p, GLuint s) {
  TRACE_REAL(PFNGLATTACHSHADERPROC, "glAttachShader");
  // One marked shader is enough to mark the program. This comes before record so that the attach
  // event already carries the flag.
  if (isLineShader(s)) linePrograms.insert(p);
  record(GlCall::kAttachShader, p, s, 0, 0, isLineProgram(p));
  fn(p, s);
}

void APIENTRY linkProgram(GLuint p) {
  TRACE_REAL(PFNGLLINKPROGRAMPROC, "glLinkProgram");
  record(GlCall::kLinkProgram, p, 0, 0, 0, isLineProgram(p));
  // A relink overwrites the frame: a program linked in frame 3 and again outside frames counts as
  // linked at 0, and getProgramiv no longer holds its completion back.
  linkFrame[p] = currentFrame;
  fn(p);
}

void APIENTRY getShaderiv(GLuint s, GLenum pname, GLint* out) {
  TRACE_REAL(PFNGLGETSHADERIVPROC, "glGetShaderiv");
  fn(s, pname, out);
  // The answer is changed before it is recorded, so the log shows what the module saw. Unlike for
  // programs, the frame plays no part here.
  if (pname == hostlib::kGlCompletionStatus && holdCompletion && out) *out = GL_FALSE;
  record(GlCall::kGetShaderiv, s, 0, pname, out ? *out : 0, isLineShader(s));
}

void APIENTRY getProgramiv(GLuint p, GLenum pname, GLint* out) {
  TRACE_REAL(PFNGLGETPROGRAMIVPROC, "glGetProgramiv");
  fn(p, pname, out);
  // Held: programs linked inside a frame are never done. What was built outside frames (at
  // GL initialisation) answers truly.
  if (pname == hostlib::kGlCompletionStatus && holdCompletion && linkFrame[p] > 0 && out)
    *out = GL_FALSE;
  // With completion held, a program linked in frame 2 is logged and answered as GL_FALSE, while
  // one linked at frame 0 keeps the driver's answer. Other queries, such as the link status, pass
  // through unchanged.
  record(GlCall::kGetProgramiv, p, 0, pname, out ? *out : 0, isLineProgram(p));
}

void APIENTRY getShaderInfoLog(GLuint s, GLsizei size, GLsizei* length, GLchar* text) {
  TRACE_REAL(PFNGLGETSHADERINFOLOGPROC, "glGetShaderInfoLog");
  // Records that the log was asked for, but not its text.
  record(GlCall::kGetShaderInfoLog, s, 0, 0, 0, isLineShader(s));
  fn(s, size, length, text);
}

void APIENTRY getProgramInfoLog(GLuint p, GLsizei size, GLsizei* length, GLchar* text) {
  TRACE_REAL(PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog");
  record(GlCall::kGetProgramInfoLog, p, 0, 0, 0, isLineProgram(p));
  fn(p, size, length, text);
}

GLint APIENTRY getUniformLocation(GLuint p, const GLchar* name) {
  TRACE_REAL(PFNGLGETUNIFORMLOCATIONPROC, "glGetUniformLocation");
  const GLint location = fn(p, name);
  // The location is kept as the result; GL answers -1 for a name that is not an active uniform.
  record(GlCall::kGetUniformLocation, p, 0, 0, location, isLineProgram(p));
  return location;
}

void APIENTRY useProgram(GLuint p) {
  TRACE_REAL(PFNGLUSEPROGRAMPROC, "glUseProgram");
  programInUse = p;
  record(GlCall::kUseProgram, p, 0, 0, 0, isLineProgram(p));
  fn(p);
}

void APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
  TRACE_REAL(PFNGLDRAWARRAYSPROC, "glDrawArrays");
  // The three draw wrappers record the same kind of event, so the log does not tell which draw
  // function was called or how many vertices it drew.
  record(GlCall::kDraw, programInUse, 0, 0, 0, isLineProgram(programInUse));
  fn(mode, first, count);
}

void APIENTRY drawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  TRACE_REAL(PFNGLDRAWARRAYSINSTANCEDPROC, "glDrawArraysInstanced");
  record(GlCall::kDraw, programInUse, 0, 0, 0, isLineProgram(programInUse));
  fn(mode, first, count, instances);
}

void APIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  TRACE_REAL(PFNGLDRAWELEMENTSPROC, "glDrawElements");
  record(GlCall::kDraw, programInUse, 0, 0, 0, isLineProgram(programInUse));
  fn(mode, count, type, indices);
}

const GLubyte* APIENTRY getStringi(GLenum name, GLuint index) {
  TRACE_REAL(PFNGLGETSTRINGIPROC, "glGetStringi");
  const GLubyte* text = fn(name, index);
  const char* s = reinterpret_cast<const char*>(text);
  // The entry is replaced rather than left out, because the extension count still includes it and
  // a module looping over the indices expects a string at each. The literal has static storage, so
  // the pointer stays valid.
  if (hideParallelCompile && name == GL_EXTENSIONS && s &&
      (std::strcmp(s, "GL_KHR_parallel_shader_compile") == 0 ||
       std::strcmp(s, "GL_ARB_parallel_shader_compile") == 0))
    return reinterpret_cast<const GLubyte*>("GL_hidden_by_the_trace");
  return text;
}

// With an interface limit set, the vertex output and fragment input limits answer no more
// than it: a module sees a context with, say, only GL 4.1's guaranteed 64 components.
void APIENTRY getIntegerv(GLenum pname, GLint* data) {
  TRACE_REAL(PFNGLGETINTEGERVPROC, "glGetIntegerv");
  fn(pname, data);
  // Lowers the answer but never raises it: with a limit of 64, a driver's 128 becomes 64 and a
  // driver's 60 stays 60. These queries are not recorded.
  if (interfaceLimit > 0 && data &&
      (pname == GL_MAX_VERTEX_OUTPUT_COMPONENTS || pname == GL_MAX_FRAGMENT_INPUT_COMPONENTS) &&
      *data > interfaceLimit)
    *data = interfaceLimit;
}

void APIENTRY deleteShader(GLuint s) {
  TRACE_REAL(PFNGLDELETESHADERPROC, "glDeleteShader");
  // The shader's mark stays in lineShaders after deletion, and createShader clears it when the
  // name comes back.
  record(GlCall::kDeleteShader, s, 0, 0, 0, isLineShader(s));
  fn(s);
}

void APIENTRY deleteProgram(GLuint p) {
  TRACE_REAL(PFNGLDELETEPROGRAMPROC, "glDeleteProgram");
  record(GlCall::kDeleteProgram, p, 0, 0, 0, isLineProgram(p));
  if (p == programInUse) programInUse = 0;
  fn(p);
}

// Pairs a GL name with its wrapper, cast to the plain function type that glXGetProcAddressARB
// returns. The caller casts it back to the real signature before calling.
struct Wrapper {
  const char* name;
  void (*proc)();
};
#define TRACE_WRAP(glName, fn) \
  { glName, reinterpret_cast<void (*)()>(&fn) }
// A wrapper takes effect only once it is listed here. The order does not matter, since the lookup
// compares names one by one.
const Wrapper kWrappers[] = {
    TRACE_WRAP("glCreateShader", createShader),
    TRACE_WRAP("glShaderSource", shaderSource),
    TRACE_WRAP("glCompileShader", compileShader),
    TRACE_WRAP("glCreateProgram", createProgram),
    TRACE_WRAP("glAttachShader", attachShader),
    TRACE_WRAP("glLinkProgram", linkProgram),
    TRACE_WRAP("glGetShaderiv", getShaderiv),
    TRACE_WRAP("glGetProgramiv", getProgramiv),
    TRACE_WRAP("glGetShaderInfoLog", getShaderInfoLog),
    TRACE_WRAP("glGetProgramInfoLog", getProgramInfoLog),
    TRACE_WRAP("glGetUniformLocation", getUniformLocation),
    TRACE_WRAP("glUseProgram", useProgram),
    TRACE_WRAP("glDrawArrays", drawArrays),
    TRACE_WRAP("glDrawArraysInstanced", drawArraysInstanced),
    TRACE_WRAP("glDrawElements", drawElements),
    TRACE_WRAP("glGetStringi", getStringi),
    TRACE_WRAP("glGetIntegerv", getIntegerv),
    TRACE_WRAP("glDeleteShader", deleteShader),
    TRACE_WRAP("glDeleteProgram", deleteProgram),
};

}  // namespace

extern "C" {

// The choice between wrapper and real function is made at lookup, so a name not listed above goes
// straight to the driver and its calls leave no event. The symbol must stay exported, because
// modules look it up by this name.
__attribute__((visibility("default"))) void (*glXGetProcAddressARB(const GLubyte* name))() {
  const char* text = reinterpret_cast<const char*>(name);
  if (!text) return nullptr;
  for (const Wrapper& w : kWrappers)
    if (std::strcmp(w.name, text) == 0) return w.proc;
  return eglGetProcAddress(text);
}

// This and the functions below have C linkage and default visibility so that GlTrace::open can
// find them with dlsym. Their names and signatures must match the ones used there.
__attribute__((visibility("default"))) void marovesqueTraceSetFrame(int frame) {
  currentFrame = frame;
}

__attribute__((visibility("default"))) void marovesqueTraceHoldCompletion(int hold) {
  holdCompletion = hold != 0;
}

__attribute__((visibility("default"))) void marovesqueTraceHideParallelCompile(int hide) {
  hideParallelCompile = hide != 0;
}

__attribute__((visibility("default"))) void marovesqueTraceLimitInterface(int components) {
  // Read at each query, so a change applies from the next one. Zero or a negative value leaves the
  // driver's limits alone.
  interfaceLimit = components;
}

// Hands out the live log, not a copy. The caller may empty it, and must not use the pointer while
// another thread makes traced calls.
__attribute__((visibility("default"))) std::vector<GlTraceEvent>* marovesqueTraceLog() {
  return &traceLog;
}

}  // extern "C"

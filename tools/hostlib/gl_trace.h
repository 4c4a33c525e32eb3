// A trace of the GL calls a module makes (Linux): the calls that build, ask about and use
// programs, recorded with the frame they fall in. The trace lives in a small library whose
// soname is libGL.so.1 (gl_trace_library.cpp): loaded before any module opens the GL library,
// it is what a module's dlopen("libGL.so.1") finds, and its glXGetProcAddressARB hands out
// recording wrappers around the real entry points (from EGL) for the calls below and the
// real ones for every other. Nothing in the module changes to be traced.
//
// The trace can also hold back completion: every completion query of a program linked inside
// a frame answers "not yet", so a module that asks before using a program keeps drawing with
// what it built before its first frame. And it can hide the parallel compile extension from
// the extension list, for the path of drivers without it, and answer smaller interface
// limits (vertex outputs, fragment inputs) than the driver's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostlib {

enum class GlCall : std::uint8_t {
  kCreateShader,      // name: the new shader
  kShaderSource,      // name: shader; line: the source declares the line style (uStyle)
  kCompileShader,     // name: shader
  kCreateProgram,     // name: the new program
  kAttachShader,      // name: program, other: shader
  kLinkProgram,       // name: program
  kGetShaderiv,       // name: shader, pname, result
  kGetProgramiv,      // name: program, pname, result (as answered to the module)
  kGetShaderInfoLog,  // name: shader
  kGetProgramInfoLog,
  kGetUniformLocation,  // name: program
  kUseProgram,          // name: program
  kDraw,                // name: the program in use (as last set through the trace)
  kDeleteShader,
  kDeleteProgram,
};

struct GlTraceEvent {
  GlCall call;
  bool line = false;  // the object is (part of) a line program: its source has uStyle
  std::uint32_t name = 0;
  std::uint32_t other = 0;
  std::uint32_t pname = 0;
  std::int32_t result = 0;
  int frame = 0;  // the frame number set by the host when the call came; 0: outside frames
};

// GL_COMPLETION_STATUS_KHR (the ARB form has the same value).
constexpr std::uint32_t kGlCompletionStatus = 0x91B1;

class GlTrace {
 public:
  // Loads the trace library (path: the built marovesque_gltrace.so). Must come before
  // anything in the process opens libGL.so.1; false (with a reason) when that has happened
  // or the library cannot be loaded. The library stays loaded for the process.
  bool open(const std::string& path, std::string* error);

  void setFrame(int frame);        // 0: outside frames
  void holdCompletion(bool hold);  // completion queries answer "not yet" while held
  // While hidden, glGetStringi(GL_EXTENSIONS) names no parallel shader compile.
  void hideParallelCompile(bool hide);
  // GL_MAX_VERTEX_OUTPUT_COMPONENTS and GL_MAX_FRAGMENT_INPUT_COMPONENTS answer at most this
  // many components (0: the driver's own), from the next query on.
  void limitInterface(int components);
  std::vector<GlTraceEvent> take();  // the events so far, in call order; the log is emptied

 private:
  void (*setFrame_)(int) = nullptr;
  void (*hold_)(int) = nullptr;
  void (*hide_)(int) = nullptr;
  void (*limit_)(int) = nullptr;
  std::vector<GlTraceEvent>* (*log_)() = nullptr;
};

}  // namespace hostlib

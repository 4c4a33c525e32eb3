#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gpu/gl_table.h"

namespace fx {

// One linked GLSL program and the locations of the uniforms asked for so far. Name 0 means
// no program. GL objects are released only by release(), with the context current; the
// destructor makes no GL calls.
class ShaderProgram {
 public:
  ShaderProgram() = default;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Compiles and links the two stages. Any program held before is released first, so a
  // failed build leaves the wrapper empty. Failure reports ("[vs] ", "[fs] ", "[link] " and
  // the driver's log) are appended to `log` when given.
  bool build(const char* vertexSource, const char* fragmentSource, std::string* log = nullptr);

  // The same build in two halves, so that the render thread never waits for the driver.
  // startBuild compiles and links without asking how either went (the wrapper stays empty,
  // any program held before is released); poll asks later. With the driver's parallel
  // compile (parallelCompile true) poll first asks the non-blocking completion query and
  // answers kPending until the driver reports the link done; only then is the link status
  // read. Without it the caller must let at least one frame pass between the two halves, so
  // that a driver that compiles on its own thread has had that time. Failure reports go
  // nowhere: nothing in the plug-in shows them.
  enum class BuildState { kNone, kPending, kReady, kFailed };
  bool startBuild(const char* vertexSource, const char* fragmentSource);
  BuildState poll(bool parallelCompile);
  BuildState state() const { return state_; }

  // Deletes the program (a pending one too) and forgets the cached locations; nothing happens
  // when empty.
  void release();

  // Location of a uniform of the current program; -1 for names the linker dropped. Each
  // name reaches the driver once per linked program.
  GLint uniformLocation(const char* name);

  GLuint name() const { return program_; }
  bool empty() const { return program_ == 0; }

 private:
  GLuint program_ = 0;  // the linked program; 0 while a build is pending
  GLuint pending_ = 0;  // a program whose link may still be running in the driver
  BuildState state_ = BuildState::kNone;
  std::vector<std::pair<std::string, GLint>> uniforms_;  // in order of first lookup
};

// The default vertex stage: one triangle over the whole viewport, no vertex attributes,
// output vUV running 0..1 across the viewport.
const char* fullscreenVertexSource();

// Builds a program from a fragment body: "#version 410 core", the shared prelude and the
// body are joined into the fragment stage. A null vertex source selects the default stage;
// any other carries its own #version line. The failure log is assembled and dropped.
bool buildEffectProgram(ShaderProgram& program, const char* fragmentBody,
                        const char* vertexSource = nullptr);

// startBuild for the same sources as buildEffectProgram.
bool startEffectBuild(ShaderProgram& program, const char* fragmentBody,
                      const char* vertexSource = nullptr);

// Whether the current context offers GL_KHR_parallel_shader_compile (or its ARB form, which
// has the same completion query). Needs a current context; asks the driver each call.
bool hasParallelCompile();

// A stage's source with lines put in after its first line when that is its #version line
// (nothing may come before it), else in front. A null source gives the lines alone.
std::string withDefines(const char* source, const std::string& lines);

}  // namespace fx

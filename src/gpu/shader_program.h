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

  // Deletes the program and forgets the cached locations; nothing happens when empty.
  void release();

  // Location of a uniform of the current program; -1 for names the linker dropped. Each
  // name reaches the driver once per linked program.
  GLint uniformLocation(const char* name);

  GLuint name() const { return program_; }
  bool empty() const { return program_ == 0; }

 private:
  GLuint program_ = 0;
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

// A stage's source with lines put in after its first line when that is its #version line
// (nothing may come before it), else in front. A null source gives the lines alone.
std::string withDefines(const char* source, const std::string& lines);

}  // namespace fx

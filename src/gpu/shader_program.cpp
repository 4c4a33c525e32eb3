#include "gpu/shader_program.h"

#include <cstring>

#include "gpu/shader_sources.h"

namespace fx {

namespace {

constexpr GLsizei kLogCapacity = 4096;  // bytes, terminating NUL included

const char* orEmpty(const char* text) { return text ? text : ""; }

// Returns the shader object, or 0 after appending the driver's report to `log`.
GLuint compileStage(GLenum type, const char* source, std::string* log) {
  const GLuint shader = gl.CreateShader(type);
  if (shader == 0) return 0;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint status = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;
  if (log) {
    char text[kLogCapacity] = {};
    gl.GetShaderInfoLog(shader, kLogCapacity, nullptr, text);
    text[kLogCapacity - 1] = '\0';
    log->append(type == GL_VERTEX_SHADER ? "[vs] " : "[fs] ");
    log->append(text);
  }
  gl.DeleteShader(shader);
  return 0;
}

}  // namespace

bool ShaderProgram::build(const char* vertexSource, const char* fragmentSource, std::string* log) {
  release();
  const GLuint vs = compileStage(GL_VERTEX_SHADER, orEmpty(vertexSource), log);
  if (vs == 0) return false;
  const GLuint fs = compileStage(GL_FRAGMENT_SHADER, orEmpty(fragmentSource), log);
  if (fs == 0) {
    gl.DeleteShader(vs);
    return false;
  }
  const GLuint program = gl.CreateProgram();
  if (program == 0) {
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    return false;
  }
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  // The program keeps its stages alive; they go when the program does.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint status = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) {
    program_ = program;
    return true;
  }
  if (log) {
    char text[kLogCapacity] = {};
    gl.GetProgramInfoLog(program, kLogCapacity, nullptr, text);
    text[kLogCapacity - 1] = '\0';
    log->append("[link] ");
    log->append(text);
  }
  gl.DeleteProgram(program);
  return false;
}

void ShaderProgram::release() {
  if (program_ != 0) gl.DeleteProgram(program_);
  program_ = 0;
  uniforms_.clear();
}

GLint ShaderProgram::uniformLocation(const char* name) {
  const size_t length = std::strlen(name);
  for (const auto& entry : uniforms_)
    if (entry.first.size() == length && std::memcmp(entry.first.data(), name, length) == 0)
      return entry.second;
  const GLint location = program_ != 0 ? gl.GetUniformLocation(program_, name) : -1;
  uniforms_.emplace_back(std::string(name, length), location);
  return location;
}

const char* fullscreenVertexSource() { return orEmpty(shaderSource("fullscreen.vert")); }

bool buildEffectProgram(ShaderProgram& program, const char* fragmentBody,
                        const char* vertexSource) {
  std::string fragment = "#version 410 core\n";
  fragment += orEmpty(shaderSource("prelude.glsl"));
  fragment += orEmpty(fragmentBody);
  std::string log;  // kept for a debugger; nothing in the plug-in shows it
  return program.build(vertexSource ? vertexSource : fullscreenVertexSource(), fragment.c_str(),
                       &log);
}

std::string withDefines(const char* source, const std::string& lines) {
  const std::string text = orEmpty(source);
  if (text.compare(0, 8, "#version") != 0) return lines + text;
  const size_t end = text.find('\n');
  if (end == std::string::npos) return text + "\n" + lines;
  return text.substr(0, end + 1) + lines + text.substr(end + 1);
}

}  // namespace fx

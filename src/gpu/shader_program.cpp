/*
 * Builds GLSL programs from source text and hands out their uniform locations. One route, build,
 * asks for each compile and link result at once and collects the driver's logs; the other,
 * startBuild then poll, issues all the work first and reads a single link status later. Both begin
 * with release, so a wrapper holds a linked program or a pending one, not both. The effect
 * builders put the version line and the shared prelude before a fragment body, then take one of
 * these routes.
 */
#include "gpu/shader_program.h"

#include <cstring>

#include "gpu/shader_sources.h"

namespace fx {

namespace {

constexpr GLsizei kLogCapacity = 4096;  // bytes, terminating NUL included
// GL_COMPLETION_STATUS_KHR (same value as the ARB form): true once compile or link is done.
constexpr GLenum kCompletionStatus = 0x91B1;

// Sources reach GL as NUL-terminated strings and are also appended to std::string, neither of
// which accepts null, so a missing text becomes an empty one.
const char* orEmpty(const char* text) { return text ? text : ""; }

// Returns the shader object, or 0 after appending the driver's report to `log`.
GLuint compileStage(GLenum type, const char* source, std::string* log) {
  const GLuint shader = gl.CreateShader(type);
  if (shader == 0) return 0;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint status = GL_FALSE;
  // Asking for the status makes the driver finish this compile; issueStage leaves the question out
  // to avoid that wait.
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;
  if (log) {
    // Zero-filled, so the append below reads an empty string if the driver writes nothing.
    char text[kLogCapacity] = {};
    gl.GetShaderInfoLog(shader, kLogCapacity, nullptr, text);
    text[kLogCapacity - 1] = '\0';
    log->append(type == GL_VERTEX_SHADER ? "[vs] " : "[fs] ");
    log->append(text);
  }
  gl.DeleteShader(shader);
  return 0;
}

// A shader object with its source compiled, its status not asked; 0 when none could be made.
GLuint issueStage(GLenum type, const char* source) {
  const GLuint shader = gl.CreateShader(type);
  if (shader == 0) return 0;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  return shader;
}

std::string effectFragment(const char* fragmentBody) {
  std::string fragment = "#version 410 core\n";
  fragment += orEmpty(shaderSource("prelude.glsl"));
  fragment += orEmpty(fragmentBody);
  return fragment;
}

}  // namespace

bool ShaderProgram::startBuild(const char* vertexSource, const char* fragmentSource) {
  release();
  const GLuint vs = issueStage(GL_VERTEX_SHADER, orEmpty(vertexSource));
  const GLuint fs = issueStage(GL_FRAGMENT_SHADER, orEmpty(fragmentSource));
  // Linking needs both stages. If one is 0 the program stays 0, and the stage that was made is
  // still deleted below.
  const GLuint program = vs != 0 && fs != 0 ? gl.CreateProgram() : 0;
  if (program != 0) {
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
  }
  // The program keeps its stages alive (a stage that failed to compile fails the link);
  // they go when the program does.
  if (vs != 0) gl.DeleteShader(vs);
  if (fs != 0) gl.DeleteShader(fs);
  pending_ = program;
  state_ = program != 0 ? BuildState::kPending : BuildState::kFailed;
  return program != 0;
}

ShaderProgram::BuildState ShaderProgram::poll(bool parallelCompile) {
  // A settled or idle state is answered without GL calls, so polling again after the result is
  // harmless.
  if (state_ != BuildState::kPending) return state_;
  GLint status = GL_FALSE;
  if (parallelCompile) {
    gl.GetProgramiv(pending_, kCompletionStatus, &status);
    if (status != GL_TRUE) return state_;
    // The completion query left GL_TRUE here; without the reset, a link query that wrote nothing
    // would read as success.
    status = GL_FALSE;
  }
  gl.GetProgramiv(pending_, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) {
    program_ = pending_;
    state_ = BuildState::kReady;
  } else {
    gl.DeleteProgram(pending_);
    state_ = BuildState::kFailed;
  }
  // The name has moved to program_ or been deleted; keeping it here would make release delete it a
  // second time.
  pending_ = 0;
  return state_;
}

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
    state_ = BuildState::kReady;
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
  state_ = BuildState::kFailed;
  return false;
}

void ShaderProgram::release() {
  if (program_ != 0) gl.DeleteProgram(program_);
  if (pending_ != 0) gl.DeleteProgram(pending_);
  program_ = 0;
  pending_ = 0;
  state_ = BuildState::kNone;
  uniforms_.clear();
}

GLint ShaderProgram::uniformLocation(const char* name) {
  const size_t length = std::strlen(name);
  // Comparing length and bytes finds a known name without building a std::string for each lookup.
  for (const auto& entry : uniforms_)
    if (entry.first.size() == length && std::memcmp(entry.first.data(), name, length) == 0)
      return entry.second;
  const GLint location = program_ != 0 ? gl.GetUniformLocation(program_, name) : -1;
  // An answer of -1 is stored as well, so a uniform the linker dropped is not asked for again.
  uniforms_.emplace_back(std::string(name, length), location);
  return location;
}

const char* fullscreenVertexSource() { return orEmpty(shaderSource("fullscreen.vert")); }

bool buildEffectProgram(ShaderProgram& program, const char* fragmentBody,
                        const char* vertexSource) {
  const std::string fragment = effectFragment(fragmentBody);
  std::string log;  // kept for a debugger; nothing in the plug-in shows it
  return program.build(vertexSource ? vertexSource : fullscreenVertexSource(), fragment.c_str(),
                       &log);
}

bool startEffectBuild(ShaderProgram& program, const char* fragmentBody, const char* vertexSource) {
  // This string may die on return while the driver still compiles, because glShaderSource copies
  // the text.
  const std::string fragment = effectFragment(fragmentBody);
  return program.startBuild(vertexSource ? vertexSource : fullscreenVertexSource(),
                            fragment.c_str());
}

bool hasParallelCompile() {
  if (!gl.GetStringi) return false;
  GLint count = 0;
  // A core profile has no single extension string, so the names are counted and fetched by index.
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
    if (name && (std::strcmp(name, "GL_KHR_parallel_shader_compile") == 0 ||
                 std::strcmp(name, "GL_ARB_parallel_shader_compile") == 0))
      return true;
  }
  return false;
}

std::string withDefines(const char* source, const std::string& lines) {
  const std::string text = orEmpty(source);
  if (text.compare(0, 8, "#version") != 0) return lines + text;
  const size_t end = text.find('\n');
  // A version line without a line break gets one, or the first added line would join it.
  if (end == std::string::npos) return text + "\n" + lines;
  // The cut falls just after the line break: with "#version 410 core\n" end is 17, so 18
  // characters stay in front. Nothing is put between lines and the rest, so lines must end with
  // its own line break.
  return text.substr(0, end + 1) + lines + text.substr(end + 1);
}

}  // namespace fx

#include "gpu/gl_table.h"

#include <cstring>

#include "gpu/gl_errors.h"
#include "platform/gl_proc.h"

namespace fx {

GlTable gl;

namespace {

// 0 = not checked yet, 1 = usable, 2 = unusable. Moves once and then stays for the process:
// a later context gets the first answer. Only the render thread touches it.
int contextState = 0;

int readNumber(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 100000) value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

}  // namespace

bool parseGlVersion(const char* text, int* major, int* minor) {
  if (!text) return false;
  // Embedded profiles put their name in front of the number.
  static const char* const kPrefixes[] = {"OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES ",
                                          "OpenGL SC "};
  for (const char* prefix : kPrefixes) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) == 0) {
      text += length;
      break;
    }
  }
  const char* p = text;
  if (*p < '0' || *p > '9') return false;
  const int ma = readNumber(p);
  if (*p != '.') return false;
  ++p;
  if (*p < '0' || *p > '9') return false;
  const int mi = readNumber(p);
  *major = ma;
  *minor = mi;
  return true;
}

bool loadGlTable() {
  auto getString = reinterpret_cast<decltype(gl.GetString)>(resolveGlProc("glGetString"));
  if (!getString) return false;
  int major = 0, minor = 0;
  if (!parseGlVersion(reinterpret_cast<const char*>(getString(GL_VERSION)), &major, &minor))
    return false;
  const int version = major * 10 + minor;
#define FX_GL_LOAD(ma, mi, ret, name, params) \
  if (version >= (ma)*10 + (mi))              \
    gl.name = reinterpret_cast<decltype(gl.name)>(resolveGlProc("gl" #name));
  FX_GL_FUNCTIONS(FX_GL_LOAD)
#undef FX_GL_LOAD
  return true;
}

bool glVersionUsable(int major, int minor) { return major > 3 || (major == 3 && minor >= 3); }

bool checkGlContext() {
  if (contextState != 0) return contextState == 1;
  // GetIntegerv and GetError are needed right below; a table without them would crash here.
  if (!loadGlTable() || !gl.CreateShader || !gl.GenVertexArrays || !gl.VertexAttribDivisor ||
      !gl.GetString || !gl.GetIntegerv || !gl.GetError) {
    contextState = 2;
    return false;
  }
  contextState = 1;
  // Contexts older than 3.0 reject both queries with an error and leave the numbers at 0.
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  drainGlErrors();  // bounded: a broken context may report errors without end
  if (!glVersionUsable(major, minor)) {
    contextState = 2;
    return false;
  }
  return true;
}

}  // namespace fx

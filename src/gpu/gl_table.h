#pragma once

// The OpenGL entry points the plug-in uses, resolved at run time from the host's context.
// The plug-in links no GL library: every call goes through the process-wide table fx::gl,
// which the loader fills once, version group by version group, as far as the context's
// GL_VERSION allows. Names that the context does not provide stay null.

// GL's types and enumerants come from the Khronos header. Defining APIENTRY first keeps it
// from pulling in windows.h on Windows (the calling convention is the same).
#if defined(_WIN32) && !defined(APIENTRY)
#define APIENTRY __stdcall
#define FX_GL_UNDEF_APIENTRY 1
#endif
#include <GL/glcorearb.h>
#if defined(FX_GL_UNDEF_APIENTRY)
#undef APIENTRY
#undef FX_GL_UNDEF_APIENTRY
#endif

#if defined(_WIN32)
#define FX_GL_APIENTRY __stdcall
#else
#define FX_GL_APIENTRY
#endif

// X(major, minor, return type, name without the "gl" prefix, parameter list): one row per
// entry point, grouped by the GL version that made it core. The loader resolves "gl" + name.
#define FX_GL_FUNCTIONS(X)                                                                       \
  /* 1.0 */                                                                                      \
  X(1, 0, void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                     \
  X(1, 0, void, Clear, (GLbitfield mask))                                                        \
  X(1, 0, void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))           \
  X(1, 0, void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha))    \
  X(1, 0, void, CullFace, (GLenum mode))                                                         \
  X(1, 0, void, DepthFunc, (GLenum func))                                                        \
  X(1, 0, void, DepthMask, (GLboolean flag))                                                     \
  X(1, 0, void, Disable, (GLenum cap))                                                           \
  X(1, 0, void, Enable, (GLenum cap))                                                            \
  X(1, 0, void, Finish, (void))                                                                  \
  X(1, 0, void, Flush, (void))                                                                   \
  X(1, 0, void, FrontFace, (GLenum mode))                                                        \
  X(1, 0, void, GetBooleanv, (GLenum pname, GLboolean * data))                                   \
  X(1, 0, GLenum, GetError, (void))                                                              \
  X(1, 0, void, GetFloatv, (GLenum pname, GLfloat * data))                                       \
  X(1, 0, void, GetIntegerv, (GLenum pname, GLint * data))                                       \
  X(1, 0, const GLubyte*, GetString, (GLenum name))                                              \
  X(1, 0, void, GetTexLevelParameteriv,                                                          \
    (GLenum target, GLint level, GLenum pname, GLint * params))                                  \
  X(1, 0, GLboolean, IsEnabled, (GLenum cap))                                                    \
  X(1, 0, void, PixelStorei, (GLenum pname, GLint param))                                        \
  X(1, 0, void, PolygonMode, (GLenum face, GLenum mode))                                         \
  X(1, 0, void, ReadPixels,                                                                      \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)) \
  X(1, 0, void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                      \
  X(1, 0, void, TexImage2D,                                                                      \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
     GLint border, GLenum format, GLenum type, const void* pixels))                              \
  X(1, 0, void, TexParameteri, (GLenum target, GLenum pname, GLint param))                       \
  X(1, 0, void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))                     \
  /* 1.1 */                                                                                      \
  X(1, 1, void, BindTexture, (GLenum target, GLuint texture))                                    \
  X(1, 1, void, DeleteTextures, (GLsizei n, const GLuint* textures))                             \
  X(1, 1, void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                           \
  X(1, 1, void, GenTextures, (GLsizei n, GLuint * textures))                                     \
  X(1, 1, GLboolean, IsTexture, (GLuint texture))                                                \
  X(1, 1, void, TexSubImage2D,                                                                   \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
     GLenum format, GLenum type, const void* pixels))                                            \
  /* 1.3 */                                                                                      \
  X(1, 3, void, ActiveTexture, (GLenum texture))                                                 \
  /* 1.4 */                                                                                      \
  X(1, 4, void, BlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))           \
  X(1, 4, void, BlendEquation, (GLenum mode))                                                    \
  X(1, 4, void, BlendFuncSeparate,                                                               \
    (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha))            \
  /* 1.5 */                                                                                      \
  X(1, 5, void, BindBuffer, (GLenum target, GLuint buffer))                                      \
  X(1, 5, void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))    \
  X(1, 5, void, BufferSubData,                                                                   \
    (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))                         \
  X(1, 5, void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                               \
  X(1, 5, void, GenBuffers, (GLsizei n, GLuint * buffers))                                       \
  X(1, 5, GLboolean, IsBuffer, (GLuint buffer))                                                  \
  /* 2.0 */                                                                                      \
  X(2, 0, void, AttachShader, (GLuint program, GLuint shader))                                   \
  X(2, 0, void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha))                       \
  X(2, 0, void, CompileShader, (GLuint shader))                                                  \
  X(2, 0, GLuint, CreateProgram, (void))                                                         \
  X(2, 0, GLuint, CreateShader, (GLenum type))                                                   \
  X(2, 0, void, DeleteProgram, (GLuint program))                                                 \
  X(2, 0, void, DeleteShader, (GLuint shader))                                                   \
  X(2, 0, void, DisableVertexAttribArray, (GLuint index))                                        \
  X(2, 0, void, DrawBuffers, (GLsizei n, const GLenum* bufs))                                    \
  X(2, 0, void, EnableVertexAttribArray, (GLuint index))                                         \
  X(2, 0, void, GetProgramInfoLog,                                                               \
    (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                       \
  X(2, 0, void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                    \
  X(2, 0, void, GetShaderInfoLog,                                                                \
    (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                        \
  X(2, 0, void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                      \
  X(2, 0, GLint, GetUniformLocation, (GLuint program, const GLchar* name))                       \
  X(2, 0, GLboolean, IsProgram, (GLuint program))                                                \
  X(2, 0, GLboolean, IsShader, (GLuint shader))                                                  \
  X(2, 0, void, LinkProgram, (GLuint program))                                                   \
  X(2, 0, void, ShaderSource,                                                                    \
    (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))            \
  X(2, 0, void, Uniform1f, (GLint location, GLfloat v0))                                         \
  X(2, 0, void, Uniform1i, (GLint location, GLint v0))                                           \
  X(2, 0, void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1))                             \
  X(2, 0, void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* value))               \
  X(2, 0, void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                 \
  X(2, 0, void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* value))               \
  X(2, 0, void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))     \
  X(2, 0, void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* value))               \
  X(2, 0, void, UseProgram, (GLuint program))                                                    \
  X(2, 0, void, VertexAttribPointer,                                                             \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
     const void* pointer))                                                                       \
  /* 3.0 */                                                                                      \
  X(3, 0, void, BindFramebuffer, (GLenum target, GLuint framebuffer))                            \
  X(3, 0, void, BindVertexArray, (GLuint array))                                                 \
  X(3, 0, GLenum, CheckFramebufferStatus, (GLenum target))                                       \
  X(3, 0, void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                     \
  X(3, 0, void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                           \
  X(3, 0, void, FramebufferTexture2D,                                                            \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))           \
  X(3, 0, void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                             \
  X(3, 0, void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                   \
  X(3, 0, void, GetIntegeri_v, (GLenum target, GLuint index, GLint * data))                      \
  X(3, 0, const GLubyte*, GetStringi, (GLenum name, GLuint index))                               \
  X(3, 0, GLboolean, IsFramebuffer, (GLuint framebuffer))                                        \
  X(3, 0, GLboolean, IsVertexArray, (GLuint array))                                              \
  X(3, 0, void, VertexAttribIPointer,                                                            \
    (GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer))                \
  /* 3.1 */                                                                                      \
  X(3, 1, void, DrawArraysInstanced,                                                             \
    (GLenum mode, GLint first, GLsizei count, GLsizei instancecount))                            \
  /* 3.3 */                                                                                      \
  X(3, 3, void, BindSampler, (GLuint unit, GLuint sampler))                                      \
  X(3, 3, void, VertexAttribDivisor, (GLuint index, GLuint divisor))

namespace fx {

// One pointer per entry point, named like the GL function without its "gl" prefix:
// fx::gl.Clear(GL_COLOR_BUFFER_BIT) calls glClear of the current context.
struct GlTable {
#define FX_GL_MEMBER(major, minor, ret, name, params) ret(FX_GL_APIENTRY* name) params = nullptr;
  FX_GL_FUNCTIONS(FX_GL_MEMBER)
#undef FX_GL_MEMBER
};

// Process-wide: all instances share it, it is filled by loadGlTable and never cleared.
extern GlTable gl;

// Reads the version from a GL_VERSION text ("4.5 (Core Profile) Mesa", "OpenGL ES 3.2 ...").
// Answers false when no "major.minor" number follows the optional prefix.
bool parseGlVersion(const char* text, int* major, int* minor);

// Resolves every entry point of the table whose version group the current context's
// GL_VERSION reaches. Needs a current context. False when glGetString cannot be resolved
// or the version text cannot be read; the table is then left as it was.
bool loadGlTable();

// True for contexts of OpenGL 3.3 or newer (the effect's programs need 4.1 and fail to build
// on 3.3 to 4.0; that failure is handled where the programs are built).
bool glVersionUsable(int major, int minor);

// Whether the current context can run the effect. Decided once per process, on the first
// call, with a context current; every later call answers the same without touching GL.
bool checkGlContext();

}  // namespace fx

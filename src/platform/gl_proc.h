#pragma once

#include <cstdint>

// Resolution of OpenGL entry points from the GL library of the process the plug-in runs in.
// Windows: opengl32.dll's wglGetProcAddress, then the module's own exports (the OpenGL 1.1
// functions are only found there). POSIX: libGL.so.1 (else libOpenGL.so.0) with
// glXGetProcAddressARB (else libEGL.so.1's eglGetProcAddress), then the library's exports.

using GlProc = void (*)();

// Address of the named GL entry point, or null. Safe to call from racing threads; the
// library is opened once per process and never closed.
GlProc resolveGlProc(const char* name);

// Some loaders answer small integers or all ones instead of null for names they do not
// know; such values are not entry points.
inline bool isPlausibleGlProc(GlProc proc) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(proc);
  return value > 3 && value != ~std::uintptr_t(0);
}

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/gl_proc.h"

namespace {

using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);

HMODULE openGlModule() {
  static const HMODULE module = LoadLibraryA("opengl32.dll");  // one-time, never freed
  return module;
}

WglGetProcAddressFn wglLookup(HMODULE module) {
  // Through the generic function pointer type: GetProcAddress's FARPROC takes no arguments.
  static const WglGetProcAddressFn lookup = reinterpret_cast<WglGetProcAddressFn>(
      reinterpret_cast<GlProc>(GetProcAddress(module, "wglGetProcAddress")));
  return lookup;
}

}  // namespace

GlProc resolveGlProc(const char* name) {
  HMODULE module = openGlModule();
  if (!module || !name) return nullptr;
  if (WglGetProcAddressFn lookup = wglLookup(module)) {
    GlProc proc = reinterpret_cast<GlProc>(lookup(name));
    if (isPlausibleGlProc(proc)) return proc;
  }
  // OpenGL 1.1 functions are exported by opengl32.dll itself and unknown to wglGetProcAddress.
  return reinterpret_cast<GlProc>(GetProcAddress(module, name));
}

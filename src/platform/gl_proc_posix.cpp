#include <dlfcn.h>

#include "platform/gl_proc.h"

namespace {

using GetProcAddressFn = GlProc (*)(const unsigned char*);

struct GlLibrary {
  void* handle = nullptr;
  GetProcAddressFn getProcAddress = nullptr;
};

GlLibrary openGlLibrary() {
  GlLibrary lib;
  // The host already has its GL library loaded; dlopen only takes another reference.
  lib.handle = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle) lib.handle = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle) return lib;
  void* lookup = dlsym(lib.handle, "glXGetProcAddressARB");
  if (!lookup) {
    // libOpenGL has no GLX; EGL answers for the same dispatch library.
    if (void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL))
      lookup = dlsym(egl, "eglGetProcAddress");
  }
  lib.getProcAddress = reinterpret_cast<GetProcAddressFn>(lookup);
  return lib;
}

const GlLibrary& glLibrary() {
  static const GlLibrary lib = openGlLibrary();  // one-time, thread-safe initialisation
  return lib;
}

}  // namespace

GlProc resolveGlProc(const char* name) {
  const GlLibrary& lib = glLibrary();
  if (!lib.handle || !name) return nullptr;
  if (lib.getProcAddress) {
    GlProc proc = lib.getProcAddress(reinterpret_cast<const unsigned char*>(name));
    if (isPlausibleGlProc(proc)) return proc;
  }
  return reinterpret_cast<GlProc>(dlsym(lib.handle, name));
}

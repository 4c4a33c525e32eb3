// The module's only two exports, with C linkage and undecorated names. Everything else is in
// the core library.
#include "ffgl/plug_main.h"

#if defined(_WIN32)
#define FFGL_EXPORT  // exported by name through exports.def
#else
#define FFGL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

FFGL_EXPORT ffgl::FFMixed FFGL_CALL plugMain(ffgl::FFUInt32 functionCode, ffgl::FFMixed inputValue,
                                             ffgl::InstanceId instanceId) {
  return ffgl::plugMain(functionCode, inputValue, instanceId);
}

// Hosts hand their log function over here. The plug-in logs nothing, so it keeps nothing.
FFGL_EXPORT void FFGL_CALL SetLogCallback(ffgl::LogCallback) {}
}

#if !defined(_WIN32)
namespace {
// A host that unloads the module without de-initialising it first would otherwise leave the
// slice watcher running in unmapped code. dlclose runs this destructor before the code goes
// away. Not on Windows: there static destructors run under the loader lock, where joining a
// thread deadlocks; instead the watcher pins the DLL while it runs and releases it as it exits.
struct ModuleTeardown {
  ~ModuleTeardown() { ffgl::unloadAtModuleTeardown(); }
} moduleTeardown;
}  // namespace
#endif

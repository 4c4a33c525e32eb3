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

FFGL_EXPORT void FFGL_CALL SetLogCallback(ffgl::LogCallback callback) {
  ffgl::setLogCallback(callback);
}
}

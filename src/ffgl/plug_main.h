// The host's single entry point, as the core library implements it. exports.cpp forwards the
// two exported C functions here.
#pragma once

#include "ffgl/abi.h"

namespace ffgl {

// Handles every function code an FFGL 2.1 host sends. Never throws; a null or unknown
// instance, a null record or an unknown code answers kFail.
FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, InstanceId instanceId);

// Keeps the host's log function. The plug-in writes nothing to it.
void setLogCallback(LogCallback callback);
LogCallback logCallback();

}  // namespace ffgl

// The host's single entry point, as the core library implements it. exports.cpp forwards the
// two exported C functions here.
#pragma once

#include "ffgl/abi.h"

namespace ffgl {

// Handles every function code an FFGL 2.1 host sends. Never throws; a null or unknown
// instance, a null record or an unknown code answers kFail.
FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, InstanceId instanceId);

// Runs the registered unload callback if the host has not de-initialised the module (code 2)
// before unloading it, so that no thread of ours outlives the module's code. Called from a
// static destructor of the module; safe to call more than once.
void unloadAtModuleTeardown();

}  // namespace ffgl

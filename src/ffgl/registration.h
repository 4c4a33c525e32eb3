// How a plug-in makes itself known: one static registration record, registered while the
// module loads, before the host can call plugMain. The host-interface layer keeps a copy and
// answers the info codes from it; it knows nothing else about the plug-in.
#pragma once

#include "ffgl/abi.h"

namespace ffgl {

class Plugin;

struct Registration {
  const char* uniqueId = "";  // first 4 bytes are used
  const char* name = "";      // first 16 bytes are used
  FFUInt32 apiMajorVersion = 2;
  FFUInt32 apiMinorVersion = 1;
  FFUInt32 pluginType = kEffect;
  FFUInt32 pluginMajorVersion = 1;
  FFUInt32 pluginMinorVersion = 0;
  const char* description = nullptr;  // static text
  const char* about = nullptr;        // static text
  FFUInt32 extendedDataSize = 0;
  void* extendedDataBlock = nullptr;
  // Creates one plug-in object: for the parameter prototype (codes 34 and the global queries)
  // and for every instance (code 18). Stores it in *out and answers kSuccess, or kFail.
  FFResult (*createInstance)(Plugin** out) = nullptr;
  // Called once per host de-initialisation (code 2), after the prototype is gone. May be null.
  void (*unload)() = nullptr;
};

// Registers the record; the last registration wins. Returns true so that it can initialise a
// static: `static const bool kRegistered = ffgl::registerPlugin(record);`.
bool registerPlugin(const Registration& record);

}  // namespace ffgl

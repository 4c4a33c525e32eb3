// The dispatcher behind the exported plugMain, driven by one table of function codes: each
// row names the object the code acts on and the handler that answers it. Global queries are
// answered from a parameter prototype (one plug-in object created on code 34 or on the first
// query that needs it); codes 18 and 19 create and destroy instances; instance calls go to the
// object's virtual operations. Instance handles are checked against the live set, so a stale
// or foreign handle fails instead of being dereferenced. No exception leaves this file.
#include "ffgl/plug_main.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "ffgl/plugin.h"
#include "ffgl/registration.h"

namespace ffgl {
namespace {

struct State {
  std::mutex lock;  // guards everything below; hosts call from one thread, but need not
  bool registered = false;
  Registration record;
  PluginInfoStruct info{};
  PluginExtendedInfoStruct extendedInfo{};
  Plugin* prototype = nullptr;
  std::vector<Plugin*> instances;
};

// Function-local: registration runs from other sources' static initialisers.
// The unload callback still owed to the module's teardown: a plain pointer with no destructor,
// so it is valid whatever order the module's static objects are destroyed in. Cleared once
// the host has de-initialised the module.
std::atomic<void (*)()> pendingUnload{nullptr};

State& state() {
  static State s;
  return s;
}

FFMixed fromUInt(FFUInt32 v) {
  FFMixed m;
  m.pointerValue = nullptr;  // upper half zero, as hosts expect
  m.uintValue = v;
  return m;
}

FFMixed fromPointer(const void* p) {
  FFMixed m;
  m.pointerValue = const_cast<void*>(p);
  return m;
}

FFMixed fromFloat(float f) {
  FFUInt32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return fromUInt(bits);
}

float toFloat(FFUInt32 bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

FFMixed fail() { return fromUInt(kFail); }

// Copies up to the first NUL or n bytes; a shorter text gets one NUL, the rest stays zero.
void copyField(char* dst, const char* src, std::size_t n) {
  std::memset(dst, 0, n);
  if (!src) return;
  for (std::size_t i = 0; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
}

Plugin* createObject(State& s) {
  if (!s.registered || !s.record.createInstance) return nullptr;
  Plugin* object = nullptr;
  if (s.record.createInstance(&object) != kSuccess) {
    delete object;
    return nullptr;
  }
  return object;
}

// Under s.lock.
Plugin* ensurePrototype(State& s) {
  if (!s.prototype) s.prototype = createObject(s);
  return s.prototype;
}

// Under s.lock.
Plugin* liveInstance(State& s, InstanceId id) {
  if (!id) return nullptr;
  auto it = std::find(s.instances.begin(), s.instances.end(), static_cast<Plugin*>(id));
  return it == s.instances.end() ? nullptr : *it;
}

// Codes that take an optional instance: the live instance if one is given, the prototype
// otherwise. A given but unknown handle is refused.
Plugin* instanceOrPrototype(State& s, InstanceId id) {
  return id ? liveInstance(s, id) : ensurePrototype(s);
}

FFMixed instantiate(State& s, const ViewportStruct* viewport) {
  if (!viewport || !ensurePrototype(s)) return fail();
  Plugin* object = createObject(s);
  if (!object) return fail();
  // The object starts at its own declared defaults; the values are not sent again (a Float
  // default in real units would be misread while the host still speaks normalised values).
  FFResult r = kFail;
  try {
    r = object->initGl(*viewport);
  } catch (...) {
    r = kFail;
  }
  if (r != kSuccess) {
    try {
      object->deinitGl();
    } catch (...) {
    }
    delete object;
    return fail();
  }
  s.instances.push_back(object);
  return fromPointer(object);
}

FFMixed deinstantiate(State& s, InstanceId id) {
  Plugin* object = liveInstance(s, id);
  if (!object) return fail();
  s.instances.erase(std::find(s.instances.begin(), s.instances.end(), object));
  try {
    object->deinitGl();
  } catch (...) {
  }
  delete object;
  return fromUInt(kSuccess);
}

FFMixed setParameter(Plugin& object, const SetParameterStruct* in) {
  if (!in) return fail();
  const ParamDecl* decl = object.params().find(in->parameterNumber);
  if (decl && isTextType(decl->type)) {
    return fromUInt(object.setTextParameter(
        in->parameterNumber, static_cast<const char*>(in->newParameterValue.pointerValue)));
  }
  return fromUInt(
      object.setFloatParameter(in->parameterNumber, toFloat(in->newParameterValue.uintValue)));
}

FFMixed getParameter(Plugin& object, FFUInt32 index) {
  const ParamDecl* decl = object.params().find(index);
  if (decl && isTextType(decl->type)) {
    const char* text = object.getTextParameter(index);
    return fromPointer(text ? text : "");
  }
  return fromFloat(object.getFloatParameter(index));
}

FFMixed getParameterEvents(Plugin& object, GetParamEventsStruct* in) {
  if (!in) return fail();
  if (!in->events) {
    in->numEvents = object.params().pendingEventCount();
  } else {
    in->numEvents = object.params().consumeEvents(in->events, in->numEvents);
  }
  return fromUInt(kSuccess);
}

FFMixed getCapability(const Plugin& proto, FFUInt32 code) {
  switch (code) {
    case kCapSetTime:
      return fromUInt(proto.timeSupported() ? kTrue : kFalse);
    case kCapMinimumInputFrames:
      return fromUInt(proto.minInputs());
    case kCapMaximumInputFrames:
      return fromUInt(proto.maxInputs());
    case kCapTopLeftTextureOrientation:
      return fromUInt(proto.topLeftSupported() ? kTrue : kFalse);
    default:
      return fromUInt(kFalse);
  }
}

FFMixed copyString(const std::string& text, GetStringStruct* in) {
  char* out = in->stringBuffer.address;
  const std::size_t n = std::min<std::size_t>(in->stringBuffer.maxToWrite, text.size());
  std::memcpy(out, text.data(), n);  // no terminator: the host zero-fills its buffer
  return fromUInt(kSuccess);
}

// How a code reaches the object it acts on.
enum class Target {
  kModule,               // none: the registration, the prototype's life, the instance list
  kPrototype,            // the parameter prototype, created on demand; the handle is ignored
  kInstanceOrPrototype,  // the given live instance, the prototype when none is given
  kInstance,             // a live instance; the call runs outside the lock
};

// One call as a handler sees it. object is set as the code's target asks (never null for
// the targets that have one); the handler runs under s.lock except for kInstance.
struct Call {
  State& s;
  Plugin* object;
  FFMixed in;
  InstanceId id;
};

using Handler = FFMixed (*)(const Call& call);

struct CodeEntry {
  FFUInt32 code;
  const char* name;
  Target target;
  Handler handler;
};

FFMixed refuse(const Call&) { return fail(); }

const ParamDecl* declOf(const Call& c, FFUInt32 index) { return c.object->params().find(index); }

// Every function code the module answers, in code order: the one place that says which
// object a code needs and what it answers. A code not listed fails without touching anything:
// 1 (so that FFGL 1.x hosts stay away), the legacy CPU codes 3, 11, 12 and 14, 24 to 30, 49
// (no top-left orientation to switch on), 51 and beyond. The list is short: plugMain finds a
// code by a scan.
const CodeEntry kCodes[] = {
    {kGetInfo, "get info", Target::kModule,
     [](const Call& c) { return c.s.registered ? fromPointer(&c.s.info) : fail(); }},
    {kDeinitialise, "deinitialise", Target::kModule,
     [](const Call& c) {
       if (!c.s.registered) return fail();
       delete c.s.prototype;
       c.s.prototype = nullptr;
       if (c.s.record.unload) c.s.record.unload();
       pendingUnload.store(nullptr);
       return fromUInt(kSuccess);
     }},
    {kGetNumParameters, "get parameter count", Target::kPrototype,
     [](const Call& c) { return fromUInt(c.object->params().count()); }},
    {kGetParameterName, "get parameter name", Target::kPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       return fromPointer(d ? d->name.c_str() : nullptr);
     }},
    {kGetParameterDefault, "get parameter default", Target::kPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       if (!d) return fail();
       return isTextType(d->type) ? fromPointer(d->defaultText.c_str())
                                  : fromFloat(c.object->getFloatDefault(c.in.uintValue));
     }},
    {kGetParameterDisplay, "get parameter display", Target::kInstance,
     [](const Call& c) {
       const char* text = c.object->getParameterDisplay(c.in.uintValue);
       return fromPointer(text ? text : "");
     }},
    {kSetParameter, "set parameter", Target::kInstance,
     [](const Call& c) {
       return setParameter(*c.object, static_cast<const SetParameterStruct*>(c.in.pointerValue));
     }},
    {kGetParameter, "get parameter", Target::kInstance,
     [](const Call& c) { return getParameter(*c.object, c.in.uintValue); }},
    {kGetPluginCaps, "get plug-in capability", Target::kPrototype,
     [](const Call& c) { return getCapability(*c.object, c.in.uintValue); }},
    {kGetExtendedInfo, "get extended info", Target::kModule,
     [](const Call& c) { return c.s.registered ? fromPointer(&c.s.extendedInfo) : fail(); }},
    {kGetParameterType, "get parameter type", Target::kPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       return d ? fromUInt(d->type) : fail();
     }},
    {kGetInputStatus, "get input status", Target::kInstance,
     [](const Call& c) { return fromUInt(c.object->getInputStatus(c.in.uintValue)); }},
    {kProcessOpenGl, "process OpenGL", Target::kInstance,
     [](const Call& c) {
       auto* frame = static_cast<const ProcessOpenGLStruct*>(c.in.pointerValue);
       return frame ? fromUInt(c.object->processOpenGl(*frame)) : fail();
     }},
    {kInstantiateGl, "instantiate GL", Target::kModule,
     [](const Call& c) {
       return instantiate(c.s, static_cast<const ViewportStruct*>(c.in.pointerValue));
     }},
    {kDeinstantiateGl, "deinstantiate GL", Target::kModule,
     [](const Call& c) { return deinstantiate(c.s, c.id); }},
    {kSetTime, "set time", Target::kInstance,
     [](const Call& c) {
       auto* seconds = static_cast<const double*>(c.in.pointerValue);
       return seconds ? fromUInt(c.object->setTime(*seconds)) : fail();
     }},
    {kConnect, "connect", Target::kInstance,
     [](const Call& c) { return fromUInt(c.object->connect()); }},
    {kDisconnect, "disconnect", Target::kInstance,
     [](const Call& c) { return fromUInt(c.object->disconnect()); }},
    {kResize, "resize", Target::kInstance,
     [](const Call& c) {
       auto* viewport = static_cast<const ViewportStruct*>(c.in.pointerValue);
       return viewport ? fromUInt(c.object->resize(*viewport)) : fail();
     }},
    {kGetNumParameterElements, "get parameter element count", Target::kInstanceOrPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       if (!d) return fail();
       if (d->type == kTypeOption || d->type == kTypeBuffer)
         return fromUInt(static_cast<FFUInt32>(d->elements.size()));
       if (d->type == kTypeBoolean || d->type == kTypeEvent || d->type == kTypeFile)
         return fromUInt(0);
       return fromUInt(1);
     }},
    {kGetParameterUsage, "get parameter usage", Target::kPrototype,
     [](const Call& c) { return declOf(c, c.in.uintValue) ? fromUInt(kUsageStandard) : fail(); }},
    // None: hosts fall back to the name.
    {kGetPluginShortName, "get plug-in short name", Target::kModule,
     [](const Call&) { return fromPointer(nullptr); }},
    {kInitialiseV2, "initialise", Target::kModule,
     [](const Call& c) { return fromUInt(ensurePrototype(c.s) ? kSuccess : kFail); }},
    {kGetParameterElementName, "get parameter element name", Target::kInstanceOrPrototype,
     [](const Call& c) {
       auto* q = static_cast<GetParameterElementNameStruct*>(c.in.pointerValue);
       const ParamDecl* d = q ? declOf(c, q->parameterNumber) : nullptr;
       if (!d || q->elementNumber >= d->elements.size()) return fromPointer(nullptr);
       return fromPointer(d->elements[q->elementNumber].name.c_str());
     }},
    {kGetParameterElementValue, "get parameter element value", Target::kInstanceOrPrototype,
     [](const Call& c) {
       auto* q = static_cast<GetParameterElementValueStruct*>(c.in.pointerValue);
       const ParamDecl* d = q ? declOf(c, q->parameterNumber) : nullptr;
       if (!d || q->elementNumber >= d->elements.size()) return fail();
       return fromFloat(d->elements[q->elementNumber].value);
     }},
    // No buffer parameters are declared.
    {kSetParameterElementValue, "set parameter element value", Target::kInstance, refuse},
    {kSetBeatInfo, "set beat info", Target::kInstance,
     [](const Call& c) {
       auto* beat = static_cast<const SetBeatInfoStruct*>(c.in.pointerValue);
       return beat ? fromUInt(c.object->setBeatInfo(beat->bpm, beat->barPhase)) : fail();
     }},
    {kSetHostInfo, "set host info", Target::kInstance,
     [](const Call& c) {
       auto* host = static_cast<const SetHostInfoStruct*>(c.in.pointerValue);
       return host ? fromUInt(c.object->setHostInfo(host->name, host->version)) : fail();
     }},
    {kSetSampleRate, "set sample rate", Target::kInstance,
     [](const Call& c) { return fromUInt(c.object->setSampleRate(c.in.uintValue)); }},
    {kGetRange, "get range", Target::kPrototype,
     [](const Call& c) {
       auto* range = static_cast<GetRangeStruct*>(c.in.pointerValue);
       if (!range) return fail();
       c.object->getRange(range->parameterNumber, range->range);
       return fromUInt(kSuccess);
     }},
    {kGetThumbnail, "get thumbnail", Target::kPrototype,
     [](const Call& c) {
       auto* q = static_cast<GetThumbnailStruct*>(c.in.pointerValue);
       if (q) q->width = q->height = 0;  // no thumbnail
       return fail();
     }},
    {kGetNumFileParameterExtensions, "get file extension count", Target::kPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       return fromUInt(d ? static_cast<FFUInt32>(d->fileExtensions.size()) : 0);
     }},
    {kGetFileParameterExtension, "get file extension", Target::kPrototype,
     [](const Call& c) {
       auto* q = static_cast<GetFileParameterExtensionStruct*>(c.in.pointerValue);
       const ParamDecl* d = q ? declOf(c, q->parameterNumber) : nullptr;
       if (!d || q->extensionNumber >= d->fileExtensions.size()) return fromPointer(nullptr);
       return fromPointer(d->fileExtensions[q->extensionNumber].c_str());
     }},
    {kGetParameterVisibility, "get parameter visibility", Target::kInstanceOrPrototype,
     [](const Call& c) {
       const ParamDecl* d = declOf(c, c.in.uintValue);
       return d ? fromUInt(d->visible ? 1u : 0u) : fail();
     }},
    {kGetParameterEvents, "get parameter events", Target::kInstance,
     [](const Call& c) {
       return getParameterEvents(*c.object, static_cast<GetParamEventsStruct*>(c.in.pointerValue));
     }},
    // We declare no separators; a count, so never 0xFFFFFFFF.
    {kGetNumElementSeparators, "get separator count", Target::kPrototype,
     [](const Call&) { return fromUInt(0); }},
    {kGetSeparatorElementIndex, "get separator index", Target::kPrototype, refuse},
    {kGetParamGroup, "get parameter group", Target::kPrototype,
     [](const Call& c) {
       auto* q = static_cast<GetStringStruct*>(c.in.pointerValue);
       if (!q || !q->stringBuffer.address || q->stringBuffer.maxToWrite == 0) return fail();
       const ParamDecl* d = declOf(c, q->parameterNumber);
       return d ? copyString(d->group, q) : fail();
     }},
};

const CodeEntry* findCode(FFUInt32 code) {
  for (const CodeEntry& entry : kCodes)
    if (entry.code == code) return &entry;
  return nullptr;
}

// The object a code acts on, under s.lock; null when the code cannot run (no prototype, or
// a given handle that is not live).
Plugin* targetObject(State& s, Target target, InstanceId id) {
  switch (target) {
    case Target::kPrototype:
      return ensurePrototype(s);
    case Target::kInstanceOrPrototype:
      // The prototype is made first, as for every global query, even when a handle is given.
      return ensurePrototype(s) ? instanceOrPrototype(s, id) : nullptr;
    case Target::kInstance:
      return liveInstance(s, id);
    default:
      return nullptr;
  }
}

}  // namespace

bool registerPlugin(const Registration& record) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.record = record;
  s.registered = true;
  pendingUnload.store(record.unload);
  s.info.apiMajorVersion = record.apiMajorVersion;
  s.info.apiMinorVersion = record.apiMinorVersion;
  copyField(s.info.pluginUniqueId, record.uniqueId, sizeof s.info.pluginUniqueId);
  copyField(s.info.pluginName, record.name, sizeof s.info.pluginName);
  s.info.pluginType = record.pluginType;
  s.extendedInfo.pluginMajorVersion = record.pluginMajorVersion;
  s.extendedInfo.pluginMinorVersion = record.pluginMinorVersion;
  s.extendedInfo.description = record.description;
  s.extendedInfo.about = record.about;
  s.extendedInfo.freeFrameExtendedDataSize = record.extendedDataSize;
  s.extendedInfo.freeFrameExtendedDataBlock = record.extendedDataBlock;
  return true;
}

FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, InstanceId instanceId) {
  try {
    const CodeEntry* entry = findCode(functionCode);
    if (!entry) return fail();
    State& s = state();
    if (entry->target == Target::kInstance) {
      Plugin* object = nullptr;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        object = targetObject(s, entry->target, instanceId);
      }
      // The call itself runs unlocked: a frame may take long, and the host serialises the
      // calls of one instance.
      return object ? entry->handler({s, object, inputValue, instanceId}) : fail();
    }
    std::lock_guard<std::mutex> guard(s.lock);
    Plugin* object = nullptr;
    if (entry->target != Target::kModule) {
      object = targetObject(s, entry->target, instanceId);
      if (!object) return fail();
    }
    return entry->handler({s, object, inputValue, instanceId});
  } catch (...) {
    return fail();
  }
}

void unloadAtModuleTeardown() {
  if (void (*unload)() = pendingUnload.exchange(nullptr)) unload();
}

}  // namespace ffgl

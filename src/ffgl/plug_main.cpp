// The dispatcher behind the exported plugMain: answers the global queries from a parameter
// prototype (one plug-in object created on code 34 or on the first query that needs it),
// creates and destroys instances (codes 18, 19) and routes instance calls to the object's
// virtual operations. Instance handles are checked against the live set, so a stale or
// foreign handle fails instead of being dereferenced. No exception leaves this file.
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
  LogCallback log = nullptr;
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

// Codes answered without an instance (from the prototype, created on demand).
FFMixed globalCall(State& s, FFUInt32 code, FFMixed in, InstanceId id) {
  switch (code) {
    case kGetInfo:
      return s.registered ? fromPointer(&s.info) : fail();
    case kGetExtendedInfo:
      return s.registered ? fromPointer(&s.extendedInfo) : fail();
    case kInitialiseV2:
      return fromUInt(ensurePrototype(s) ? kSuccess : kFail);
    case kDeinitialise: {
      if (!s.registered) return fail();
      delete s.prototype;
      s.prototype = nullptr;
      if (s.record.unload) s.record.unload();
      pendingUnload.store(nullptr);
      return fromUInt(kSuccess);
    }
    case kGetPluginShortName:
      return fromPointer(nullptr);  // none: hosts fall back to the name
    default:
      break;
  }

  Plugin* proto = ensurePrototype(s);
  if (!proto) return fail();
  const ParamRegistry& params = proto->params();
  switch (code) {
    case kGetNumParameters:
      return fromUInt(params.count());
    case kGetPluginCaps:
      return getCapability(*proto, in.uintValue);
    case kGetParameterName: {
      const ParamDecl* d = params.find(in.uintValue);
      return fromPointer(d ? d->name.c_str() : nullptr);
    }
    case kGetParameterDefault: {
      const ParamDecl* d = params.find(in.uintValue);
      if (!d) return fail();
      return isTextType(d->type) ? fromPointer(d->defaultText.c_str())
                                 : fromFloat(proto->getFloatDefault(in.uintValue));
    }
    case kGetParameterType: {
      const ParamDecl* d = params.find(in.uintValue);
      return d ? fromUInt(d->type) : fail();
    }
    case kGetParameterUsage:
      return params.find(in.uintValue) ? fromUInt(kUsageStandard) : fail();
    case kGetRange: {
      auto* range = static_cast<GetRangeStruct*>(in.pointerValue);
      if (!range) return fail();
      proto->getRange(range->parameterNumber, range->range);
      return fromUInt(kSuccess);
    }
    case kGetNumFileParameterExtensions: {
      const ParamDecl* d = params.find(in.uintValue);
      return fromUInt(d ? static_cast<FFUInt32>(d->fileExtensions.size()) : 0);
    }
    case kGetFileParameterExtension: {
      auto* q = static_cast<GetFileParameterExtensionStruct*>(in.pointerValue);
      const ParamDecl* d = q ? params.find(q->parameterNumber) : nullptr;
      if (!d || q->extensionNumber >= d->fileExtensions.size()) return fromPointer(nullptr);
      return fromPointer(d->fileExtensions[q->extensionNumber].c_str());
    }
    case kGetNumElementSeparators:
      return fromUInt(0);  // we declare no separators; a count, so never 0xFFFFFFFF
    case kGetSeparatorElementIndex:
      return fail();
    case kGetParamGroup: {
      auto* q = static_cast<GetStringStruct*>(in.pointerValue);
      if (!q || !q->stringBuffer.address || q->stringBuffer.maxToWrite == 0) return fail();
      const ParamDecl* d = params.find(q->parameterNumber);
      return d ? copyString(d->group, q) : fail();
    }
    case kGetThumbnail: {
      auto* q = static_cast<GetThumbnailStruct*>(in.pointerValue);
      if (q) q->width = q->height = 0;  // no thumbnail
      return fail();
    }
    default:
      break;
  }

  // Codes that use the instance when one is given, the prototype otherwise.
  Plugin* object = instanceOrPrototype(s, id);
  if (!object) return fail();
  const ParamRegistry& own = object->params();
  switch (code) {
    case kGetParameterVisibility: {
      const ParamDecl* d = own.find(in.uintValue);
      return d ? fromUInt(d->visible ? 1u : 0u) : fail();
    }
    case kGetNumParameterElements: {
      const ParamDecl* d = own.find(in.uintValue);
      if (!d) return fail();
      if (d->type == kTypeOption || d->type == kTypeBuffer)
        return fromUInt(static_cast<FFUInt32>(d->elements.size()));
      if (d->type == kTypeBoolean || d->type == kTypeEvent || d->type == kTypeFile)
        return fromUInt(0);
      return fromUInt(1);
    }
    case kGetParameterElementName: {
      auto* q = static_cast<GetParameterElementNameStruct*>(in.pointerValue);
      const ParamDecl* d = q ? own.find(q->parameterNumber) : nullptr;
      if (!d || q->elementNumber >= d->elements.size()) return fromPointer(nullptr);
      return fromPointer(d->elements[q->elementNumber].name.c_str());
    }
    case kGetParameterElementValue: {
      auto* q = static_cast<GetParameterElementValueStruct*>(in.pointerValue);
      const ParamDecl* d = q ? own.find(q->parameterNumber) : nullptr;
      if (!d || q->elementNumber >= d->elements.size()) return fail();
      return fromFloat(d->elements[q->elementNumber].value);
    }
    default:
      return fail();
  }
}

// Codes that need a live instance.
FFMixed instanceCall(Plugin& object, FFUInt32 code, FFMixed in) {
  switch (code) {
    case kGetParameterDisplay: {
      const char* text = object.getParameterDisplay(in.uintValue);
      return fromPointer(text ? text : "");
    }
    case kSetParameter:
      return setParameter(object, static_cast<const SetParameterStruct*>(in.pointerValue));
    case kGetParameter:
      return getParameter(object, in.uintValue);
    case kGetInputStatus:
      return fromUInt(object.getInputStatus(in.uintValue));
    case kProcessOpenGl: {
      auto* frame = static_cast<const ProcessOpenGLStruct*>(in.pointerValue);
      return frame ? fromUInt(object.processOpenGl(*frame)) : fail();
    }
    case kSetTime: {
      auto* seconds = static_cast<const double*>(in.pointerValue);
      return seconds ? fromUInt(object.setTime(*seconds)) : fail();
    }
    case kConnect:
      return fromUInt(object.connect());
    case kDisconnect:
      return fromUInt(object.disconnect());
    case kResize: {
      auto* viewport = static_cast<const ViewportStruct*>(in.pointerValue);
      return viewport ? fromUInt(object.resize(*viewport)) : fail();
    }
    case kSetBeatInfo: {
      auto* beat = static_cast<const SetBeatInfoStruct*>(in.pointerValue);
      return beat ? fromUInt(object.setBeatInfo(beat->bpm, beat->barPhase)) : fail();
    }
    case kSetHostInfo: {
      auto* host = static_cast<const SetHostInfoStruct*>(in.pointerValue);
      return host ? fromUInt(object.setHostInfo(host->name, host->version)) : fail();
    }
    case kSetSampleRate:
      return fromUInt(object.setSampleRate(in.uintValue));
    case kGetParameterEvents:
      return getParameterEvents(object, static_cast<GetParamEventsStruct*>(in.pointerValue));
    case kSetParameterElementValue:  // no buffer parameters are declared
    default:
      return fail();
  }
}

bool isInstanceCode(FFUInt32 code) {
  switch (code) {
    case kGetParameterDisplay:
    case kSetParameter:
    case kGetParameter:
    case kGetInputStatus:
    case kProcessOpenGl:
    case kSetTime:
    case kConnect:
    case kDisconnect:
    case kResize:
    case kSetParameterElementValue:
    case kSetBeatInfo:
    case kSetHostInfo:
    case kSetSampleRate:
    case kGetParameterEvents:
      return true;
    default:
      return false;
  }
}

bool isGlobalCode(FFUInt32 code) {
  switch (code) {
    case kGetInfo:
    case kDeinitialise:
    case kGetNumParameters:
    case kGetParameterName:
    case kGetParameterDefault:
    case kGetPluginCaps:
    case kGetExtendedInfo:
    case kGetParameterType:
    case kGetNumParameterElements:
    case kGetParameterUsage:
    case kGetPluginShortName:
    case kInitialiseV2:
    case kGetParameterElementName:
    case kGetParameterElementValue:
    case kGetRange:
    case kGetThumbnail:
    case kGetNumFileParameterExtensions:
    case kGetFileParameterExtension:
    case kGetParameterVisibility:
    case kGetNumElementSeparators:
    case kGetSeparatorElementIndex:
    case kGetParamGroup:
      return true;
    default:
      return false;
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
    State& s = state();
    if (functionCode == kInstantiateGl || functionCode == kDeinstantiateGl) {
      std::lock_guard<std::mutex> guard(s.lock);
      return functionCode == kInstantiateGl
                 ? instantiate(s, static_cast<const ViewportStruct*>(inputValue.pointerValue))
                 : deinstantiate(s, instanceId);
    }
    if (isGlobalCode(functionCode)) {
      std::lock_guard<std::mutex> guard(s.lock);
      return globalCall(s, functionCode, inputValue, instanceId);
    }
    if (isInstanceCode(functionCode)) {
      Plugin* object = nullptr;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        object = liveInstance(s, instanceId);
      }
      // The call itself runs unlocked: a frame may take long, and the host serialises the
      // calls of one instance.
      return object ? instanceCall(*object, functionCode, inputValue) : fail();
    }
    return fail();  // 1 and the legacy CPU codes, 49, and anything unknown
  } catch (...) {
    return fail();
  }
}

void setLogCallback(LogCallback callback) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.log = callback;
}

LogCallback logCallback() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.log;
}

void unloadAtModuleTeardown() {
  if (void (*unload)() = pendingUnload.exchange(nullptr)) unload();
}

}  // namespace ffgl

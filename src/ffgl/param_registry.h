// The host parameters a plug-in object has declared: what the host learns through the info
// codes (name, type, default, range, group, option elements, file extensions) and the pending
// event flags it collects through code 46. Indices are host indices, handed out 0..N-1 in
// declaration order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ffgl/abi.h"

namespace ffgl {

struct OptionElement {
  std::string name;
  float value = 0.0f;
};

struct ParamDecl {
  std::string name;  // any length; handed to the host NUL-terminated
  FFUInt32 type = kTypeStandard;
  float defaultValue = 0.0f;  // float-valued types
  std::string defaultText;    // text and file types
  float minValue = 0.0f;      // range reported by code 41; {0, 1} until set
  float maxValue = 1.0f;
  std::string group;  // empty: no group
  std::vector<OptionElement> elements;
  std::vector<std::string> fileExtensions;  // without a dot
  bool visible = true;
};

class ParamRegistry {
 public:
  // Declarations happen in the plug-in's constructor; index must be the next free host index
  // (hosts assume 0..N-1). Returns false, declaring nothing, for any other index.
  bool declareFloat(FFUInt32 index, const char* name, FFUInt32 type, float defaultValue);
  bool declareText(FFUInt32 index, const char* name, FFUInt32 type, const char* defaultText);
  bool setRange(FFUInt32 index, float minValue, float maxValue);
  bool setGroup(FFUInt32 index, const char* group);
  bool addElement(FFUInt32 index, const char* name, float value);
  bool addFileExtension(FFUInt32 index, const char* extension);

  FFUInt32 count() const { return static_cast<FFUInt32>(decls_.size()); }
  // Null for an unknown index.
  const ParamDecl* find(FFUInt32 index) const {
    return index < decls_.size() ? &decls_[index] : nullptr;
  }

  // Pending event flags (kEventValue and friends). Raising on an unknown index does nothing.
  void raiseEvent(FFUInt32 index, FFUInt64 flags);
  FFUInt32 pendingEventCount() const;
  // Writes up to capacity events in index order, clears what it wrote, returns the count.
  FFUInt32 consumeEvents(ParamEventStruct* out, FFUInt32 capacity);

 private:
  bool declare(FFUInt32 index, const char* name, FFUInt32 type);

  std::vector<ParamDecl> decls_;
  // Raised by the effect on the render thread and collected by the host's code 46; atomics
  // keep a host that polls from another thread safe. A deque never moves its elements.
  std::deque<std::atomic<FFUInt64>> pendingEvents_;
};

}  // namespace ffgl

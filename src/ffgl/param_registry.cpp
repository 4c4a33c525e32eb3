/*
 * Keeps descriptions and pending event flags in two parallel containers that grow together, so one
 * index addresses both. The typed declarations append through declare; the setters then refine an
 * entry that already exists. Only the flags are atomic and nothing locks, so declarations must be
 * finished before another thread reads or raises events.
 */
#include "ffgl/param_registry.h"

namespace ffgl {

bool ParamRegistry::declare(FFUInt32 index, const char* name, FFUInt32 type) {
  // Hosts and the instance set-up assume indices 0..N-1 in order; anything else is a
  // programming error in the plug-in, answered by declaring nothing.
  if (index != decls_.size()) return false;
  ParamDecl decl;
  decl.name = name ? name : "";
  decl.type = type;
  // May reallocate, so pointers obtained from find do not survive a further declaration.
  decls_.push_back(std::move(decl));
  pendingEvents_.emplace_back(0);
  return true;
}

bool ParamRegistry::declareFloat(FFUInt32 index, const char* name, FFUInt32 type,
                                 float defaultValue) {
  // The type test comes first because declare appends: a mismatched type must leave no entry
  // behind.
  if (isTextType(type) || !declare(index, name, type)) return false;
  decls_.back().defaultValue = defaultValue;
  return true;
}

bool ParamRegistry::declareText(FFUInt32 index, const char* name, FFUInt32 type,
                                const char* defaultText) {
  if (!isTextType(type) || !declare(index, name, type)) return false;
  decls_.back().defaultText = defaultText ? defaultText : "";
  return true;
}

bool ParamRegistry::setRange(FFUInt32 index, float minValue, float maxValue) {
  if (index >= decls_.size()) return false;
  decls_[index].minValue = minValue;
  decls_[index].maxValue = maxValue;
  return true;
}

bool ParamRegistry::setGroup(FFUInt32 index, const char* group) {
  if (index >= decls_.size()) return false;
  decls_[index].group = group ? group : "";
  return true;
}

bool ParamRegistry::addElement(FFUInt32 index, const char* name, float value) {
  if (index >= decls_.size()) return false;
  decls_[index].elements.push_back({name ? name : "", value});
  return true;
}

bool ParamRegistry::addFileExtension(FFUInt32 index, const char* extension) {
  if (index >= decls_.size() || decls_[index].type != kTypeFile) return false;
  decls_[index].fileExtensions.emplace_back(extension ? extension : "");
  return true;
}

void ParamRegistry::raiseEvent(FFUInt32 index, FFUInt64 flags) {
  if (index >= pendingEvents_.size()) return;
  // Flags merge until collected: 0x04 and then 0x01 leave 0x05, delivered as one event. Relaxed
  // order publishes no other data.
  pendingEvents_[index].fetch_or(flags, std::memory_order_relaxed);
}

FFUInt32 ParamRegistry::pendingEventCount() const {
  FFUInt32 n = 0;
  for (const auto& flags : pendingEvents_)
    if (flags.load(std::memory_order_relaxed) != 0) ++n;
  return n;
}

FFUInt32 ParamRegistry::consumeEvents(ParamEventStruct* out, FFUInt32 capacity) {
  FFUInt32 n = 0;
  // Stopping at capacity leaves later flags untouched. With parameters 0 and 2 pending and
  // capacity 1, this call returns 0's event and the next returns 2's.
  for (std::size_t i = 0; i < pendingEvents_.size() && n < capacity; ++i) {
    // exchange: a flag raised between reading and clearing is never lost.
    const FFUInt64 flags = pendingEvents_[i].exchange(0, std::memory_order_relaxed);
    if (flags == 0) continue;
    out[n].parameterNumber = static_cast<FFUInt32>(i);
    out[n].eventFlags = flags;
    ++n;
  }
  return n;
}

}  // namespace ffgl

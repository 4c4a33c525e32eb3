/*
 * Loads the trace library and forwards the host's switches to it through function pointers looked
 * up by name. Call open first: until it has run the pointers are null, so the setters do nothing
 * and take returns an empty list.
 */
#include "hostlib/gl_trace.h"

#include <dlfcn.h>

namespace hostlib {

bool GlTrace::open(const std::string& path, std::string* error) {
  // RTLD_NOLOAD: asks without loading. A GL library already in the process would be the one
  // a module's dlopen finds.
  void* before = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = std::string("cannot load the trace library: ") + dlerror();
    return false;
  }
  // The trace library has the soname libGL.so.1 itself, so on a second open both handles are equal
  // and the call goes on. A different handle means another GL library came first.
  if (before && before != handle) {
    if (error) *error = "libGL.so.1 was loaded before the trace library";
    return false;
  }
  setFrame_ = reinterpret_cast<void (*)(int)>(dlsym(handle, "marovesqueTraceSetFrame"));
  hold_ = reinterpret_cast<void (*)(int)>(dlsym(handle, "marovesqueTraceHoldCompletion"));
  hide_ = reinterpret_cast<void (*)(int)>(dlsym(handle, "marovesqueTraceHideParallelCompile"));
  limit_ = reinterpret_cast<void (*)(int)>(dlsym(handle, "marovesqueTraceLimitInterface"));
  log_ = reinterpret_cast<std::vector<GlTraceEvent>* (*)()>(dlsym(handle, "marovesqueTraceLog"));
  if (!setFrame_ || !hold_ || !hide_ || !limit_ || !log_) {
    if (error) *error = "the trace library lacks its functions";
    return false;
  }
  return true;
}

void GlTrace::setFrame(int frame) {
  if (setFrame_) setFrame_(frame);
}

void GlTrace::holdCompletion(bool hold) {
  if (hold_) hold_(hold ? 1 : 0);
}

void GlTrace::hideParallelCompile(bool hide) {
  if (hide_) hide_(hide ? 1 : 0);
}

void GlTrace::limitInterface(int components) {
  if (limit_) limit_(components);
}

std::vector<GlTraceEvent> GlTrace::take() {
  std::vector<GlTraceEvent> events;
  // The swap empties the library's log and takes its contents without copying the events.
  if (log_) events.swap(*log_());
  return events;
}

}  // namespace hostlib

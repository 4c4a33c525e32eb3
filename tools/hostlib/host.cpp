/*
 * Loads a plug-in module and drives it as a host would, through its plugMain entry point.
 * Module::load opens the library and finds its exports. The typed queries of Module and Instance
 * then pack their argument into an FFMixed, pass it through Module::call and turn the answer into
 * a plain value, a copied text or an empty optional. Module::instantiate yields an Instance, which
 * sends the plug-in's id along with its calls. Destroy instances before their module, since
 * ~Instance calls into the library that ~Module closes.
 */
#include "hostlib/host.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#else
#include <dlfcn.h>
#endif

namespace hostlib {
namespace {

ffgl::FFMixed mixedUInt(std::uint32_t v) {
  ffgl::FFMixed m;
  m.pointerValue = nullptr;  // zero the upper half before setting the scalar
  m.uintValue = v;
  return m;
}

ffgl::FFMixed mixedPtr(const void* p) {
  ffgl::FFMixed m;
  m.pointerValue = const_cast<void*>(p);
  return m;
}

// Float parameters travel as their bit pattern in an unsigned integer. memcpy reinterprets the
// bits without breaking the aliasing rules: 0x3F800000 becomes 1.0.
float bitsToFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t floatToBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Copies the text at once, so the result does not depend on how long the plug-in keeps its buffer.
// A failure pointer gives nullopt, which stays distinct from an empty text. Any other pointer must
// lead to a null-terminated string.
std::optional<std::string> text(const void* p) {
  if (failedPointer(const_cast<void*>(p))) return std::nullopt;
  return std::string(static_cast<const char*>(p));
}

void* openLibrary(const std::string& path, std::string* error) {
#if defined(_WIN32)
  // Fallback for when the conversion below fails: each byte is widened on its own, which is right
  // for plain ASCII paths.
  std::wstring wide(path.begin(), path.end());
  // With length -1 the count includes the terminating null: a path of 5 ASCII characters gives n =
  // 6, and the resize to n - 1 drops the terminator again.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (n > 0) {
    wide.assign(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<std::size_t>(n - 1));
  }
  HMODULE h = LoadLibraryW(wide.c_str());
  if (!h && error) *error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
#else
  // MAROVESQUE_KEEP_MODULES=1 (the sanitizer runs) keeps every module mapped after dlclose,
  // so that a leak report at exit can still name the module's functions.
  const char* keep = std::getenv("MAROVESQUE_KEEP_MODULES");
  // RTLD_NOW makes a module with unresolved functions fail here, with a message, rather than at
  // some later call.
  const int flags = RTLD_NOW | RTLD_LOCAL | (keep && keep[0] == '1' ? RTLD_NODELETE : 0);
  void* h = dlopen(path.c_str(), flags);
  if (!h && error) *error = dlerror();
  return h;
#endif
}

void* findSymbol(void* handle, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

void closeLibrary(void* handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

}  // namespace

bool failed(ffgl::FFResult r) { return r == ffgl::kFail; }

// The Windows snapshot covers the threads of the whole system, so entries are matched against this
// process. On Linux, /proc/self/task holds one directory per thread. The result is 0 when the list
// cannot be opened.
std::size_t processThreadCount() {
#if defined(_WIN32)
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry;
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == self ? 1 : 0;
  CloseHandle(snapshot);
  return count;
#else
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec))
    ++count;
  return count;
#endif
}

// A failure can show up as null, as all ones in the full pointer width, or as 0xFFFFFFFF: the last
// is what a 64-bit pointer reads when a 32-bit all-ones code was stored over a zeroed union.
bool failedPointer(void* p) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return v == 0 || v == 0xFFFFFFFFu || v == ~std::uintptr_t{0};
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error,
                                     bool privateCopy) {
  // The object owns what is acquired below from the start, so an early return needs no clean-up of
  // its own: ~Module closes the handle if there is one and removes the private copy.
  std::unique_ptr<Module> m(new Module());
  m->path_ = path;
  std::string loadPath = path;
  if (privateCopy) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The loader treats a second load of the same file as the library it already has, globals
    // included. A copy under a random name is a separate file, and so gets its own state.
    std::random_device rd;
    const fs::path src(path);
    const fs::path dst = fs::temp_directory_path(ec) /
                         ("hostlib_" + std::to_string(rd()) + "_" + src.filename().string());
    // ec may already hold a failure from temp_directory_path, in which case nothing is copied and
    // that failure is the one reported.
    if (ec || !fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec) || ec) {
      if (error) *error = "cannot copy " + path + ": " + ec.message();
      return nullptr;
    }
    m->copyPath_ = dst.string();
    loadPath = m->copyPath_;
  }
  m->handle_ = openLibrary(loadPath, error);
  if (!m->handle_) return nullptr;
  m->plugMain_ = reinterpret_cast<ffgl::PlugMainFunction>(findSymbol(m->handle_, "plugMain"));
  // This export is optional: without it setLogCallback does nothing. A missing plugMain, in
  // contrast, makes the load fail.
  m->setLog_ =
      reinterpret_cast<ffgl::SetLogCallbackFunction>(findSymbol(m->handle_, "SetLogCallback"));
  if (!m->plugMain_) {
    if (error) *error = path + ": no plugMain export";
    return nullptr;
  }
  return m;
}

Module::~Module() {
  // Close before removing: Windows does not delete the file of a library that is still loaded. A
  // failed removal is ignored, as a destructor has nobody to report it to.
  if (handle_) closeLibrary(handle_);
  if (!copyPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(copyPath_, ec);
  }
}

namespace {
// Counted per thread, so moduleCallDepth() tells whether the calling thread itself is inside
// plugMain. A module call made from within another raises it to 2.
thread_local int tModuleCallDepth = 0;
}  // namespace

int moduleCallDepth() { return tModuleCallDepth; }

// The typed helpers below all end up here, which keeps the depth count complete. A new query
// should go through them rather than call plugMain_ directly.
ffgl::FFMixed Module::call(std::uint32_t code, ffgl::FFMixed in, void* instance) const {
  ++tModuleCallDepth;
  const ffgl::FFMixed out = plugMain_(code, in, instance);
  --tModuleCallDepth;
  return out;
}

// This helper and the next three differ in which union member carries the argument and which the
// answer. plugMain has no type information, so the choice has to match the function code.
std::uint32_t Module::callUInt(std::uint32_t code, std::uint32_t value, void* instance) const {
  return call(code, mixedUInt(value), instance).uintValue;
}

std::uint32_t Module::callPtrResult(std::uint32_t code, void* ptr, void* instance) const {
  return call(code, mixedPtr(ptr), instance).uintValue;
}

void* Module::callPtr(std::uint32_t code, void* ptr, void* instance) const {
  return call(code, mixedPtr(ptr), instance).pointerValue;
}

void* Module::callUIntPtr(std::uint32_t code, std::uint32_t value, void* instance) const {
  return call(code, mixedUInt(value), instance).pointerValue;
}

std::optional<PluginInfo> Module::info() const {
  auto* raw = static_cast<const ffgl::PluginInfoStruct*>(callUIntPtr(ffgl::kGetInfo, 0));
  if (failedPointer(const_cast<ffgl::PluginInfoStruct*>(raw))) return std::nullopt;
  PluginInfo out;
  out.apiMajor = raw->apiMajorVersion;
  out.apiMinor = raw->apiMinorVersion;
  // The id is a fixed-size field, so its length is given explicitly instead of relying on a
  // terminator.
  out.uniqueId.assign(raw->pluginUniqueId, sizeof raw->pluginUniqueId);
  std::memcpy(out.rawName, raw->pluginName, sizeof out.rawName);
  // A name that fills the whole field has no terminating null, and then the full field length is
  // taken. Otherwise the text ends at the first null.
  const void* nul = std::memchr(raw->pluginName, 0, sizeof raw->pluginName);
  out.name.assign(raw->pluginName,
                  nul ? static_cast<const char*>(nul) - raw->pluginName : sizeof raw->pluginName);
  out.type = raw->pluginType;
  return out;
}

std::optional<ExtendedInfo> Module::extendedInfo() const {
  auto* raw =
      static_cast<const ffgl::PluginExtendedInfoStruct*>(callUIntPtr(ffgl::kGetExtendedInfo, 0));
  if (failedPointer(const_cast<ffgl::PluginExtendedInfoStruct*>(raw))) return std::nullopt;
  ExtendedInfo out;
  out.major = raw->pluginMajorVersion;
  out.minor = raw->pluginMinorVersion;
  out.description = raw->description ? raw->description : "";
  out.about = raw->about ? raw->about : "";
  out.extendedDataSize = raw->freeFrameExtendedDataSize;
  return out;
}

ffgl::FFResult Module::initialise() const { return callUInt(ffgl::kInitialiseV2, 0); }
ffgl::FFResult Module::deinitialise() const { return callUInt(ffgl::kDeinitialise, 0); }
std::uint32_t Module::capability(std::uint32_t code) const {
  return callUInt(ffgl::kGetPluginCaps, code);
}
const char* Module::shortName() const {
  return static_cast<const char*>(callUIntPtr(ffgl::kGetPluginShortName, 0));
}
std::uint32_t Module::parameterCount() const { return callUInt(ffgl::kGetNumParameters, 0); }

std::optional<std::string> Module::parameterName(std::uint32_t i) const {
  return text(callUIntPtr(ffgl::kGetParameterName, i));
}
std::uint32_t Module::parameterType(std::uint32_t i) const {
  return callUInt(ffgl::kGetParameterType, i);
}
std::uint32_t Module::parameterDefaultBits(std::uint32_t i) const {
  return callUInt(ffgl::kGetParameterDefault, i);
}
float Module::parameterDefault(std::uint32_t i) const {
  return bitsToFloat(parameterDefaultBits(i));
}
std::optional<std::string> Module::parameterDefaultText(std::uint32_t i) const {
  return text(callUIntPtr(ffgl::kGetParameterDefault, i));
}
std::uint32_t Module::parameterUsage(std::uint32_t i) const {
  return callUInt(ffgl::kGetParameterUsage, i);
}
std::uint32_t Module::parameterVisibility(std::uint32_t i, void* instance) const {
  return callUInt(ffgl::kGetParameterVisibility, i, instance);
}

std::optional<ffgl::RangeStruct> Module::range(std::uint32_t i) const {
  ffgl::GetRangeStruct q{i, {0.0f, 0.0f}};
  // A refused query gives nullopt, so the zeros set above are not mistaken for a range.
  if (failed(callPtrResult(ffgl::kGetRange, &q))) return std::nullopt;
  return q.range;
}

std::optional<std::string> Module::group(std::uint32_t i) const {
  char buffer[256] = {};
  // The buffer starts zeroed and the plug-in is offered 255 of its 256 bytes, so the text ends in
  // a null even if the plug-in fills all it was offered.
  ffgl::GetStringStruct q{i, {buffer, sizeof buffer - 1}};
  if (failed(callPtrResult(ffgl::kGetParamGroup, &q))) return std::nullopt;
  return std::string(buffer);
}

std::uint32_t Module::elementCount(std::uint32_t i) const {
  return callUInt(ffgl::kGetNumParameterElements, i);
}
std::optional<std::string> Module::elementName(std::uint32_t i, std::uint32_t e) const {
  ffgl::GetParameterElementNameStruct q{i, e};
  return text(callPtr(ffgl::kGetParameterElementName, &q));
}
std::uint32_t Module::elementValueBits(std::uint32_t i, std::uint32_t e) const {
  ffgl::GetParameterElementValueStruct q{i, e};
  return callPtrResult(ffgl::kGetParameterElementValue, &q);
}
std::uint32_t Module::extensionCount(std::uint32_t i) const {
  return callUInt(ffgl::kGetNumFileParameterExtensions, i);
}
std::optional<std::string> Module::extension(std::uint32_t i, std::uint32_t e) const {
  ffgl::GetFileParameterExtensionStruct q{i, e};
  return text(callPtr(ffgl::kGetFileParameterExtension, &q));
}
std::uint32_t Module::separatorCount(std::uint32_t i) const {
  return callUInt(ffgl::kGetNumElementSeparators, i);
}

std::vector<ParamInfo> Module::parameters() const {
  std::vector<ParamInfo> out;
  const std::uint32_t n = parameterCount();
  // The count can itself be the failure code, which must not become the loop bound. The element
  // and extension counts below are checked for the same reason.
  if (failed(n)) return out;
  for (std::uint32_t i = 0; i < n; ++i) {
    ParamInfo p;
    p.index = i;
    p.name = parameterName(i).value_or("");
    p.type = parameterType(i);
    // Range before default: the range query switches the plug-in to real units, in which a
    // 2.1 host reads every value and default.
    if (auto r = range(i)) {
      p.minValue = r->min;
      p.maxValue = r->max;
    }
    // The same function code answers with a text pointer or with float bits depending on the type,
    // so the type has to be read first. Reading float bits as a pointer would be invalid.
    if (p.isText()) {
      p.defaultText = parameterDefaultText(i).value_or("");
    } else {
      p.defaultValue = parameterDefault(i);
    }
    p.group = group(i).value_or("");
    if (p.type == ffgl::kTypeOption) {
      const std::uint32_t count = elementCount(i);
      for (std::uint32_t e = 0; !failed(count) && e < count; ++e)
        p.elements.push_back({elementName(i, e).value_or(""), bitsToFloat(elementValueBits(i, e))});
    }
    if (p.type == ffgl::kTypeFile) {
      const std::uint32_t count = extensionCount(i);
      for (std::uint32_t e = 0; !failed(count) && e < count; ++e)
        p.extensions.push_back(extension(i, e).value_or(""));
    }
    out.push_back(std::move(p));
  }
  return out;
}

void Module::setLogCallback(ffgl::LogCallback cb) const {
  if (setLog_) setLog_(cb);
}

std::unique_ptr<Instance> Module::instantiate(const ffgl::ViewportStruct& viewport) {
  void* id = callPtr(ffgl::kInstantiateGl, const_cast<ffgl::ViewportStruct*>(&viewport));
  // The plug-in's id is an opaque pointer, so a failure is recognised by the pointer values that
  // failedPointer knows.
  if (failedPointer(id)) return nullptr;
  return std::make_unique<Instance>(*this, id);
}

Instance::~Instance() {
  // After an explicit deinstantiate the id is null, so the plug-in is not told twice.
  if (id_) deinstantiate();
}

ffgl::FFResult Instance::setFloat(std::uint32_t i, float value) const {
  return setFloatBits(i, floatToBits(value));
}

// Takes the raw bits so that a caller can send any pattern, a NaN for example, without a float
// conversion on the way.
ffgl::FFResult Instance::setFloatBits(std::uint32_t i, std::uint32_t bits) const {
  ffgl::SetParameterStruct q{};
  q.parameterNumber = i;
  q.newParameterValue = mixedUInt(bits);
  return module_.callPtrResult(ffgl::kSetParameter, &q, id_);
}

ffgl::FFResult Instance::setText(std::uint32_t i, const char* value) const {
  ffgl::SetParameterStruct q{};
  q.parameterNumber = i;
  q.newParameterValue = mixedPtr(value);
  return module_.callPtrResult(ffgl::kSetParameter, &q, id_);
}

std::uint32_t Instance::getFloatBits(std::uint32_t i) const {
  return module_.callUInt(ffgl::kGetParameter, i, id_);
}
float Instance::getFloat(std::uint32_t i) const { return bitsToFloat(getFloatBits(i)); }
std::optional<std::string> Instance::getText(std::uint32_t i) const {
  return text(module_.callUIntPtr(ffgl::kGetParameter, i, id_));
}
std::optional<std::string> Instance::display(std::uint32_t i) const {
  return text(module_.callUIntPtr(ffgl::kGetParameterDisplay, i, id_));
}
std::uint32_t Instance::inputStatus(std::uint32_t channel) const {
  return module_.callUInt(ffgl::kGetInputStatus, channel, id_);
}
ffgl::FFResult Instance::setTime(double seconds) const {
  // The plug-in receives the address of this function's own parameter, which is valid only during
  // the call.
  return module_.callPtrResult(ffgl::kSetTime, &seconds, id_);
}
ffgl::FFResult Instance::setBeatInfo(float bpm, float barPhase) const {
  ffgl::SetBeatInfoStruct q{bpm, barPhase};
  return module_.callPtrResult(ffgl::kSetBeatInfo, &q, id_);
}
ffgl::FFResult Instance::setHostInfo(const char* name, const char* version) const {
  ffgl::SetHostInfoStruct q{name, version};
  return module_.callPtrResult(ffgl::kSetHostInfo, &q, id_);
}
ffgl::FFResult Instance::setSampleRate(std::uint32_t hz) const {
  return module_.callUInt(ffgl::kSetSampleRate, hz, id_);
}
ffgl::FFResult Instance::resize(const ffgl::ViewportStruct& viewport) const {
  return module_.callPtrResult(ffgl::kResize, const_cast<ffgl::ViewportStruct*>(&viewport), id_);
}
ffgl::FFResult Instance::connect() const { return module_.callUInt(ffgl::kConnect, 0, id_); }
ffgl::FFResult Instance::disconnect() const { return module_.callUInt(ffgl::kDisconnect, 0, id_); }
ffgl::FFResult Instance::process(const ffgl::ProcessOpenGLStruct& frame) const {
  return module_.callPtrResult(ffgl::kProcessOpenGl, const_cast<ffgl::ProcessOpenGLStruct*>(&frame),
                               id_);
}

std::uint32_t Instance::pendingEventCount() const {
  ffgl::GetParamEventsStruct q{};
  // No buffer is offered, so the call only asks for the count that the plug-in writes to
  // numEvents. A failed call reads as no events.
  q.numEvents = 0;
  q.events = nullptr;
  if (failed(module_.callPtrResult(ffgl::kGetParameterEvents, &q, id_))) return 0;
  return q.numEvents;
}

std::vector<ParamEvent> Instance::consumeEvents(std::uint32_t capacity) const {
  std::vector<ffgl::ParamEventStruct> raw(capacity);
  ffgl::GetParamEventsStruct q{};
  // numEvents goes in as the room in the buffer and comes back as the plug-in's count.
  q.numEvents = capacity;
  q.events = raw.data();
  std::vector<ParamEvent> out;
  if (capacity == 0 || failed(module_.callPtrResult(ffgl::kGetParameterEvents, &q, id_)))
    return out;
  // The plug-in's count is not allowed past the buffer: with capacity 4 and an answer of 6, four
  // events are returned.
  for (std::uint32_t k = 0; k < q.numEvents && k < capacity; ++k)
    out.push_back({raw[k].parameterNumber, raw[k].eventFlags});
  return out;
}

ffgl::FFResult Instance::deinstantiate() {
  if (!id_) return ffgl::kFail;
  const ffgl::FFResult r = module_.callUInt(ffgl::kDeinstantiateGl, 0, id_);
  // Cleared even when the plug-in reports failure, so neither a second call nor the destructor
  // sends this id again. A second call returns kFail without reaching the plug-in.
  id_ = nullptr;
  return r;
}

}  // namespace hostlib

// A host in miniature: loads a plug-in module at run time, resolves plugMain and drives it
// with typed calls, exactly as a real host does (no linking against the plug-in). The GL side
// (context, textures, framebuffers) lives in gl_host.*; instance calls that need a current GL
// context (18, 19, 17, 23) are plain wrappers here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/abi.h"

namespace hostlib {

bool failed(ffgl::FFResult r);
// Code 18 failure: null, 0xFFFFFFFF or all ones.
bool failedPointer(void* p);

struct PluginInfo {
  std::uint32_t apiMajor = 0;
  std::uint32_t apiMinor = 0;
  std::string uniqueId;  // the 4 bytes, as given
  std::string name;      // up to 16 bytes, cut at a NUL
  char rawName[16] = {};
  std::uint32_t type = 0;
};

struct ExtendedInfo {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::string description;
  std::string about;
  std::uint32_t extendedDataSize = 0;
};

struct OptionElement {
  std::string name;
  float value = 0.0f;
};

// Everything the global queries tell about one host parameter.
struct ParamInfo {
  std::uint32_t index = 0;
  std::string name;
  std::uint32_t type = 0;
  float defaultValue = 0.0f;  // float-valued types
  std::string defaultText;    // text and file types
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::string group;
  std::vector<OptionElement> elements;  // option parameters
  std::vector<std::string> extensions;  // file parameters
  bool isText() const { return ffgl::isTextType(type); }
};

// Threads of the calling process (a plug-in's own threads show up here), or 0 when the
// system cannot tell.
std::size_t processThreadCount();

// Depth of plugMain calls running on the calling thread (1 inside a call): the GL debug mode
// tells the module's errors from the host's by it.
int moduleCallDepth();

class Instance;

class Module {
 public:
  // Loads the module. With privateCopy, a copy in the temporary folder is loaded instead, so
  // that its process-wide state starts fresh even if the same file is loaded already.
  static std::unique_ptr<Module> load(const std::string& path, std::string* error = nullptr,
                                      bool privateCopy = false);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  ffgl::PlugMainFunction plugMainFunction() const { return plugMain_; }
  ffgl::SetLogCallbackFunction setLogCallbackFunction() const { return setLog_; }
  const std::string& path() const { return path_; }

  // Raw calls. The input is zeroed before the scalar is set, as hosts do.
  ffgl::FFMixed call(std::uint32_t code, ffgl::FFMixed in, void* instance = nullptr) const;
  std::uint32_t callUInt(std::uint32_t code, std::uint32_t value, void* instance = nullptr) const;
  std::uint32_t callPtrResult(std::uint32_t code, void* ptr, void* instance = nullptr) const;
  void* callPtr(std::uint32_t code, void* ptr, void* instance = nullptr) const;
  void* callUIntPtr(std::uint32_t code, std::uint32_t value, void* instance = nullptr) const;

  // ---- Global calls (no instance) ----
  std::optional<PluginInfo> info() const;                                  // 0
  std::optional<ExtendedInfo> extendedInfo() const;                        // 13
  ffgl::FFResult initialise() const;                                       // 34
  ffgl::FFResult deinitialise() const;                                     // 2
  std::uint32_t capability(std::uint32_t code) const;                      // 10
  const char* shortName() const;                                           // 33, may be null
  std::uint32_t parameterCount() const;                                    // 4
  std::optional<std::string> parameterName(std::uint32_t i) const;         // 5
  std::uint32_t parameterType(std::uint32_t i) const;                      // 15
  std::uint32_t parameterDefaultBits(std::uint32_t i) const;               // 6, float-valued
  float parameterDefault(std::uint32_t i) const;                           // 6, float-valued
  std::optional<std::string> parameterDefaultText(std::uint32_t i) const;  // 6, text/file
  std::uint32_t parameterUsage(std::uint32_t i) const;                     // 32
  std::uint32_t parameterVisibility(std::uint32_t i, void* instance = nullptr) const;  // 45
  std::optional<ffgl::RangeStruct> range(std::uint32_t i) const;                       // 41
  std::optional<std::string> group(std::uint32_t i) const;                             // 50
  std::uint32_t elementCount(std::uint32_t i) const;                                   // 31
  std::optional<std::string> elementName(std::uint32_t i, std::uint32_t e) const;      // 35
  std::uint32_t elementValueBits(std::uint32_t i, std::uint32_t e) const;              // 36
  std::uint32_t extensionCount(std::uint32_t i) const;                                 // 43
  std::optional<std::string> extension(std::uint32_t i, std::uint32_t e) const;        // 44
  std::uint32_t separatorCount(std::uint32_t i) const;                                 // 47
  // Every parameter, queried as a 2.1 host scanning the module does: name, type, range, then
  // default and the rest (the range query switches the plug-in to real-unit values).
  std::vector<ParamInfo> parameters() const;
  void setLogCallback(ffgl::LogCallback cb) const;

  // Code 18. Null on failure. The instance sends 19 when destroyed.
  std::unique_ptr<Instance> instantiate(const ffgl::ViewportStruct& viewport);

 private:
  Module() = default;
  void* handle_ = nullptr;
  std::string path_;
  std::string copyPath_;  // removed on destruction
  ffgl::PlugMainFunction plugMain_ = nullptr;
  ffgl::SetLogCallbackFunction setLog_ = nullptr;
};

struct ParamEvent {
  std::uint32_t index;
  std::uint64_t flags;
};

class Instance {
 public:
  Instance(const Module& module, void* id) : module_(module), id_(id) {}
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void* id() const { return id_; }
  const Module& module() const { return module_; }

  ffgl::FFResult setFloat(std::uint32_t i, float value) const;  // 8
  ffgl::FFResult setFloatBits(std::uint32_t i, std::uint32_t bits) const;
  ffgl::FFResult setText(std::uint32_t i, const char* text) const;  // 8, text/file
  float getFloat(std::uint32_t i) const;                            // 9
  std::uint32_t getFloatBits(std::uint32_t i) const;
  std::optional<std::string> getText(std::uint32_t i) const;                // 9, text/file
  std::optional<std::string> display(std::uint32_t i) const;                // 7
  std::uint32_t inputStatus(std::uint32_t channel) const;                   // 16
  ffgl::FFResult setTime(double seconds) const;                             // 20
  ffgl::FFResult setBeatInfo(float bpm, float barPhase) const;              // 38
  ffgl::FFResult setHostInfo(const char* name, const char* version) const;  // 39
  ffgl::FFResult setSampleRate(std::uint32_t hz) const;                     // 40
  ffgl::FFResult resize(const ffgl::ViewportStruct& viewport) const;        // 23
  ffgl::FFResult connect() const;                                           // 21
  ffgl::FFResult disconnect() const;                                        // 22
  ffgl::FFResult process(const ffgl::ProcessOpenGLStruct& frame) const;     // 17
  // 46: count query (no array), then consume up to capacity (which clears them).
  std::uint32_t pendingEventCount() const;
  std::vector<ParamEvent> consumeEvents(std::uint32_t capacity = 256) const;
  // 19. Further calls on this object are invalid afterwards; the destructor skips it.
  ffgl::FFResult deinstantiate();

 private:
  const Module& module_;
  void* id_;
};

}  // namespace hostlib

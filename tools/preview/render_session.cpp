#include "render_session.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>
#include <thread>

#include "slices/discovery.h"
#include "slices/screen_setup.h"
#include "slices/slice_source.h"
#include "tool_paths.h"

namespace preview {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Longest wait for the plug-in's slice watcher to publish the file's slices: its first scan
// starts at once, later ones come every second; a 48 MiB file parses well within this.
constexpr double kSliceWaitSeconds = 5.0;
constexpr int kProbeWidth = 192;  // px of the probe instance's frames
constexpr int kProbeHeight = 108;

// Number of enabled slices in a screen setup file; -1 when it cannot be read or parsed.
int enabledSlices(const std::string& path) {
  std::string text;
  ScreenSetupContent content;
  if (!readWholeFile(path, text, SliceSource::kMaxFileBytes) || !parseScreenSetup(text, content))
    return -1;
  int n = 0;
  for (const Slice& s : content.slices) n += s.enabled ? 1 : 0;
  return n;
}

bool send(const hostlib::Instance& instance, const ParamWrite& w) {
  const ffgl::FFResult r =
      w.isText ? instance.setText(w.index, w.text.c_str()) : instance.setFloat(w.index, w.value);
  return !hostlib::failed(r);
}

// Until the plug-in's watcher has published the file's slices, a frame in "Advanced Output"
// mode shows the whole-frame fallback. A small probe instance with a still style (no dashes,
// glow, chase or colour effect) is compared with its own "Full Frame" picture until the
// slices show. The slice source is one per process, so what the probe sees, every instance
// sees; both instances give it the same "Preset File" text.
bool waitForSlices(hostlib::Module& module, const std::vector<hostlib::ParamInfo>& params,
                   const std::string& presetText) {
  // The frame driver draws nothing without an input picture: the probe gets a black one.
  hostlib::Image black;
  hostlib::InputTexture probeInput;
  hostlib::HostFramebuffer probeTarget;
  if (!hostlib::makePattern("black", kProbeWidth, kProbeHeight, &black) ||
      !probeInput.create(black) || !probeTarget.create(kProbeWidth, kProbeHeight))
    return false;
  bool shown = false;
  {
    std::unique_ptr<hostlib::Instance> probe = module.instantiate(hostlib::viewportOf(probeTarget));
    if (!probe) return false;
    for (const char* setting :
         {"Dashed Line=None", "Glow=0", "Chase Light=off", "Color FX=None", "Slices=Full Frame"})
      sendNamed(*probe, params, setting);
    sendNamed(*probe, params, "Preset File=" + presetText);
    hostlib::processFrame(*probe, &probeInput, probeTarget);
    const hostlib::Image fallback = probeTarget.read();
    sendNamed(*probe, params, "Slices=Advanced Output");
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(kSliceWaitSeconds));
    while (!shown && Clock::now() < deadline) {
      hostlib::processFrame(*probe, &probeInput, probeTarget);
      shown = !(probeTarget.read() == fallback);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  probeInput.release();
  probeTarget.release();
  return shown;
}

}  // namespace

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool TempFolder::create(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::error_code ec;
    const fs::path candidate =
        fs::temp_directory_path(ec) / (prefix + std::to_string(random() % 1000000000ull));
    if (!ec && fs::create_directory(candidate, ec) && !ec) {
      path_ = candidate;
      return true;
    }
  }
  return false;
}

// On POSIX the plug-in's Documents folder is $HOME/Documents: HOME points at a temporary
// folder whose Documents is a link to the folder given, so the module's own discovery and
// watcher run unchanged. Windows asks the shell for the folder, which cannot be redirected
// for one process: there the tool resolves the file itself and hands it over as "Preset
// File" (the same file, without the watcher following later changes of the preferences).
struct RenderSession::Redirect {
  bool redirectHome(const std::string& documents, std::string* error) {
#if defined(_WIN32)
    (void)documents;
    (void)error;
    return false;
#else
    std::error_code ec;
    const fs::path target = fs::absolute(documents, ec);
    if (ec || !fs::is_directory(target, ec)) {
      *error = documents + " is no folder";
      return false;
    }
    if (!home.create("marovesque-home-")) {
      *error = "cannot make a temporary folder";
      return false;
    }
    fs::create_directory_symlink(target, home.path() / "Documents", ec);
    if (ec) {
      *error = "cannot link " + target.string() + ": " + ec.message();
      return false;
    }
    setenv("HOME", home.path().c_str(), 1);
    return true;
#endif
  }

  TempFolder home;
};

std::string findDemo() {
  const fs::path dir = executableDir();
  return firstFile({fs::path(MAROVESQUE_DEMO_SETUP), dir / "demo_stage.xml",
                    dir / "examples" / "demo_stage.xml"});
}

bool loadInput(const RenderOptions& o, const char* tool, hostlib::Image* picture) {
  const std::string& name = o.input;
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".png") {
      std::string error;
      if (!hostlib::readPng(name, picture, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
      }
      return true;
    }
  }
  if (!hostlib::makePattern(name, o.width, o.height, picture)) {
    std::fprintf(stderr, "%s: unknown input \"%s\"\n", tool, name.c_str());
    return false;
  }
  return true;
}

bool sendNamed(const hostlib::Instance& instance, const std::vector<hostlib::ParamInfo>& params,
               const std::string& setting) {
  std::vector<ParamWrite> writes;
  std::string error;
  if (!resolveSetting(params, setting, &writes, &error)) return false;
  for (const ParamWrite& w : writes)
    if (!send(instance, w)) return false;
  return true;
}

RenderSession::RenderSession() : redirect_(new Redirect) {}

RenderSession::~RenderSession() { close(); }

int RenderSession::open(const RenderOptions& o, const char* tool) {
  tool_ = tool;
  std::string error;
  const std::string modulePath = o.module.empty() ? findModule() : o.module;
  if (modulePath.empty()) {
    std::fprintf(stderr, "%s: %s not found beside the tool; use --module\n", tool,
                 MAROVESQUE_MODULE_NAME);
    return 1;
  }

  // The slice source, as the parameters the host would set and the file the tool checks.
  std::vector<std::string> sliceSettings;
  switch (o.slices) {
    case SliceChoice::kDemo:
      setupFile_ = findDemo();
      if (setupFile_.empty()) {
        std::fprintf(stderr,
                     "%s: the demo stage (examples/demo_stage.xml) is missing; use --file\n", tool);
        return 1;
      }
      sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile_};
      break;
    case SliceChoice::kFile: {
      std::error_code ec;
      setupFile_ = fs::absolute(o.file, ec).lexically_normal().string();
      if (ec) setupFile_ = o.file;
      sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile_};
      break;
    }
    case SliceChoice::kDocuments: {
      PreferencesCache cache;
      setupFile_ = resolveSliceFile(std::string(), cache, o.documents).first;
      if (setupFile_.empty()) {
        std::fprintf(stderr, "%s: no screen setup file found in %s\n", tool, o.documents.c_str());
        return 1;
      }
      if (redirect_->redirectHome(o.documents, &error)) {
        sliceSettings = {"Slices=Advanced Output", "Preset File="};
      } else if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return 1;
      } else {
        sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile_};
      }
      break;
    }
    case SliceChoice::kGrid:
      sliceSettings = {"Slices=Grid", "Grid Columns=" + std::to_string(o.gridColumns),
                       "Grid Rows=" + std::to_string(o.gridRows)};
      break;
    case SliceChoice::kFullFrame:
      sliceSettings = {"Slices=Full Frame"};
      break;
  }
  if (!setupFile_.empty()) {
    sliceCount_ = enabledSlices(setupFile_);
    if (sliceCount_ < 0) {
      std::fprintf(stderr, "%s: %s is no readable screen setup\n", tool, setupFile_.c_str());
      return 1;
    }
    if (sliceCount_ == 0)
      std::fprintf(stderr, "%s: note: %s has no enabled slice; the plug-in draws the whole frame\n",
                   tool, setupFile_.c_str());
  }

  if (!context_.create(&error)) {
    std::fprintf(stderr, "%s: no OpenGL context: %s\n", tool, error.c_str());
    return 1;
  }
  module_ = hostlib::Module::load(modulePath, &error);
  if (!module_) {
    std::fprintf(stderr, "%s: cannot load %s: %s\n", tool, modulePath.c_str(), error.c_str());
    return 1;
  }
  if (hostlib::failed(module_->initialise())) {
    std::fprintf(stderr, "%s: the module refused to initialise\n", tool);
    module_.reset();
    return 1;
  }
  // Scanning asks every range, which switches the module to real-unit values.
  params_ = module_->parameters();
  const hostlib::ParamInfo* lookParam = findParam(params_, "Look");
  const hostlib::ParamInfo* slicesParam = findParam(params_, "Slices");
  const hostlib::ParamInfo* presetParam = findParam(params_, "Preset File");
  if (!lookParam || !slicesParam || !presetParam) {
    std::fprintf(stderr, "%s: %s is not the Marovesque module\n", tool, modulePath.c_str());
    return 1;
  }
  lookIndex_ = lookParam->index;

  // Every setting is checked before anything is drawn. A look goes first (and a "Look" among
  // the settings counts as --look): the plug-in writes a look's values in the frame after the
  // change, over whatever was set before it.
  if (!o.look.empty()) {
    if (!optionValue(*lookParam, o.look, &lookValue_)) {
      std::fprintf(stderr, "%s: no look \"%s\" (see marovesque params)\n", tool, o.look.c_str());
      return 1;
    }
    hasLook_ = true;
  }
  std::vector<std::string> settings = sliceSettings;
  settings.insert(settings.end(), o.settings.begin(), o.settings.end());
  for (const std::string& setting : settings) {
    std::string note;
    std::vector<ParamWrite> resolved;
    if (!resolveSetting(params_, setting, &resolved, &error, &note)) {
      std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
      return 1;
    }
    if (!note.empty()) std::fprintf(stderr, "%s: note: %s\n", tool, note.c_str());
    for (const ParamWrite& w : resolved) {
      if (w.index == lookParam->index) {
        lookValue_ = w.value;
        hasLook_ = true;
        continue;
      }
      if (w.index == presetParam->index) presetText_ = w.text;
      if (w.index == slicesParam->index) sliceMode_ = w.value;
      writes_.push_back(w);
    }
  }
  return 0;
}

int RenderSession::start(const hostlib::InputTexture& input,
                         const hostlib::HostFramebuffer& target) {
  instance_ = module_->instantiate(hostlib::viewportOf(target));
  if (!instance_) {
    std::fprintf(stderr, "%s: the module refused the instance (code 18) on %s\n", tool_,
                 context_.versionText().c_str());
    return 1;
  }
  // Everything is sent before the look frames too: the slice source is one per process and
  // follows the "Preset File" of the frame it last saw, so no frame may show another file.
  const auto sendAll = [&]() {
    for (const ParamWrite& w : writes_) {
      if (!send(*instance_, w)) {
        std::fprintf(stderr, "%s: the module refused a value for %s\n", tool_,
                     params_[w.index].name.c_str());
        return false;
      }
    }
    return true;
  };
  if (!sendAll()) return 1;
  if (hasLook_) {
    // The first frame only records the look a host restored; the change after it applies,
    // over the values set so far, which are then set again.
    hostlib::processFrame(*instance_, &input, target);
    instance_->setFloat(lookIndex_, lookValue_);
    hostlib::processFrame(*instance_, &input, target);
    if (!sendAll()) return 1;
  }
  if (std::lround(sliceMode_) == 0 && sliceCount_ > 0 &&
      !waitForSlices(*module_, params_, presetText_))
    std::fprintf(stderr, "%s: note: the slices did not show within %.0f s\n", tool_,
                 kSliceWaitSeconds);
  return 0;
}

void RenderSession::close() {
  instance_.reset();  // code 19, with the context current
  if (module_) module_->deinitialise();
  module_.reset();
}

}  // namespace preview

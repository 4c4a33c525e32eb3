// marovesque render: drives the built module through plugMain in a headless OpenGL context,
// as a host would, and writes the frames it draws as PNG files, an animated GIF, or a
// timing next to a bare copy of the input. See usage() for the options and
// docs/render_tool.md for the decisions behind them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "hostlib/gl_host.h"
#include "hostlib/host.h"
#include "render/composite.h"
#include "render_options.h"
#include "slices/discovery.h"
#include "slices/screen_setup.h"
#include "slices/slice_source.h"
#include "tool_paths.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using preview::ParamWrite;
using preview::RenderOptions;
using preview::SliceChoice;

constexpr const char* kTool = "marovesque render";
// Longest wait for the plug-in's slice watcher to publish the file's slices: its first scan
// starts at once, later ones come every second; a 48 MiB file parses well within this.
constexpr double kSliceWaitSeconds = 5.0;
constexpr int kProbeWidth = 192;  // px of the probe instance's frames
constexpr int kProbeHeight = 108;

int usage() {
  std::fprintf(
      stderr,
      "usage: marovesque render [slices] [--look NAME] [--set \"Parameter Name=value\"]...\n"
      "                         [--size WxH] [--input NAME|FILE.png] [--frames N] [--fps F]\n"
      "                         [--bpm B] [--out PATH.png] [--gif OUT.gif] [--bench]\n"
      "                         [--module PATH]\n"
      "slices (one of; without any, the built-in demo stage):\n"
      "  --file PATH          a screen setup file, handed to the plug-in as \"Preset File\"\n"
      "  --documents DIR      DIR stands in for the user's Documents folder in discovery\n"
      "  --grid CxR           a grid of C columns and R rows\n"
      "  --full-frame         the whole output\n"
      "  --look NAME          a ready-made look by name (\"Neon Runway\")\n"
      "  --set \"Name=value\"   a host parameter in real units; options by element name or\n"
      "                       index; toggles on/off; colours #RRGGBB or #RRGGBBAA; repeatable\n"
      "  --size WxH           output px (default 1920x1080)\n"
      "  --input NAME         black, checker, bars, gradient, or a PNG file (default checker)\n"
      "  --frames N --fps F   N frames paced F per second of real time (default 1 at 60)\n"
      "  --bpm B              sends tempo B and the matching bar phase before every frame\n"
      "  --out PATH.png       PNG output; several frames give PATH_0000.png, PATH_0001.png...\n"
      "  --gif OUT.gif        an animated GIF of the frames (2 s of frames without --frames)\n"
      "  --bench              median frame time against a bare copy of the input (30 frames\n"
      "                       without --frames, unpaced)\n"
      "  --module PATH        the module to load (default: the one built beside the tool)\n");
  return 2;
}

// The demo stage ships in the sources' examples folder; a copied tool finds it beside itself.
std::string findDemo() {
  const fs::path dir = preview::executableDir();
  return preview::firstFile({fs::path(MAROVESQUE_DEMO_SETUP), dir / "demo_stage.xml",
                             dir / "examples" / "demo_stage.xml"});
}

bool stderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// A fresh folder in the temporary folder, removed with everything in it when the object
// goes. Symbolic links inside are removed, never followed.
class TempFolder {
 public:
  bool create(const std::string& prefix) {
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
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// On POSIX the plug-in's Documents folder is $HOME/Documents: HOME points at a temporary
// folder whose Documents is a link to the folder given, so the module's own discovery and
// watcher run unchanged. Windows asks the shell for the folder, which cannot be redirected
// for one process: there the tool resolves the file itself and hands it over as "Preset
// File" (the same file, without the watcher following later changes of the preferences).
class DocumentsRedirect {
 public:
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
    if (!home_.create("marovesque-home-")) {
      *error = "cannot make a temporary folder";
      return false;
    }
    fs::create_directory_symlink(target, home_.path() / "Documents", ec);
    if (ec) {
      *error = "cannot link " + target.string() + ": " + ec.message();
      return false;
    }
    setenv("HOME", home_.path().c_str(), 1);
    return true;
#endif
  }

 private:
  TempFolder home_;
};

bool loadInput(const RenderOptions& o, hostlib::Image* picture) {
  const std::string& name = o.input;
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".png") {
      std::string error;
      if (!hostlib::readPng(name, picture, &error)) {
        std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
        return false;
      }
      return true;
    }
  }
  if (!hostlib::makePattern(name, o.width, o.height, picture)) {
    std::fprintf(stderr, "%s: unknown input \"%s\"\n", kTool, name.c_str());
    return false;
  }
  return true;
}

// PATH.png for a single frame; PATH_0000.png, PATH_0001.png, ... for several.
std::string framePath(const std::string& out, int index, int frames) {
  if (frames <= 1) return out;
  const fs::path path(out);
  char number[16];
  std::snprintf(number, sizeof number, "_%04d", index);
  fs::path numbered = path.parent_path() / (path.stem().string() + number);
  numbered += path.has_extension() ? path.extension().string() : std::string(".png");
  return numbered.string();
}

std::string shellQuote(const std::string& s) {
#if defined(_WIN32)
  return "\"" + s + "\"";
#else
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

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

bool sendNamed(const hostlib::Instance& instance, const std::vector<hostlib::ParamInfo>& params,
               const std::string& setting) {
  std::vector<ParamWrite> writes;
  std::string error;
  if (!preview::resolveSetting(params, setting, &writes, &error)) return false;
  for (const ParamWrite& w : writes)
    if (!send(instance, w)) return false;
  return true;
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

// The reference of --bench: the input drawn into the host framebuffer by the composite
// program alone, as the effect's own background draw does, and nothing else.
class BareCopy {
 public:
  bool create() {
    if (!fx::loadGlTable() || !fx::buildCompositeProgram(program_)) return false;
    fx::gl.GenVertexArrays(1, &vertexArray_);
    return vertexArray_ != 0;
  }
  void draw(const hostlib::InputTexture& input, const hostlib::HostFramebuffer& target) {
    target.bind();
    fx::gl.Disable(GL_BLEND);
    fx::drawComposite(program_, vertexArray_, input.name, float(input.width) / input.hardwareWidth,
                      float(input.height) / input.hardwareHeight, 1.0f);
    fx::gl.UseProgram(0);
    fx::gl.BindVertexArray(0);
  }
  void release() {
    program_.release();
    if (vertexArray_ != 0) fx::gl.DeleteVertexArrays(1, &vertexArray_);
    vertexArray_ = 0;
  }

 private:
  fx::ShaderProgram program_;
  GLuint vertexArray_ = 0;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "frame 12/120  9.8 fps  about 11 s left", rewritten in place; only on a terminal and only
// once the render has taken a second.
class Progress {
 public:
  explicit Progress(int total) : total_(total), enabled_(stderrIsTerminal()) {}
  void update(int done) {
    if (!enabled_) return;
    const double elapsed = secondsSince(start_);
    if (elapsed < 1.0 || elapsed - lastPrint_ < 0.1) return;
    lastPrint_ = elapsed;
    const double rate = done / elapsed;
    std::fprintf(stderr, "\rframe %d/%d  %.1f fps  about %.0f s left   ", done, total_, rate,
                 rate > 0 ? (total_ - done) / rate : 0.0);
    shown_ = true;
  }
  void finish() {
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }

 private:
  Clock::time_point start_ = Clock::now();
  int total_;
  bool enabled_;
  bool shown_ = false;
  double lastPrint_ = 0.0;
};

}  // namespace

int cmdRender(int argc, char** argv) {
  RenderOptions o;
  std::string error;
  if (!preview::parseRenderOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return usage();
  }
  if (o.module.empty()) o.module = preview::findModule();
  if (o.module.empty()) {
    std::fprintf(stderr, "%s: %s not found beside the tool; use --module\n", kTool,
                 MAROVESQUE_MODULE_NAME);
    return 1;
  }

  // The slice source, as the parameters the host would set and the file the tool checks.
  std::vector<std::string> sliceSettings;
  std::string setupFile;  // the file the plug-in should end up reading; empty: none
  DocumentsRedirect redirect;
  switch (o.slices) {
    case SliceChoice::kDemo:
      setupFile = findDemo();
      if (setupFile.empty()) {
        std::fprintf(
            stderr, "%s: the demo stage (examples/demo_stage.xml) is missing; use --file\n", kTool);
        return 1;
      }
      sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile};
      break;
    case SliceChoice::kFile: {
      std::error_code ec;
      setupFile = fs::absolute(o.file, ec).lexically_normal().string();
      if (ec) setupFile = o.file;
      sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile};
      break;
    }
    case SliceChoice::kDocuments: {
      PreferencesCache cache;
      setupFile = resolveSliceFile(std::string(), cache, o.documents).first;
      if (setupFile.empty()) {
        std::fprintf(stderr, "%s: no screen setup file found in %s\n", kTool, o.documents.c_str());
        return 1;
      }
      if (redirect.redirectHome(o.documents, &error)) {
        sliceSettings = {"Slices=Advanced Output", "Preset File="};
      } else if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
        return 1;
      } else {
        sliceSettings = {"Slices=Advanced Output", "Preset File=" + setupFile};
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
  int sliceCount = 0;
  if (!setupFile.empty()) {
    sliceCount = enabledSlices(setupFile);
    if (sliceCount < 0) {
      std::fprintf(stderr, "%s: %s is no readable screen setup\n", kTool, setupFile.c_str());
      return 1;
    }
    if (sliceCount == 0)
      std::fprintf(stderr, "%s: note: %s has no enabled slice; the plug-in draws the whole frame\n",
                   kTool, setupFile.c_str());
  }

  hostlib::GlContext context;
  if (!context.create(&error)) {
    std::fprintf(stderr, "%s: no OpenGL context: %s\n", kTool, error.c_str());
    return 1;
  }
  hostlib::Image picture;
  if (!loadInput(o, &picture)) return 1;

  std::unique_ptr<hostlib::Module> module = hostlib::Module::load(o.module, &error);
  if (!module) {
    std::fprintf(stderr, "%s: cannot load %s: %s\n", kTool, o.module.c_str(), error.c_str());
    return 1;
  }
  if (hostlib::failed(module->initialise())) {
    std::fprintf(stderr, "%s: the module refused to initialise\n", kTool);
    return 1;
  }
  // Scanning asks every range, which switches the module to real-unit values.
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  const hostlib::ParamInfo* lookParam = preview::findParam(params, "Look");
  const hostlib::ParamInfo* slicesParam = preview::findParam(params, "Slices");
  const hostlib::ParamInfo* presetParam = preview::findParam(params, "Preset File");
  if (!lookParam || !slicesParam || !presetParam) {
    std::fprintf(stderr, "%s: %s is not the Marovesque module\n", kTool, o.module.c_str());
    return 1;
  }

  // Every setting is checked before anything is drawn. A look goes first (and a "Look" among
  // the settings counts as --look): the plug-in writes a look's values in the frame after the
  // change, over whatever was set before it.
  std::vector<ParamWrite> writes;
  float lookValue = 0.0f;
  bool hasLook = false;
  if (!o.look.empty()) {
    if (!preview::optionValue(*lookParam, o.look, &lookValue)) {
      std::fprintf(stderr, "%s: no look \"%s\" (see marovesque params)\n", kTool, o.look.c_str());
      return 1;
    }
    hasLook = true;
  }
  std::vector<std::string> settings = sliceSettings;
  settings.insert(settings.end(), o.settings.begin(), o.settings.end());
  std::string presetText;
  float sliceMode = 0.0f;
  for (const std::string& setting : settings) {
    std::string note;
    std::vector<ParamWrite> resolved;
    if (!preview::resolveSetting(params, setting, &resolved, &error, &note)) {
      std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
      return 1;
    }
    if (!note.empty()) std::fprintf(stderr, "%s: note: %s\n", kTool, note.c_str());
    for (const ParamWrite& w : resolved) {
      if (w.index == lookParam->index) {
        lookValue = w.value;
        hasLook = true;
        continue;
      }
      if (w.index == presetParam->index) presetText = w.text;
      if (w.index == slicesParam->index) sliceMode = w.value;
      writes.push_back(w);
    }
  }

  int status = 0;
  {
    hostlib::InputTexture input;
    hostlib::HostFramebuffer target;
    if (!input.create(picture) || !target.create(o.width, o.height)) {
      std::fprintf(stderr, "%s: cannot make the textures\n", kTool);
      return 1;
    }
    std::unique_ptr<hostlib::Instance> instance = module->instantiate(hostlib::viewportOf(target));
    if (!instance) {
      std::fprintf(stderr, "%s: the module refused the instance (code 18) on %s\n", kTool,
                   context.versionText().c_str());
      return 1;
    }
    // Everything is sent before the look frames too: the slice source is one per process and
    // follows the "Preset File" of the frame it last saw, so no frame may show another file.
    const auto sendAll = [&]() {
      for (const ParamWrite& w : writes) {
        if (!send(*instance, w)) {
          std::fprintf(stderr, "%s: the module refused a value for %s\n", kTool,
                       params[w.index].name.c_str());
          return false;
        }
      }
      return true;
    };
    if (!sendAll()) return 1;
    if (hasLook) {
      // The first frame only records the look a host restored; the change after it applies,
      // over the values set so far, which are then set again.
      hostlib::processFrame(*instance, &input, target);
      instance->setFloat(lookParam->index, lookValue);
      hostlib::processFrame(*instance, &input, target);
      if (!sendAll()) return 1;
    }
    if (std::lround(sliceMode) == 0 && sliceCount > 0 &&
        !waitForSlices(*module, params, presetText))
      std::fprintf(stderr, "%s: note: the slices did not show within %.0f s\n", kTool,
                   kSliceWaitSeconds);

    // PNG frames go to --out; a GIF without --out is made from frames in a temporary folder.
    TempFolder gifFrames;
    std::string pngOut = o.out;
    if (pngOut.empty() && !o.gif.empty()) {
      if (!gifFrames.create("marovesque-gif-")) {
        std::fprintf(stderr, "%s: cannot make a temporary folder\n", kTool);
        return 1;
      }
      pngOut = (gifFrames.path() / "frame.png").string();
    }

    BareCopy bare;
    if (o.bench && !bare.create()) {
      std::fprintf(stderr, "%s: cannot build the copy program for --bench\n", kTool);
      return 1;
    }
    std::vector<double> frameMs, copyMs;
    Progress progress(o.frames);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < o.frames; ++i) {
      const double t = i / o.fps;  // s since the first frame
      if (!o.bench)
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      instance->setTime(t);
      if (o.bpm > 0) instance->setBeatInfo(float(o.bpm), float(std::fmod(t * o.bpm / 240.0, 1.0)));
      const Clock::time_point before = Clock::now();
      if (hostlib::failed(hostlib::processFrame(*instance, &input, target))) {
        std::fprintf(stderr, "%s: frame %d failed\n", kTool, i);
        status = 1;
        break;
      }
      if (o.bench) {
        // Timings include the GPU's work: llvmpipe renders at glFinish.
        hostlib::glFinishAll();
        frameMs.push_back(1e3 * secondsSince(before));
      }
      if (!pngOut.empty()) {
        const std::string path = framePath(pngOut, i, o.frames);
        if (!hostlib::writePng(path, target.read(), &error)) {
          std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
          status = 1;
          break;
        }
      }
      if (o.bench) {
        // Alternating with the frames, so both see the same machine load.
        const Clock::time_point copyStart = Clock::now();
        bare.draw(input, target);
        hostlib::glFinishAll();
        copyMs.push_back(1e3 * secondsSince(copyStart));
      }
      progress.update(i + 1);
    }
    progress.finish();
    const double elapsed = secondsSince(start);
    bare.release();

    if (status == 0 && !o.out.empty()) {
      if (o.frames == 1)
        std::printf("%s  %dx%d\n", o.out.c_str(), o.width, o.height);
      else
        std::printf("%s .. %s  %d frames %dx%d\n", framePath(o.out, 0, o.frames).c_str(),
                    framePath(o.out, o.frames - 1, o.frames).c_str(), o.frames, o.width, o.height);
    }
    // The plug-in animates by its own clock: frames that come later than 1/fps move further.
    const double interval = o.frames > 1 ? elapsed / (o.frames - 1) : 1.0 / o.fps;
    if (status == 0 && !o.bench && o.frames > 1 && interval > 1.05 / o.fps)
      std::fprintf(stderr,
                   "%s: note: frames came every %.1f ms instead of %.1f ms; the plug-in moves "
                   "by its own clock, so played at %g fps the PNGs run %.1fx fast\n",
                   kTool, 1e3 * interval, 1e3 / o.fps, o.fps, interval * o.fps);
    if (status == 0 && !o.gif.empty()) {
      // Shown at the pace the frames were drawn, so dashes move at their true speed; GIF
      // delays are whole hundredths of a second.
      const long delay = std::max(2L, std::lround(100.0 * std::max(interval, 1.0 / o.fps)));
      std::string command = "convert -delay " + std::to_string(delay) + " -loop 0";
      for (int i = 0; i < o.frames; ++i)
        command += " " + shellQuote(framePath(pngOut, i, o.frames));
      command += " " + shellQuote(o.gif);
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "%s: ImageMagick's convert failed to write %s\n", kTool,
                     o.gif.c_str());
        status = 1;
      } else {
        std::printf("%s  %d frames %dx%d, %ld/100 s each\n", o.gif.c_str(), o.frames, o.width,
                    o.height, delay);
      }
    }
    if (status == 0 && o.bench) {
      const double f = median(frameMs), c = median(copyMs);
      std::printf(
          "bench %dx%d, %d frames: median frame %.2f ms, bare copy of the input %.2f ms, "
          "ratio %.2fx\n",
          o.width, o.height, int(frameMs.size()), f, c, c > 0 ? f / c : 0.0);
    }
    instance.reset();  // code 19, with the context current
    input.release();
    target.release();
  }
  module->deinitialise();
  return status;
}

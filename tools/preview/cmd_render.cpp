// marovesque render: drives the built module through plugMain in a headless OpenGL context,
// as a host would, and writes the frames it draws as PNG files.
//
//   --size WxH             output size in px (default 1920x1080)
//   --input NAME|FILE.png  black, checker, bars, gradient, or a PNG file (default checker)
//   --set "Name=value"     a host parameter by its name, in real units; options by element
//                          name or value, toggles on/off; repeatable
//   --frames N --fps F     N frames paced F per second of real time (the plug-in measures its
//                          own frame steps); default 1 frame at 60
//   --bpm B                sends tempo B and the matching bar phase before every frame
//   --out PATH.png         output file; with several frames PATH_0000.png, PATH_0001.png, ...
//   --module PATH          the module to load (default: the one built beside the tool)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

struct Options {
  int width = 1920;
  int height = 1080;
  std::string input = "checker";
  std::vector<std::string> settings;
  int frames = 1;
  double fps = 60.0;
  double bpm = 0.0;  // 0: no beat information sent
  std::string out = "frame.png";
  std::string module;
};

int usage() {
  std::fprintf(
      stderr,
      "usage: marovesque render [--size WxH] [--input black|checker|bars|gradient|FILE.png]\n"
      "                         [--set \"Parameter Name=value\"]... [--frames N] [--fps F]\n"
      "                         [--bpm B] [--out PATH.png] [--module PATH]\n");
  return 2;
}

fs::path executableDir() {
#if defined(_WIN32)
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  if (n == 0 || n >= 32768) return fs::current_path();
  return fs::path(std::wstring(buffer, n)).parent_path();
#else
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
#endif
}

// The module is built in the build root; the tool in <root>/tools/preview.
std::string findModule() {
  const fs::path dir = executableDir();
  for (const fs::path& candidate :
       {dir / MAROVESQUE_MODULE_NAME, dir / ".." / ".." / MAROVESQUE_MODULE_NAME}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return std::string();
}

bool parseSize(const char* text, int* width, int* height) {
  char* end = nullptr;
  const long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

bool parseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(*value);
}

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Sends one "Name=value" setting; false (with a message) when it cannot.
bool applySetting(const hostlib::Instance& instance, const std::vector<hostlib::ParamInfo>& params,
                  const std::string& setting) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    std::fprintf(stderr, "marovesque render: --set needs \"Name=value\", got \"%s\"\n",
                 setting.c_str());
    return false;
  }
  const std::string name = trim(setting.substr(0, eq));
  const std::string text = trim(setting.substr(eq + 1));
  const hostlib::ParamInfo* param = nullptr;
  for (const hostlib::ParamInfo& p : params)
    if (sameText(p.name, name)) param = &p;
  if (!param) {
    std::fprintf(stderr, "marovesque render: no parameter \"%s\" (see marovesque params)\n",
                 name.c_str());
    return false;
  }
  ffgl::FFResult result = ffgl::kFail;
  double number = 0.0;
  if (param->isText()) {
    result = instance.setText(param->index, text.c_str());
  } else if (param->type == ffgl::kTypeOption) {
    bool found = false;
    for (const hostlib::OptionElement& e : param->elements) {
      if (sameText(e.name, text)) {
        number = e.value;
        found = true;
      }
    }
    if (!found && !parseNumber(text, &number)) {
      std::fprintf(stderr, "marovesque render: \"%s\" has no option \"%s\"\n", name.c_str(),
                   text.c_str());
      return false;
    }
    result = instance.setFloat(param->index, float(number));
  } else if (param->type == ffgl::kTypeBoolean || param->type == ffgl::kTypeEvent) {
    if (sameText(text, "on") || sameText(text, "true") || sameText(text, "yes")) {
      number = 1;
    } else if (sameText(text, "off") || sameText(text, "false") || sameText(text, "no")) {
      number = 0;
    } else if (!parseNumber(text, &number)) {
      std::fprintf(stderr, "marovesque render: \"%s\" takes on or off, got \"%s\"\n", name.c_str(),
                   text.c_str());
      return false;
    }
    result = instance.setFloat(param->index, float(number));
  } else {
    if (!parseNumber(text, &number)) {
      std::fprintf(stderr, "marovesque render: \"%s\" takes a number, got \"%s\"\n", name.c_str(),
                   text.c_str());
      return false;
    }
    if (number < param->minValue || number > param->maxValue)
      std::fprintf(stderr, "marovesque render: note: %s = %g is outside %g..%g\n", name.c_str(),
                   number, param->minValue, param->maxValue);
    result = instance.setFloat(param->index, float(number));
  }
  if (hostlib::failed(result)) {
    std::fprintf(stderr, "marovesque render: the module refused %s\n", setting.c_str());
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

bool loadInput(const Options& o, hostlib::Image* picture) {
  if (o.input.size() > 4 && sameText(o.input.substr(o.input.size() - 4), ".png")) {
    std::string error;
    if (!hostlib::readPng(o.input, picture, &error)) {
      std::fprintf(stderr, "marovesque render: %s\n", error.c_str());
      return false;
    }
    return true;
  }
  if (!hostlib::makePattern(o.input, o.width, o.height, picture)) {
    std::fprintf(stderr, "marovesque render: unknown input \"%s\"\n", o.input.c_str());
    return false;
  }
  return true;
}

}  // namespace

int cmdRender(int argc, char** argv) {
  Options o;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0.0;
    if (arg == "--size" && hasValue) {
      if (!parseSize(argv[++i], &o.width, &o.height)) return usage();
    } else if (arg == "--input" && hasValue) {
      o.input = argv[++i];
    } else if (arg == "--set" && hasValue) {
      o.settings.push_back(argv[++i]);
    } else if (arg == "--frames" && hasValue) {
      if (!parseNumber(argv[++i], &number) || number < 1 || number > 100000) return usage();
      o.frames = int(number);
    } else if (arg == "--fps" && hasValue) {
      if (!parseNumber(argv[++i], &number) || number <= 0 || number > 1000) return usage();
      o.fps = number;
    } else if (arg == "--bpm" && hasValue) {
      if (!parseNumber(argv[++i], &number) || number <= 0) return usage();
      o.bpm = number;
    } else if (arg == "--out" && hasValue) {
      o.out = argv[++i];
    } else if (arg == "--module" && hasValue) {
      o.module = argv[++i];
    } else {
      return usage();
    }
  }
  if (o.module.empty()) o.module = findModule();
  if (o.module.empty()) {
    std::fprintf(stderr, "marovesque render: %s not found beside the tool; use --module\n",
                 MAROVESQUE_MODULE_NAME);
    return 1;
  }

  std::string error;
  hostlib::GlContext context;
  if (!context.create(&error)) {
    std::fprintf(stderr, "marovesque render: no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  hostlib::Image picture;
  if (!loadInput(o, &picture)) return 1;

  std::unique_ptr<hostlib::Module> module = hostlib::Module::load(o.module, &error);
  if (!module) {
    std::fprintf(stderr, "marovesque render: cannot load %s: %s\n", o.module.c_str(),
                 error.c_str());
    return 1;
  }
  if (hostlib::failed(module->initialise())) {
    std::fprintf(stderr, "marovesque render: the module refused to initialise\n");
    return 1;
  }
  // Scanning asks every range, which switches the module to real-unit values.
  const std::vector<hostlib::ParamInfo> params = module->parameters();

  int status = 0;
  {
    hostlib::InputTexture input;
    hostlib::HostFramebuffer target;
    if (!input.create(picture) || !target.create(o.width, o.height)) {
      std::fprintf(stderr, "marovesque render: cannot make the textures\n");
      return 1;
    }
    std::unique_ptr<hostlib::Instance> instance = module->instantiate(hostlib::viewportOf(target));
    if (!instance) {
      std::fprintf(stderr, "marovesque render: the module refused the instance (code 18) on %s\n",
                   context.versionText().c_str());
      return 1;
    }
    for (const std::string& setting : o.settings)
      if (!applySetting(*instance, params, setting)) return 1;

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < o.frames && status == 0; ++i) {
      const double t = i / o.fps;  // s since the first frame
      std::this_thread::sleep_until(start + std::chrono::duration<double>(t));
      instance->setTime(t);
      if (o.bpm > 0) instance->setBeatInfo(float(o.bpm), float(std::fmod(t * o.bpm / 240.0, 1.0)));
      if (hostlib::failed(hostlib::processFrame(*instance, &input, target))) {
        std::fprintf(stderr, "marovesque render: frame %d failed\n", i);
        status = 1;
        break;
      }
      const std::string path = framePath(o.out, i, o.frames);
      if (!hostlib::writePng(path, target.read(), &error)) {
        std::fprintf(stderr, "marovesque render: %s\n", error.c_str());
        status = 1;
        break;
      }
      if (o.frames == 1) std::printf("%s  %dx%d\n", path.c_str(), o.width, o.height);
    }
    if (status == 0 && o.frames > 1)
      std::printf("%s .. %s  %d frames %dx%d\n", framePath(o.out, 0, o.frames).c_str(),
                  framePath(o.out, o.frames - 1, o.frames).c_str(), o.frames, o.width, o.height);
    instance.reset();  // code 19, with the context current
    input.release();
    target.release();
  }
  module->deinitialise();
  return status;
}

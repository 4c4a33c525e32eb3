// The soak driver: a host that keeps the module busy for a given time, the way a long show
// does and worse, and samples the process's resources to see that nothing grows.
//
// Per frame: one parameter of one instance set to the next value of its sweep (range ends,
// default, middle, NaN, infinities, huge and tiny values; texts of every kind), looks cycled,
// a frame drawn by every live instance. Every half second the setup file is rewritten in place
// (truncated, then written in chunks, so the watcher also meets it half written), every few
// seconds an instance is destroyed and another created, and the frame size changes.
//
// Samples (every --sample seconds): resident memory (kB), live GL object names of each kind
// (names 1..8191; programs and shaders: every name handed out so far, as Mesa never reuses
// them), threads (/proc/self/task) and open files (/proc/self/fd). "Flat": after the warm-up
// (the first 10 % of the run, and at least one sweep of every parameter), the largest value
// of the last quarter is at most the largest of the first quarter, plus 10 % for resident
// memory (the allocator's pages settle late). GL errors are counted through hostlib's debug
// mode.
//
//   marovesque_soak [--seconds N] [--sample S] [--module PATH] [--setups DIR] [--out DIR]
// Writes DIR/soak.csv, DIR/soak.svg and DIR/summary.txt; exit code 0 when everything stayed
// flat and no GL error was raised inside the module.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double t = 0;  // seconds since the start
  long rssKb = 0;
  hostlib::GlObjectCounts gl;
  long threads = 0;
  long files = 0;
  int glNames() const {
    return gl.textures + gl.buffers + gl.programs + gl.shaders + gl.vertexArrays + gl.framebuffers;
  }
};

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

long openFiles() {
  std::error_code ec;
  long n = 0;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites the file in place in 16 KiB chunks, as a host saving its setup does.
void rewriteInPlace(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  constexpr size_t kChunk = 16384;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    std::fwrite(text.data() + at, 1, std::min(kChunk, text.size() - at), f);
    std::fflush(f);
  }
  std::fclose(f);
}

// Values every float parameter is swept through, whatever its range.
std::vector<float> sweepValues(const hostlib::ParamInfo& p) {
  const float inf = std::numeric_limits<float>::infinity();
  const float lo = p.minValue, hi = p.maxValue;
  std::vector<float> v = {p.defaultValue,
                          lo,
                          hi,
                          0.5f * (lo + hi),
                          std::nanf(""),
                          inf,
                          -inf,
                          1e30f,
                          -1e30f,
                          1e-40f,
                          -0.0f,
                          lo - 1.0f,
                          hi + 1.0f,
                          std::numeric_limits<float>::max()};
  for (const hostlib::OptionElement& e : p.elements) v.push_back(e.value);
  v.push_back(p.defaultValue);
  return v;
}

std::vector<std::string> sweepTexts(const std::string& setupPath) {
  return {"",
          "   ",
          std::string(4096, 'x'),
          "/nonexistent/folder/setup.xml",
          "\xff\xfe\x80",
          setupPath + "\n",
          "C:\\Users\\nobody\\Documents\\x.xml",
          setupPath};
}

struct Live {
  std::unique_ptr<hostlib::Instance> instance;
};

double maxOf(const std::vector<Sample>& s, size_t from, size_t to, double (*f)(const Sample&)) {
  double m = -1e300;
  for (size_t i = from; i < to; ++i) m = std::max(m, f(s[i]));
  return m;
}

struct Series {
  const char* name;
  const char* unit;
  double (*value)(const Sample&);
  double slack;  // allowed growth of the last quarter's max over the first quarter's, fraction
};

const Series kSeries[] = {
    {"resident memory", "kB", [](const Sample& s) { return double(s.rssKb); }, 0.10},
    {"GL object names", "", [](const Sample& s) { return double(s.glNames()); }, 0.0},
    {"threads", "", [](const Sample& s) { return double(s.threads); }, 0.0},
    {"open files", "", [](const Sample& s) { return double(s.files); }, 0.0},
};

// A small SVG: one panel per series, time across, the flatness windows shaded.
void writeSvg(const std::string& path, const std::vector<Sample>& s, size_t warm, size_t q1End,
              size_t q4Begin) {
  std::ofstream out(path);
  const int w = 640, ph = 150, pad = 40;
  const int h = int(std::size(kSeries)) * (ph + pad) + pad;
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h
      << "' font-family='sans-serif' font-size='11'>\n<rect width='100%' height='100%' "
         "fill='white'/>\n";
  const double tEnd = s.empty() ? 1 : std::max(1.0, s.back().t);
  auto x = [&](double t) { return pad + (w - 2 * pad) * t / tEnd; };
  for (size_t k = 0; k < std::size(kSeries); ++k) {
    const Series& se = kSeries[k];
    const int top = pad + int(k) * (ph + pad);
    double lo = 1e300, hi = -1e300;
    for (const Sample& v : s) lo = std::min(lo, se.value(v)), hi = std::max(hi, se.value(v));
    if (s.empty()) lo = 0, hi = 1;
    lo = std::min(lo, 0.0);
    if (hi <= lo) hi = lo + 1;
    hi *= 1.1;
    auto y = [&](double v) { return top + ph - ph * (v - lo) / (hi - lo); };
    if (!s.empty()) {
      out << "<rect x='" << x(s[warm].t) << "' y='" << top << "' width='"
          << x(s[q1End - 1].t) - x(s[warm].t) << "' height='" << ph
          << "' fill='#e8f0ff'/>\n<rect x='" << x(s[q4Begin].t) << "' y='" << top << "' width='"
          << x(s.back().t) - x(s[q4Begin].t) << "' height='" << ph << "' fill='#fff0e0'/>\n";
    }
    out << "<rect x='" << pad << "' y='" << top << "' width='" << w - 2 * pad << "' height='" << ph
        << "' fill='none' stroke='#888'/>\n";
    out << "<text x='" << pad << "' y='" << top - 6 << "'>" << se.name
        << (se.unit[0] ? std::string(" (") + se.unit + ")" : std::string()) << ": " << lo << " .. "
        << hi / 1.1 << "</text>\n<polyline fill='none' stroke='#c03020' points='";
    for (const Sample& v : s) out << x(v.t) << "," << y(se.value(v)) << " ";
    out << "'/>\n";
  }
  out << "<text x='" << pad << "' y='" << h - 12 << "'>time 0 .. " << tEnd
      << " s; blue: first quarter after warm-up, orange: last quarter</text>\n</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 120, sampleEvery = 2;
  // Whether resident memory's growth fails the run (1) or is only reported (0).
  bool judgeMemory = true;
  std::string modulePath = MAROVESQUE_MODULE_PATH, setupsDir, outDir = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--seconds")
      seconds = std::atof(v.c_str());
    else if (a == "--sample")
      sampleEvery = std::atof(v.c_str());
    else if (a == "--module")
      modulePath = v;
    else if (a == "--setups")
      setupsDir = v;
    else if (a == "--out")
      outDir = v;
    else if (a == "--judge-memory")
      judgeMemory = v != "0";
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  fs::create_directories(outDir);

  // Setups cycled through the file: the project's fixtures, and the host-written ones.
  std::vector<std::string> setups;
  for (const char* name : {"two_screens.xml", "crlf_exponent.xml", "preferences_full.xml"})
    setups.push_back(readAll(std::string(MAROVESQUE_FIXTURES) + "/setups/" + name));
  if (!setupsDir.empty()) {
    std::error_code ec;
    for (fs::directory_iterator it(setupsDir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".xml" && it->file_size() < 2000000)
        setups.push_back(readAll(it->path().string()));
  }
  setups.push_back("<XmlState><ScreenSetup><screens><Screen><layers><Slice>");  // cut short
  const fs::path folder =
      fs::temp_directory_path() / ("marovesque_soak_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string setupPath = (folder / "setup.xml").string();
  rewriteInPlace(setupPath, setups[0]);

  static size_t moduleErrors = 0;
  hostlib::enableGlDebug([](const hostlib::GlErrorReport& r) {
    if (r.insideModule && moduleErrors++ < 5)
      std::fprintf(stderr, "GL error inside plugMain: %s\n", r.text.c_str());
  });
  hostlib::GlContext context;
  std::string error;
  if (!context.create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 2;
  }
  auto module = hostlib::Module::load(modulePath, &error, true);
  if (!module || module->initialise() != ffgl::kSuccess) {
    std::fprintf(stderr, "module: %s\n", error.c_str());
    return 2;
  }
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  int presetIndex = -1, lookIndex = -1;
  for (const hostlib::ParamInfo& p : params) {
    if (p.name == "Preset File") presetIndex = int(p.index);
    if (p.name == "Look") lookIndex = int(p.index);
  }

  std::mt19937 random(12345);
  const int sizes[][2] = {{160, 90}, {64, 36}, {333, 187}, {640, 360}, {1, 1}, {97, 401}};
  size_t sizeAt = 0;
  hostlib::Image picture;
  hostlib::makePattern("checker", 320, 180, &picture);
  hostlib::InputTexture input;
  input.create(picture);
  hostlib::HostFramebuffer target;
  target.create(sizes[0][0], sizes[0][1]);
  target.bind();

  std::vector<Live> live;
  auto addInstance = [&] {
    target.bind();
    Live l;
    l.instance = module->instantiate(hostlib::viewportOf(target));
    if (!l.instance) return;
    if (presetIndex >= 0) l.instance->setText(std::uint32_t(presetIndex), setupPath.c_str());
    live.push_back(std::move(l));
  };
  addInstance();
  addInstance();

  const std::vector<std::string> texts = sweepTexts(setupPath);
  std::vector<std::vector<float>> sweeps;
  for (const hostlib::ParamInfo& p : params) sweeps.push_back(sweepValues(p));

  std::vector<Sample> samples;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  double nextSample = 0, nextRewrite = 0.5, nextChurn = 3, nextResize = 2;
  // Parameters swept side by side: one sweep of all of them takes stride * 16 steps.
  constexpr size_t kParallel = 4;
  const size_t stride = (params.size() + kParallel - 1) / kParallel;
  double sweepDoneAt = -1;
  size_t paramAt = 0, step = 0, setupAt = 0, frames = 0, failedFrames = 0;
  unsigned look = 0;
  while (elapsed() < seconds) {
    const double now = elapsed();
    if (now >= nextRewrite) {
      setupAt = (setupAt + 1) % setups.size();
      rewriteInPlace(setupPath, setups[setupAt]);
      nextRewrite += 0.5;
    }
    if (now >= nextChurn) {
      // One instance goes, another comes; between one and three stay alive.
      if (!live.empty()) {
        target.bind();
        live.erase(live.begin() + long(random() % live.size()));
      }
      addInstance();
      if (live.size() < 3 && random() % 2) addInstance();
      nextChurn += 3;
    }
    if (now >= nextResize) {
      sizeAt = (sizeAt + 1) % std::size(sizes);
      target.release();
      target.create(sizes[sizeAt][0], sizes[sizeAt][1]);
      target.bind();
      for (const Live& l : live) l.instance->resize(hostlib::viewportOf(target));
      nextResize += 2;
    }
    // One step of the sweep of kParallel parameters per frame, on every instance.
    for (size_t k = 0; k < kParallel; ++k) {
      const size_t at = (paramAt + k * stride) % params.size();
      const hostlib::ParamInfo& p = params[at];
      const std::vector<float>& sweep = sweeps[at];
      for (const Live& l : live) {
        if (p.isText()) {
          l.instance->setText(p.index, texts[step % texts.size()].c_str());
        } else {
          l.instance->setFloat(p.index, sweep[step % sweep.size()]);
        }
      }
    }
    for (const Live& l : live) {
      if (lookIndex >= 0 && step % 8 == 0)
        l.instance->setFloat(std::uint32_t(lookIndex), float(look));
      l.instance->setTime(now);
      l.instance->setBeatInfo(120.0f, float(std::fmod(now, 2.0) / 2.0));
    }
    if (step % 8 == 0) look = (look + 1) % 24;
    if (++step % 16 == 0) {
      // Back to a sane value before moving on, so that the sweeps of the next parameters are
      // seen in a working effect; the preset path back to the soak's file.
      for (size_t k = 0; k < kParallel; ++k) {
        const hostlib::ParamInfo& p = params[(paramAt + k * stride) % params.size()];
        for (const Live& l : live) {
          if (p.isText()) {
            l.instance->setText(
                p.index, int(p.index) == presetIndex ? setupPath.c_str() : p.defaultText.c_str());
          } else {
            l.instance->setFloat(p.index, p.defaultValue);
          }
        }
      }
      if (++paramAt == stride) {
        paramAt = 0;
        if (sweepDoneAt < 0) sweepDoneAt = now;  // every parameter has been swept once
      }
    }
    for (const Live& l : live) {
      target.bind();
      ++frames;
      if (hostlib::processFrame(*l.instance, &input, target) != ffgl::kSuccess) ++failedFrames;
    }
    if (now >= nextSample) {
      // GL objects are counted with two instances alive, each after a frame, so that samples
      // compare whatever the churn left.
      while (live.size() > 2) {
        target.bind();
        live.pop_back();
      }
      while (live.size() < 2) addInstance();
      for (const Live& l : live) {
        target.bind();
        hostlib::processFrame(*l.instance, &input, target);
      }
      hostlib::glFinishAll();
      Sample s;
      s.t = now;
      s.rssKb = residentKb();
      s.gl = hostlib::countGlObjects(8191, hostlib::nextShaderName());
      s.threads = long(hostlib::processThreadCount());
      s.files = openFiles();
      samples.push_back(s);
      nextSample += sampleEvery;
    }
  }
  live.clear();
  module->deinitialise();
  input.release();
  target.release();
  std::error_code ec;
  fs::remove_all(folder, ec);

  // Flatness: the first quarter after warm-up against the last quarter.
  const size_t n = samples.size();
  // Warm-up: the first 10 % of the run, and at least until every parameter has been swept
  // once (every cache has then seen its keys).
  size_t warm = n / 10;
  while (warm < n && (sweepDoneAt < 0 || samples[warm].t < sweepDoneAt)) ++warm;
  if (warm + 8 > n) {
    std::fprintf(stderr, "run too short: one sweep of every parameter took %.0f s of %.0f s\n",
                 sweepDoneAt, seconds);
    warm = n / 10;
  }
  const size_t q1End = std::max(warm + 1, warm + (n - warm) / 4),
               q4Begin = n - std::max<size_t>(1, (n - warm) / 4);
  bool flat = n >= 8;
  std::ostringstream summary;
  summary << "run: " << seconds << " s, " << n << " samples (warm-up "
          << (n ? samples[warm].t : 0.0) << " s; every parameter swept once in " << sweepDoneAt
          << " s), " << frames << " frames (" << failedFrames
          << " refused), GL errors: " << hostlib::glErrorCount()
          << " (inside plugMain: " << moduleErrors << ")\n";
  for (const Series& se : kSeries) {
    if (n < 8) break;
    const double first = maxOf(samples, warm, q1End, se.value);
    const double last = maxOf(samples, q4Begin, n, se.value);
    const bool ok = last <= first * (1.0 + se.slack) + 1e-9;
    const bool judged = judgeMemory || &se != &kSeries[0];
    if (judged) flat = flat && ok;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%-16s first quarter max %.0f, last quarter max %.0f (%+.1f %%), start %.0f: %s\n", se.name,
        first, last, first > 0 ? 100.0 * (last - first) / first : 0.0, se.value(samples[0]),
        ok ? "flat" : (judged ? "GROWS" : "grows (reported, not judged)"));
    summary << line;
  }
  if (n < 8) summary << "too few samples to judge\n";
  summary << (flat && moduleErrors == 0 ? "result: flat\n" : "result: NOT flat or GL errors\n");

  std::ofstream csv(outDir + "/soak.csv");
  csv << "seconds,rss_kb,textures,buffers,programs,shaders,vertex_arrays,framebuffers,threads,"
         "fds\n";
  for (const Sample& s : samples)
    csv << s.t << "," << s.rssKb << "," << s.gl.textures << "," << s.gl.buffers << ","
        << s.gl.programs << "," << s.gl.shaders << "," << s.gl.vertexArrays << ","
        << s.gl.framebuffers << "," << s.threads << "," << s.files << "\n";
  if (n >= 8) writeSvg(outDir + "/soak.svg", samples, warm, q1End, q4Begin);
  std::ofstream(outDir + "/summary.txt") << summary.str();
  std::fputs(summary.str().c_str(), stdout);
  return flat && moduleErrors == 0 ? 0 : 1;
}

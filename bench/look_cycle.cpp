// A show that cycles looks, at 1920 x 1080 on the machine's OpenGL (llvmpipe here): the real
// host screen setup (151 slices), the 23 looks one after another every 10 frames, twice round,
// through the module as a host drives it. The host time runs at 60 frames per second.
//
// LookCycle: counters per round (r1_*, r2_*): median, 99th percentile and longest frame in ms,
// and the longest over the median. Round 1 pays each program's first build and first draw;
// in round 2 every program is ready. r2_lookNN_ms: round 2's median frame of look NN, so a
// look that costs more by its nature (wide glow, dashes) shows as itself, and
// r2_max_x_look_median, the largest ratio of a round-2 frame to its own look's median, is the
// frame that waited for something whatever its look costs; r2_first_* and
// r2_rest_*: round 2's first frames of the looks (which also rebuild the scene) and the
// others. general_ms: the
// default look's frame drawn with the general program, kept there by the GL trace holding
// back every completion report (hostlib/gl_trace.h); r2_look01_ms is the same look specialised.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/gl_trace.h"
#include "hostlib/host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;  // output px
constexpr int kHeight = 1080;
constexpr int kLooks = 23;
constexpr int kFramesPerLook = 10;
constexpr double kFrameSeconds = 1.0 / 60.0;  // host time per frame

const std::string kRealSetup =
    std::string(MAROVESQUE_SHARED_SETUPS) + "/dramamine__bermuda__LD_Camp_Final.xml";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value at fraction q of the sorted frame times (nearest rank).
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::ceil(q * double(v.size())));
  return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

struct World {
  hostlib::GlTrace trace;  // opened first: the module must find it as its GL library
  hostlib::GlContext context;
  std::unique_ptr<hostlib::Module> module;
  std::vector<hostlib::ParamInfo> params;
  hostlib::InputTexture input;
  hostlib::HostFramebuffer target;
  std::string error;
  int frameNumber = 0;
  double time = 0.0;  // s

  bool open() {
    if (!trace.open(MAROVESQUE_GLTRACE_PATH, &error)) return false;
    if (!context.create(&error)) return false;
    hostlib::Image picture;
    hostlib::makePattern("checker", kWidth, kHeight, &picture);
    if (!input.create(picture) || !target.create(kWidth, kHeight)) {
      error = "textures";
      return false;
    }
    // MAROVESQUE_BENCH_MODULE: another build's module, for side-by-side rounds (its
    // general_ms means something only if it asks for completion as this one does).
    const char* other = std::getenv("MAROVESQUE_BENCH_MODULE");
    module = hostlib::Module::load(other && *other ? other : MAROVESQUE_MODULE_PATH, &error);
    if (!module || hostlib::failed(module->initialise())) return false;
    params = module->parameters();
    return true;
  }

  uint32_t index(const std::string& name) const {
    for (const hostlib::ParamInfo& p : params)
      if (p.name == name) return p.index;
    return 0;
  }

  // One frame, finished (llvmpipe draws at the finish); its wall time in ms.
  double frame(const hostlib::Instance& instance) {
    time += kFrameSeconds;
    instance.setTime(time);
    const Clock::time_point start = Clock::now();
    trace.setFrame(++frameNumber);
    hostlib::processFrame(instance, &input, target);
    hostlib::glFinishAll();
    trace.setFrame(0);
    trace.take();  // the calls are not looked at here
    return msSince(start);
  }

  // Frames until the setup's slices replace the whole-frame fallback (the watcher reads on
  // its own thread).
  bool showSetup(const hostlib::Instance& instance) {
    instance.setFloat(index("Slices"), 2);  // Full Frame
    frame(instance);
    const hostlib::Image fallback = target.read();
    instance.setFloat(index("Slices"), 0);  // Advanced Output
    instance.setText(index("Preset File"), kRealSetup.c_str());
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      frame(instance);
      if (!(target.read() == fallback)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

World& world() {
  static World* w = [] {
    World* created = new World();
    if (!created->open()) std::fprintf(stderr, "bench: %s\n", created->error.c_str());
    return created;
  }();
  return *w;
}

void BM_LookCycle(benchmark::State& state) {
  World& w = world();
  if (!w.module) return state.SkipWithError(w.error.c_str());
  if (!std::filesystem::is_regular_file(kRealSetup))
    return state.SkipWithError("the shared host setups are not present");
  for (auto _ : state) {
    std::vector<double> rounds[2];
    std::vector<double> lookMs[kLooks];   // round 2
    std::vector<double> firstMs, restMs;  // round 2: each look's first frame, the others
    {
      auto instance = w.module->instantiate(hostlib::viewportOf(w.target));
      if (!instance) return state.SkipWithError("instance refused");
      if (!w.showSetup(*instance)) return state.SkipWithError("the slices never showed");
      for (int round = 0; round < 2; ++round)
        for (int look = 1; look <= kLooks; ++look) {
          instance->setFloat(w.index("Look"), float(look));
          for (int i = 0; i < kFramesPerLook; ++i) {
            const double ms = w.frame(*instance);
            rounds[round].push_back(ms);
            if (round == 1) lookMs[look - 1].push_back(ms);
            if (round == 1) (i == 0 ? firstMs : restMs).push_back(ms);
          }
        }
    }
    // The general program: a fresh instance whose specialised builds never report done.
    std::vector<double> generalMs;
    {
      auto instance = w.module->instantiate(hostlib::viewportOf(w.target));
      if (!instance) return state.SkipWithError("instance refused");
      w.trace.holdCompletion(true);
      if (!w.showSetup(*instance)) return state.SkipWithError("the slices never showed");
      for (int i = 0; i < 2; ++i) w.frame(*instance);
      for (int i = 0; i < 5; ++i) generalMs.push_back(w.frame(*instance));
      w.trace.holdCompletion(false);
    }
    const char* names[2] = {"r1", "r2"};
    for (int round = 0; round < 2; ++round) {
      const std::string n = names[round];
      const double median = quantile(rounds[round], 0.5);
      const double longest = quantile(rounds[round], 1.0);
      state.counters[n + "_median_ms"] = median;
      state.counters[n + "_p99_ms"] = quantile(rounds[round], 0.99);
      state.counters[n + "_max_ms"] = longest;
      state.counters[n + "_max_x_median"] = median > 0 ? longest / median : 0.0;
    }
    // A look's first frame also rebuilds the scene for the look's line reaches (CPU geometry
    // and its upload): a cost of the look change itself, shown apart.
    state.counters["r2_first_median_ms"] = quantile(firstMs, 0.5);
    state.counters["r2_first_max_ms"] = quantile(firstMs, 1.0);
    state.counters["r2_rest_median_ms"] = quantile(restMs, 0.5);
    state.counters["r2_rest_max_ms"] = quantile(restMs, 1.0);
    for (int look = 0; look < kLooks; ++look) {
      char name[32];
      std::snprintf(name, sizeof name, "r2_look%02d_ms", look + 1);
      state.counters[name] = quantile(lookMs[look], 0.5);
    }
    // Each frame against its own look's median: the looks differ in cost by nature (a wide
    // glow, arrows), so the round's longest frame over the round's median also measures the
    // dearest look; this measures a frame that waits for something.
    double worst = 0.0;
    for (int look = 0; look < kLooks; ++look) {
      const double median = quantile(lookMs[look], 0.5);
      if (median > 0) worst = std::max(worst, quantile(lookMs[look], 1.0) / median);
    }
    state.counters["r2_max_x_look_median"] = worst;
    state.counters["general_ms"] = quantile(generalMs, 0.5);
    state.SetIterationTime(1.0);
  }
}

BENCHMARK(BM_LookCycle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

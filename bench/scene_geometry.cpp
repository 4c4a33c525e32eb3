// The whole CPU side of a scene build (layout, merging, primitives, grid, dash fitting and
// edge-record packing) for typical and extreme setups. Reference: one frame at 60 fps,
// 16.7 ms; a geometry build happens only when the setup or the geometry parameters change,
// but it must still fit in a frame so that editing never stutters.
#include "scene/scene_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"

namespace {

// Reaches of the default look rounded up as the scene builder does: lines down to 40 px
// inside the outline, a little glow outside.
const float kInsideReach = quantiseReach(40.0f);
const float kOutsideReach = quantiseReach(16.0f);

struct Workspace {
  SceneGeometry geometry;
  AccelGrid grid;
  SceneStyle style;
};

void cpuBuild(const SceneRequest& request, const SliceSnapshot* snapshot, Workspace& w,
              const GridOptions& options = {}) {
  buildSceneGeometry(request, snapshot, w.geometry);
  buildGrid(w.geometry.prims, kInsideReach, kOutsideReach, w.grid, options);
  buildSceneStyle(w.geometry, w.grid, request.dashPeriod, request.dashFit, w.style);
}

SceneRequest baseRequest(int mode, bool join, float radius = 0.0f) {
  SceneRequest r;
  r.sliceMode = mode;
  r.viewWidth = 1920;
  r.viewHeight = 1080;
  r.joinMode = join ? kJoinMerged : 0;
  r.cornerRadius = radius;
  return r;
}

void report(benchmark::State& state, const Workspace& w) {
  state.counters["units"] = double(w.geometry.prims.units.size());
  state.counters["prims"] = double(w.geometry.prims.prims.size());
  state.counters["gridded"] = double(w.grid.griddedUnits);
  state.counters["cells"] = double(w.grid.cells.size() / 2);
  state.counters["entries"] = double(w.grid.lists.size());
}

void runCase(benchmark::State& state, const SceneRequest& request, const SliceSnapshot* snap,
             const GridOptions& options = {}) {
  Workspace w;
  for (auto _ : state) {
    cpuBuild(request, snap, w, options);
    benchmark::DoNotOptimize(w.style.edgeTexels.data());
  }
  report(state, w);
}

void BM_FullFrame(benchmark::State& state) { runCase(state, baseRequest(2, false), nullptr); }

void BM_Grid4x2(benchmark::State& state) {
  SceneRequest r = baseRequest(1, false);
  r.gridColumns = 4;
  r.gridRows = 2;
  r.gridGap = 10;
  runCase(state, r, nullptr);
}

void BM_Grid64x16(benchmark::State& state) {
  SceneRequest r = baseRequest(1, state.range(0) != 0);
  r.gridColumns = 64;
  r.gridRows = 16;
  runCase(state, r, nullptr);
}

// The largest grid: 4096 cells, 16384 primitives.
void BM_Grid64x64(benchmark::State& state) {
  SceneRequest r = baseRequest(1, state.range(0) != 0);
  r.gridColumns = 64;
  r.gridRows = 64;
  runCase(state, r, nullptr);
}

const SliceSnapshot& realSetup() {
  static SliceSnapshot snap = [] {
    SliceSnapshot s;
    std::ifstream in(MAROVESQUE_SHARED_SETUPS "/dramamine__bermuda__LD_Camp_Final.xml",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ScreenSetupContent content;
    if (parseScreenSetup(text.str(), content)) {
      s.slices = std::move(content.slices);
      s.compWidth = content.compWidth;
      s.compHeight = content.compHeight;
      s.version = 2;
    }
    return s;
  }();
  return snap;
}

void BM_RealSetup151(benchmark::State& state) {
  const SliceSnapshot& snap = realSetup();
  if (snap.slices.empty()) {
    state.SkipWithError("setup file not readable");
    return;
  }
  runCase(state, baseRequest(0, state.range(0) != 0), &snap);
  state.counters["slices"] = double(snap.slices.size());
}

// 1024 small rectangles, each rotated differently, in a 32 x 32 arrangement that keeps
// them at least 3 px apart (so that Join Borders leaves them as 1024 units).
const SliceSnapshot& generatedSetup() {
  static SliceSnapshot snap = [] {
    SliceSnapshot s;
    s.compWidth = 1920;
    s.compHeight = 1080;
    s.version = 2;
    for (int i = 0; i < 1024; ++i) {
      const float cx = 30.0f + 58.0f * float(i % 32), cy = 17.0f + 33.0f * float(i / 32);
      const float a = 0.1f * float(i % 17) + 0.05f;
      const float c = std::cos(a), sn = std::sin(a);
      const float hw = 12.0f, hh = 5.0f;
      Slice slice;
      slice.name = "Slice " + std::to_string(i + 1);
      slice.isRect = true;
      const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
      for (const auto& p : corners) {
        slice.points.push_back(cx + p[0] * c - p[1] * sn);
        slice.points.push_back(cy + p[0] * sn + p[1] * c);
      }
      s.slices.push_back(std::move(slice));
    }
    return s;
  }();
  return snap;
}

void BM_Generated1024(benchmark::State& state) {
  runCase(state, baseRequest(0, state.range(0) != 0), &generatedSetup());
}

// One complex unit: a 256-point star (radii 500 and 380 px) with 20 px corners, which gets
// a grid of about 49,152 cells.
void BM_ComplexContour(benchmark::State& state) {
  SliceSnapshot s;
  s.compWidth = 1920;
  s.compHeight = 1080;
  Slice star;
  star.name = "star";
  for (int i = 0; i < 256; ++i) {
    const double a = 6.283185307179586 * i / 256;
    const double r = (i % 2) ? 380.0 : 500.0;
    star.points.push_back(float(960.0 + r * std::cos(a)));
    star.points.push_back(float(540.0 + r * std::sin(a)));
  }
  s.slices.push_back(star);
  // Argument: grid worker threads (0 = as many as the hardware has, at most 8).
  runCase(state, baseRequest(0, false, 20.0f), &s, GridOptions{int(state.range(0))});
}

}  // namespace

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid4x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid64x16)->Arg(0)->Arg(1)->ArgName("join")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid64x64)->Arg(0)->Arg(1)->ArgName("join")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealSetup151)->Arg(0)->Arg(1)->ArgName("join")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated1024)->Arg(0)->Arg(1)->ArgName("join")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexContour)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

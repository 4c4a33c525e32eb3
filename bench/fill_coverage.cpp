// The fill's coverage mask on the CPU for every collected host setup at 3840 x 2160: the
// masked units' extent, the mask's bytes (one per pixel of that extent, the size of the R8
// texture) and the time to rasterise it. The mask is built only when the geometry changes
// and the fill shows, never per frame; the reference is still one frame at 60 fps (16.7 ms).
#include "scene/fill_coverage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/scene_geometry.h"
#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"

namespace {

constexpr int kWidth = 3840;  // output px
constexpr int kHeight = 2160;

SliceSnapshot loadSetup(const std::string& path) {
  SliceSnapshot s;
  std::ifstream in(path, std::ios::binary);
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
}

// Arguments: join (0, 1), corner radius (px).
void BM_Mask(benchmark::State& state, const SliceSnapshot* snap) {
  SceneRequest r;
  r.sliceMode = 0;
  r.viewWidth = kWidth;
  r.viewHeight = kHeight;
  r.joinMode = state.range(0) != 0 ? kJoinMerged : 0;
  r.cornerRadius = float(state.range(1));
  SceneGeometry g;
  buildSceneGeometry(r, snap, g);
  CoverageScratch scratch;
  size_t checksum = 0;
  for (auto _ : state) {
    rasteriseCoverage(g.prims, g.fill.maskedUnit, g.fill.maskRect, scratch,
                      [&](int32_t, int32_t rows, int32_t stride, const uint8_t* bytes) {
                        checksum += bytes[size_t(rows - 1) * size_t(stride)];
                      });
    benchmark::DoNotOptimize(checksum);
  }
  int masked = 0;
  for (uint8_t m : g.fill.maskedUnit) masked += m;
  const PixelRect& m = g.fill.maskRect;
  state.counters["slices"] = double(snap->slices.size());
  state.counters["masked"] = double(masked);
  state.counters["boxes"] = double(g.fill.boxes.size());
  state.counters["maskMiB"] = double(m.width) * double(m.height) / 1048576.0;
  state.counters["scratchKiB"] =
      double(scratch.accum.capacity() * sizeof(float) + scratch.bytes.capacity() +
             (scratch.edges.capacity() + scratch.pieces.capacity()) * sizeof(float) +
             (scratch.order.capacity() + scratch.active.capacity()) * sizeof(int32_t)) /
      1024.0;
}

std::vector<SliceSnapshot>& setups() {
  static std::vector<SliceSnapshot> all;
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(MAROVESQUE_SHARED_SETUPS, ec))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  setups().reserve(files.size());
  for (const auto& f : files) {
    setups().push_back(loadSetup(f.string()));
    if (setups().back().slices.empty()) {
      setups().pop_back();
      continue;
    }
    benchmark::RegisterBenchmark(("Mask/" + f.stem().string()).c_str(), BM_Mask, &setups().back())
        ->Args({0, 0})
        ->Args({1, 0})
        ->Args({0, 12})
        ->ArgNames({"join", "radius"})
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

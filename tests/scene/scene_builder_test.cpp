// The scene builder's rebuild levels, driven directly with scene requests: which of geometry,
// grid and style a change of the request rebuilds, and that an invalidated builder (the
// effect's GL re-initialisation) rebuilds all three.
#include "scene/scene_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "slices/slice_snapshot.h"

namespace {

constexpr int32_t kWidth = 160;  // output px
constexpr int32_t kHeight = 90;

// The request the effect builds from its parameter defaults, with "Corner Radius" 10.
struct Inputs {
  SliceRowValues slices;
  StyleRowValues style;
  int32_t width = kWidth;
  int32_t height = kHeight;
  std::shared_ptr<const SliceSnapshot> snapshot;

  Inputs() {
    style.thickness[0] = 6;
    style.thickness[1] = 9;
    style.thickness[2] = 5;
    style.distance[0] = 0;
    style.distance[1] = 14;
    style.distance[2] = 34;
    style.dashLength = 30;
    style.dashGap = 20;
    style.cornerRadius = 10;
    style.glow = 0.6f;
    style.glowSize = 10;
  }
  SceneRequest request() const {
    SceneRequest r = makeSceneRequest(slices, width, height);
    applyStyleRows(style, r);
    return r;
  }
};

struct LevelCase {
  const char* change;
  std::function<void(Inputs&)> apply;
  int geometry, grid, style;  // builds the change causes at each level
};

TEST(SceneBuilderLevels, EachChangeRebuildsItsOwnLevelAndTheOnesBelow) {
  auto version2 = std::make_shared<SliceSnapshot>();
  version2->version = 2;  // a rescan that found something new; no slices: the full frame
  const LevelCase cases[] = {
      {"nothing", [](Inputs&) {}, 0, 0, 0},
      {"glow 0.6 to 1.2 (size unchanged)", [](Inputs& in) { in.style.glow = 1.2f; }, 0, 0, 0},
      {"glow to 0.001 (size drops out)", [](Inputs& in) { in.style.glow = 0.001f; }, 0, 1, 1},
      {"dash length 30 to 31", [](Inputs& in) { in.style.dashLength = 31; }, 0, 0, 1},
      {"dash fit to whole loop", [](Inputs& in) { in.style.dashFit = 1; }, 0, 0, 1},
      {"corner radius 10 to 10.004", [](Inputs& in) { in.style.cornerRadius = 10.004f; }, 0, 0, 0},
      {"corner radius 10 to 10.01", [](Inputs& in) { in.style.cornerRadius = 10.01f; }, 1, 1, 1},
      // Inside reach 63 to 64: both round up to 1.25^19 = 69.39.
      {"inner distance 34 to 35", [](Inputs& in) { in.style.distance[2] = 35; }, 0, 0, 0},
      // Inside reach 70: the next power.
      {"inner distance 34 to 41", [](Inputs& in) { in.style.distance[2] = 41; }, 0, 1, 1},
      {"join borders on", [](Inputs& in) { in.style.joinBorders = 1; }, 1, 1, 1},
      {"grid gap 0 to 0.004", [](Inputs& in) { in.slices.gridGap = 0.004f; }, 0, 0, 0},
      {"viewport 160 x 90 to 161 x 90", [](Inputs& in) { in.width = 161; }, 1, 1, 1},
      {"a character typed into the name filter", [](Inputs& in) { in.slices.nameFilter = "a"; }, 1,
       1, 1},
      {"a new slice snapshot", [&](Inputs& in) { in.snapshot = version2; }, 1, 1, 1},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.change);
    SceneBuilder builder;
    Inputs in;
    builder.update(in.request(), in.snapshot);
    const SceneBuilder::Rebuilds first = builder.rebuilds();
    EXPECT_EQ(first.geometry, 1u);
    EXPECT_EQ(first.grid, 1u);
    EXPECT_EQ(first.style, 1u);
    c.apply(in);
    builder.update(in.request(), in.snapshot);
    EXPECT_EQ(builder.rebuilds().geometry - first.geometry, uint64_t(c.geometry));
    EXPECT_EQ(builder.rebuilds().grid - first.grid, uint64_t(c.grid));
    EXPECT_EQ(builder.rebuilds().style - first.style, uint64_t(c.style));
  }
}

TEST(SceneBuilderLevels, AnInvalidatedBuilderRebuildsEverything) {
  SceneBuilder builder;
  const Inputs in;
  SceneRequest empty = in.request();
  empty.viewWidth = 0;  // an empty viewport: nothing happens
  builder.update(empty, nullptr);
  EXPECT_EQ(builder.rebuilds().geometry, 0u);

  builder.update(in.request(), nullptr);
  const int primitives = builder.primitiveCount();
  EXPECT_GT(primitives, 0);
  EXPECT_EQ(builder.boxCount(), 1);
  const std::string signature = builder.geometrySignature();
  builder.update(in.request(), nullptr);  // the same request: nothing to rebuild
  EXPECT_EQ(builder.rebuilds().geometry, 1u);

  builder.invalidate();
  builder.update(in.request(), nullptr);
  EXPECT_EQ(builder.rebuilds().geometry, 2u);
  EXPECT_EQ(builder.rebuilds().grid, 2u);
  EXPECT_EQ(builder.rebuilds().style, 2u);
  EXPECT_EQ(builder.primitiveCount(), primitives);
  EXPECT_EQ(builder.geometrySignature(), signature);
}

}  // namespace

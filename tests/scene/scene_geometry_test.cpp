// The whole CPU build over a real host setup, as the scene builder runs it.
#include "scene/scene_geometry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"

namespace {

SliceSnapshot loadSetup(const char* name) {
  std::ifstream in(std::string(MAROVESQUE_SHARED_SETUPS "/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ScreenSetupContent content;
  SliceSnapshot s;
  if (parseScreenSetup(text.str(), content)) {
    s.slices = std::move(content.slices);
    s.compWidth = content.compWidth;
    s.compHeight = content.compHeight;
  }
  return s;
}

TEST(SceneGeometry, RealSetupWithAndWithoutJoinBorders) {
  // The collected host setups sit beside the repository when it is checked out with them.
  if (!std::ifstream(MAROVESQUE_SHARED_SETUPS "/dramamine__bermuda__LD_Camp_Final.xml"))
    GTEST_SKIP() << "collected host setups not present";
  const SliceSnapshot snap = loadSetup("dramamine__bermuda__LD_Camp_Final.xml");
  ASSERT_EQ(snap.slices.size(), 151u);
  SceneRequest r;
  r.viewWidth = 1920;
  r.viewHeight = 1080;
  for (int join : {0, kJoinMerged}) {
    SCOPED_TRACE(join);
    r.joinMode = join;
    r.cornerRadius = 6.0f;
    SceneGeometry g;
    buildSceneGeometry(r, &snap, g);
    AccelGrid grid;
    buildGrid(g.prims, quantiseReach(r.insideReach), quantiseReach(r.outsideReach), grid);
    SceneStyle style;
    buildSceneStyle(g, grid, r.dashPeriod, r.dashFit, style);

    EXPECT_EQ(g.layout.loops.size(), 151u);
    ASSERT_EQ(g.boxUnit.size(), g.layout.boxes.size());
    for (int32_t u : g.boxUnit) EXPECT_LT(size_t(u), g.prims.units.size());
    if (join == 0) {
      EXPECT_EQ(g.units.units.size(), 151u);
    } else {
      // The slices tile the stage: touching ones become one unit, with no inner borders.
      EXPECT_LT(g.units.units.size(), 151u);
    }
    EXPECT_EQ(g.boxInstances.size(), g.layout.boxes.size());
    EXPECT_EQ(grid.instances.size(), g.prims.prims.size());
    // Every ring closes: the last primitive ends where the first starts.
    for (const PrimitiveRecord& p : g.prims.prims) {
      const PrimitiveRecord& next = g.prims.prims[size_t(p.next)];
      EXPECT_NEAR(p.b.x, next.a.x, 1e-3);
      EXPECT_NEAR(p.b.y, next.a.y, 1e-3);
    }
    EXPECT_EQ(style.edgeTexels[size_t(16 * g.prims.prims.size()) * 4], 0.0f);
  }
}

}  // namespace

// The shipped demo stage: it is what the README renders and what the gallery shows, so it has
// to stay a screen setup the plug-in reads as intended, with the shapes it is meant to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "scene/loop.h"
#include "scene/unit_merge.h"
#include "slices/screen_setup.h"

namespace {

ScreenSetupContent parseDemo() {
  std::ifstream file(MAROVESQUE_SOURCE_DIR "/examples/demo_stage.xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  ScreenSetupContent content;
  EXPECT_TRUE(parseScreenSetup(text.str(), content));
  return content;
}

std::vector<Loop> loopsOf(const ScreenSetupContent& content) {
  std::vector<Loop> loops;
  for (const Slice& s : content.slices) {
    Loop loop;
    for (int i = 0; i < s.pointCount(); ++i) loop.push_back({s.points[2 * i], s.points[2 * i + 1]});
    loops.push_back(loop);
  }
  return loops;
}

TEST(DemoStage, IsAHostScreenSetupOfThirteenSlicesOnTwoScreens) {
  const ScreenSetupContent demo = parseDemo();
  EXPECT_EQ(demo.compWidth, 1920.0f);
  EXPECT_EQ(demo.compHeight, 1080.0f);
  EXPECT_EQ(demo.screenCount, 2);
  ASSERT_EQ(demo.slices.size(), 13u);
  std::set<std::string> names;
  int rects = 0;
  for (const Slice& s : demo.slices) {
    SCOPED_TRACE(s.name);
    names.insert(s.name);
    EXPECT_TRUE(s.enabled);
    rects += s.isRect;
    for (int i = 0; i < s.pointCount(); ++i) {
      EXPECT_GE(s.points[2 * i], 0.0f);
      EXPECT_LE(s.points[2 * i], demo.compWidth);
      EXPECT_GE(s.points[2 * i + 1], 0.0f);
      EXPECT_LE(s.points[2 * i + 1], demo.compHeight);
    }
  }
  EXPECT_EQ(names.size(), demo.slices.size()) << "slice names are unique";
  EXPECT_EQ(rects, 5);  // two touching wings, three rotated floor bars
  EXPECT_EQ(std::count_if(demo.slices.begin(), demo.slices.end(),
                          [](const Slice& s) { return s.screen == 2; }),
            3);
}

TEST(DemoStage, JoinBordersMergesTheWingsAndTheRingAroundItsHole) {
  const ScreenSetupContent demo = parseDemo();
  const std::vector<Loop> loops = loopsOf(demo);
  UnitList separate;
  mergeUnits(loops, 0, separate);
  EXPECT_EQ(separate.units.size(), 13u);

  // Wings (1), ring (1, with a hole), star, pennant, three bars.
  UnitList joined;
  mergeUnits(loops, kJoinMerged, joined);
  ASSERT_EQ(joined.units.size(), 7u);
  int withHole = 0;
  for (const Unit& unit : joined.units) {
    EXPECT_LE(unit.size(), 2u);
    if (unit.size() == 2) {
      ++withHole;
      // Outer hexagon of radius 290 and hole of radius 140: areas 3·√3/2·r².
      const float outer = std::fabs(loopArea(unit[0]));
      const float hole = std::fabs(loopArea(unit[1]));
      EXPECT_NEAR(outer, 2.598076f * 290 * 290, 0.01f * outer);
      EXPECT_NEAR(hole, 2.598076f * 140 * 140, 0.01f * hole);
    }
  }
  EXPECT_EQ(withHole, 1);
}

}  // namespace

// The line pass keeps every specialised program that the looks and the defaults reach, so a
// show that cycles looks never builds one twice. The switch sets are counted here from the
// looks themselves (both parts of each frame, over scenes of every kind), and the cache must
// hold them with room for a change of scene traits.
#include <gtest/gtest.h>

#include <set>

#include "host/line_style_build.h"
#include "host/looks.h"
#include "host/marovesque.h"
#include "host/scene_request_build.h"
#include "render/line_pass.h"
#include "render/line_program.h"

namespace {

// The keys one effect's current values reach: the lines part always, the glow part when the
// glow is on (as LinePass::draw decides).
void addKeys(const Marovesque& effect, const LineSceneTraits& traits, std::set<int>& keys) {
  SceneRequest request = makeSceneRequest(SliceRowValues{}, 1920, 1080);
  applyStyleFields(effect, request);
  const LineStyle style = buildLineStyle(effect, Phases{}, request);
  LineVariant v;
  if (!(style.glow[0] == 0.0f) &&
      chooseLineVariant(linePartStyle(style, LinePart::kGlow), traits, &v))
    keys.insert(v.key());
  if (chooseLineVariant(linePartStyle(style, LinePart::kLines), traits, &v)) keys.insert(v.key());
}

std::set<int> keysOfLooks(const LineSceneTraits& traits) {
  std::set<int> keys;
  {
    Marovesque defaults;  // a fresh effect: the parameters' defaults
    addKeys(defaults, traits, keys);
  }
  for (int k = 1; k <= kLookCount; ++k) {
    Marovesque effect;
    applyLook(effect, k);
    addKeys(effect, traits, keys);
  }
  return keys;
}

struct TraitCase {
  const char* name;
  LineSceneTraits traits;
  // > 0: the scene also has units that fit no deeper than this (px), drawn with programs of
  // their own (a real setup's strips beside the frame around them).
  float narrowFit = 0.0f;
  // > 0: the scene also has a unit whose lists are this long (over twelve: looped over),
  // drawn with programs of its own (the demo's rounded star beside short lists).
  int crowdedLists = 0;
  // The scene's units are rounded all round (their programs leave sharp corners out), and
  // this one also has a unit with a sharp corner, drawn with programs of its own.
  bool sharpUnit = false;
};

std::set<int> keysOfScene(const TraitCase& c) {
  std::set<int> keys = keysOfLooks(c.traits);
  if (c.sharpUnit) {
    LineSceneTraits sharp = c.traits;
    sharp.sharpEnds = true;
    const std::set<int> more = keysOfLooks(sharp);
    keys.insert(more.begin(), more.end());
  }
  if (c.narrowFit > 0.0f) {
    LineSceneTraits narrow = c.traits;
    narrow.deepestFits = {c.narrowFit, c.narrowFit, c.narrowFit};
    const std::set<int> more = keysOfLooks(narrow);
    keys.insert(more.begin(), more.end());
  }
  if (c.crowdedLists > 0) {
    LineSceneTraits crowded = c.traits;
    crowded.maxNeighbours = c.crowdedLists;
    const std::set<int> more = keysOfLooks(crowded);
    keys.insert(more.begin(), more.end());
  }
  return keys;
}

// A rounded scene whose straight sides all end at corner arcs, lists up to `lists` long.
LineSceneTraits roundedAllRound(int lists) {
  LineSceneTraits t;
  t.anyGrid = false;
  t.anyArc = true;
  t.maxNeighbours = lists;
  t.sharpEnds = false;
  return t;
}

TEST(VariantCache, HoldsEveryLookWithRoomForATraitChange) {
  // Scenes of every kind: the traits only decide the scene switches, the looks the rest.
  const TraitCase cases[] = {
      {"quads, four neighbours", {false, false, 4}},
      {"rounded corners", {false, true, 4}},
      {"gridded", {true, true, 32}},
      {"long lists", {false, true, 9}},
      {"a frame around narrow strips", {false, false, 3}, 6.0f},
      {"a frame around narrow rounded strips", {false, true, 10}, 6.0f},
      {"a crowded unit among short lists", {false, true, 9}, 0.0f, 22},
      {"rounded units beside one with a sharp corner", roundedAllRound(10), 0.0f, 0, true},
  };
  // Room for the look on screen to be drawn over a second scene (its two parts) while every
  // look's programs of the first stay, and for a third: a corner radius or setup that
  // changes the traits mid-show.
  constexpr size_t kTraitMargin = 4;
  size_t most = 0;
  for (const TraitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t count = keysOfScene(c).size();
    // Both parts of most looks are their own switch sets: far more than one per look would
    // mean a switch that every look sets differently.
    EXPECT_GE(count, size_t(kLookCount) / 2);
    const bool twoClasses = c.narrowFit > 0.0f || c.crowdedLists > 0 || c.sharpUnit;
    EXPECT_LE(count, size_t(kLookCount + 1) * (twoClasses ? 4 : 2));
    most = std::max(most, count);
  }
  std::printf("switch sets of the looks and defaults: %zu at most\n", most);
  EXPECT_GE(LinePass::kMaxVariants, most + kTraitMargin);
  // Not far beyond: every kept program holds driver memory.
  EXPECT_LE(LinePass::kMaxVariants, most + 4 * kTraitMargin);
}

}  // namespace

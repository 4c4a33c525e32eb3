#include <gtest/gtest.h>

#include "scene/dash_layout.h"
#include "scene/edge_records.h"
#include "scene/neighbour_lists.h"
#include "scene_test_util.h"

namespace {

PrimitiveSet square(float radius = 0.0f) {
  PrimitiveSet set;
  buildPrimitives(unitsOf({{rectLoop(0, 0, 100, 100)}}), radius, set);
  return set;
}

TEST(DashLayout, FittingNumbersOnASquare) {
  struct Case {
    const char* what;
    float period;
    int fit;
    float density, ringPeriods;
  };
  const Case cases[] = {
      {"per side: 3 periods a side", 40, kDashPerSide, 0.03f, 12},
      {"whole loop: 10 around", 40, kDashWholeLoop, 0.025f, 10},
      {"off: the nominal period", 40, kDashOff, 0.025f, 10},
      {"off keeps the fraction", 30, kDashOff, 1.0f / 30, 400.0f / 30},
      {"per side too long: no period on a side, one on the ring", 250, kDashPerSide, 0, 1},
      {"period below 0.5 is raised", 0.1f, kDashOff, 2.0f, 800},
  };
  const PrimitiveSet set = square();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DashNumbers d;
    fitDashes(set, c.period, c.fit, d);
    for (float density : d.sideDensity) {
      EXPECT_FLOAT_EQ(density, c.density);
    }
    ASSERT_EQ(d.ringPeriods.size(), 1u);
    EXPECT_NEAR(d.ringPeriods[0], c.ringPeriods, 1e-3);
  }
  DashNumbers d;
  fitDashes(set, 40, kDashPerSide, d);
  EXPECT_EQ(d.countAtStart, (std::vector<float>{0, 3, 6, 9}));
}

TEST(DashLayout, ShortRingStillGetsOnePeriodAndCornersSplitBetweenSides) {
  PrimitiveSet tiny;
  buildPrimitives(unitsOf({{rectLoop(0, 0, 10, 5)}}), 0.0f, tiny);  // 30 px around
  DashNumbers d;
  fitDashes(tiny, 100, kDashWholeLoop, d);
  EXPECT_FLOAT_EQ(d.ringPeriods[0], 1.0f);
  EXPECT_FLOAT_EQ(d.sideDensity[0], 1.0f / 30);

  // Rounded: side 0 holds half of corner 0, the straight piece and half of corner 1.
  const PrimitiveSet set = square(10.0f);
  fitDashes(set, 40, kDashPerSide, d);
  const float side = 80.0f + 2 * 10.0f * 3.14159265f / 4;
  EXPECT_NEAR(set.sideLengths[0], side, 1e-3);
  EXPECT_NEAR(d.sideDensity[0], 2.0f / side, 1e-6);
  EXPECT_NEAR(d.countAtStart[3], 2.0f, 1e-4);  // primitive 3 starts side 1
  EXPECT_FLOAT_EQ(d.ringPeriods[0], 8.0f);
}

// A square with corners of radius 10 is a ring of twelve: corner 0's second piece (0), side 0
// (1), corner 1's pieces (2, 3), side 1 (4) ... side 3 (10), corner 0's first piece (11). A
// line deeper than 10 px sees each corner sharp: a side's texels 6 (at its start) and 7 (at
// its end) name the side across, the corner's middle pattern number (where the second piece
// starts, one ring on across the ring's start), the sharp corner's trim and the radius; an arc
// piece's texel 6 names the side across from the one it continues.
TEST(EdgeRecords, RoundedCornersAsALineDeeperThanTheirRadiusSeesThem) {
  const PrimitiveSet set = square(10.0f);
  ASSERT_EQ(set.prims.size(), 12u);
  AccelGrid grid;
  grid.neighbourCount.assign(12, 0);
  grid.neighbours.assign(12 * kMaxNeighbours, -1);
  DashNumbers d;
  fitDashes(set, 40, kDashPerSide, d);
  std::vector<float> t;
  packEdgeRecords(set, grid, d, t);
  auto texel = [&](int prim, int k) { return &t[size_t(prim * 16 + k) * 4]; };
  const float* start = texel(1, 6);
  EXPECT_EQ(start[0], 10.0f);  // side 3
  EXPECT_EQ(start[1], d.countAtStart[0]);
  EXPECT_NEAR(start[2], 1.0f, 1e-6);  // tan(45 degrees)
  EXPECT_EQ(start[3], 10.0f);
  const float* end = texel(1, 7);
  EXPECT_EQ(end[0], 4.0f);  // side 1
  EXPECT_EQ(end[1], d.countAtStart[3]);
  EXPECT_NEAR(end[2], 1.0f, 1e-6);
  EXPECT_EQ(end[3], 10.0f);
  // Side 3 ends at corner 0, whose middle starts the ring: one ring on.
  EXPECT_EQ(texel(10, 7)[0], 1.0f);
  EXPECT_EQ(texel(10, 7)[1], d.countAtStart[0] + d.ringPeriods[0]);
  // Corner 1's pieces: the first continues side 0, across it lies side 1, and back.
  EXPECT_EQ(texel(2, 6)[0], 4.0f);
  EXPECT_EQ(texel(3, 6)[0], 1.0f);
  // A concave corner is no sharp corner at depth (its arc gets longer), but its glow links
  // its four primitives alike: its pieces name the side across in texel 7, not 6, and its
  // sides carry its radius negated.
  PrimitiveSet ell;
  buildPrimitives(
      unitsOf({{std::vector<Vec2>{{0, 0}, {60, 0}, {60, 30}, {30, 30}, {30, 60}, {0, 60}}}}), 5.0f,
      ell);
  AccelGrid ellGrid;
  ellGrid.neighbourCount.assign(ell.prims.size(), 0);
  ellGrid.neighbours.assign(ell.prims.size() * kMaxNeighbours, -1);
  DashNumbers ellDashes;
  fitDashes(ell, 40, kDashPerSide, ellDashes);
  packEdgeRecords(ell, ellGrid, ellDashes, t);
  int concavePieces = 0;
  for (size_t k = 0; k < ell.prims.size(); ++k) {
    const PrimitiveRecord& p = ell.prims[k];
    if (!p.arc || p.turn > 0.0f) continue;
    ++concavePieces;
    ASSERT_GE(p.otherSide, 0);
    EXPECT_EQ(texel(int(k), 6)[0], -1.0f);
    EXPECT_EQ(texel(int(k), 7)[0], float(p.otherSide));
    const PrimitiveRecord& side = ell.prims[size_t(p.otherSide)];
    EXPECT_FALSE(side.arc);
    // The side across starts or ends at this corner, with the radius negated there.
    const bool after = side.prev == int32_t(k) || ell.prims[size_t(side.prev)].prev == int32_t(k);
    const float* at = texel(p.otherSide, after ? 6 : 7);
    EXPECT_GE(at[0], 0.0f);
    EXPECT_EQ(at[3], -5.0f);
  }
  EXPECT_EQ(concavePieces, 2);
  EXPECT_EQ(concaveGlowRadius(ell), 5.0f);
  EXPECT_EQ(cornerGlowRadius(ell), 5.0f);
  EXPECT_EQ(concaveGlowRadius(set), 0.0f);
}

TEST(EdgeRecords, PackingLayoutAndNeighbourSlots) {
  const PrimitiveSet set = square();
  AccelGrid grid;
  grid.neighbourCount = {5, 0, 0, 0};
  grid.neighbours.assign(4 * kMaxNeighbours, -1);
  for (int i = 0; i < 5; ++i) grid.neighbours[size_t(i)] = 10 + i;
  DashNumbers d;
  fitDashes(set, 40, kDashPerSide, d);
  std::vector<float> t;
  packEdgeRecords(set, grid, d, t);
  ASSERT_EQ(t.size(), 256u * 1024u * 4u);  // the whole texture: 16384 primitives
  auto texel = [&](int prim, int k) { return &t[size_t(prim * 16 + k) * 4]; };
  const float* p1 = texel(1, 0);
  EXPECT_EQ(p1[0], set.prims[1].a.x);
  EXPECT_EQ(p1[3], set.prims[1].b.y);
  EXPECT_EQ(texel(1, 1)[0], 100.0f);      // s0
  EXPECT_EQ(texel(1, 1)[1], 100.0f);      // length
  EXPECT_EQ(texel(1, 1)[2], 3.0f);        // count at start
  EXPECT_FLOAT_EQ(texel(1, 1)[3], 3.0f);  // periods on it
  EXPECT_EQ(texel(1, 2)[0], 0.0f);        // prev
  EXPECT_EQ(texel(1, 2)[1], 2.0f);        // next
  EXPECT_EQ(texel(1, 2)[2], 3.0f);        // flags
  EXPECT_EQ(texel(0, 2)[3], 5.0f);        // neighbour count
  EXPECT_EQ(texel(1, 3)[0], 400.0f);
  EXPECT_EQ(texel(1, 3)[1], 12.0f);
  EXPECT_EQ(texel(1, 3)[2], 1.0f);
  EXPECT_EQ(texel(1, 3)[3], 4.0f);
  EXPECT_EQ(texel(1, 4)[2], 0.0f);  // a segment: radius 0
  EXPECT_EQ(texel(1, 4)[3], 1.0f);
  EXPECT_NEAR(texel(1, 5)[0], 1.0f, 1e-6);
  EXPECT_EQ(texel(1, 5)[3], set.units[0].deepestFit);  // the unit's deepest fit: half the side
  EXPECT_NEAR(texel(1, 5)[3], 50.0f, 0.5f);
  // Square corners: no rounded corner to see sharp at either end.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(texel(1, 6)[k], k == 0 ? -1.0f : 0.0f);
    EXPECT_EQ(texel(1, 7)[k], k == 0 ? -1.0f : 0.0f);
  }
  const float* slots = texel(0, 8);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(slots[i], i < 5 ? 10.0f + i : -1.0f) << i;
  }
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(texel(2, 8)[i], -1.0f);
  }
  EXPECT_EQ(t[4 * 16 * 4], 0.0f);  // beyond the last primitive: zeros

  const PrimitiveSet rounded = square(10.0f);
  AccelGrid none;
  none.neighbourCount.assign(rounded.prims.size(), 0);
  fitDashes(rounded, 40, kDashPerSide, d);
  packEdgeRecords(rounded, none, d, t);
  EXPECT_NEAR(texel(0, 4)[2], 10.0f, 1e-4);  // arc: radius in texel 4.z
}

// Where every list of a scene fits the written-out slots by kind, texels 13 to 15 hold each
// list again as a specialised line program's vertex stage passes it: the straight segments
// from slot 0 and the arcs from slot slots - arcSlots, each kind in list order, marks and all,
// -1 in every other slot. A scene without arcs leaves them -1.
TEST(EdgeRecords, ListsLaidOutByKindForTheWrittenOutSlots) {
  for (const float radius : {10.0f, 0.0f}) {
    SCOPED_TRACE(radius);
    const PrimitiveSet set = square(radius);
    AccelGrid grid;
    buildGrid(set, 24.0f, 24.0f, grid);
    const SlotLayout layout = slotLayout(radius > 0.0f, grid.maxNeighbours,
                                         grid.maxSegmentNeighbours, grid.maxArcNeighbours);
    ASSERT_EQ(layout.byKind(), radius > 0.0f);
    DashNumbers d;
    fitDashes(set, 40, kDashPerSide, d);
    std::vector<float> t;
    packEdgeRecords(set, grid, d, t);
    bool bothKinds = false;
    for (size_t k = 0; k < set.prims.size(); ++k) {
      const float* list = &t[(k * 16 + 8) * 4];
      std::vector<float> expected(12, -1.0f);
      if (layout.byKind()) {
        int segments = 0, arcs = 0;
        for (int i = 0; i < grid.neighbourCount[k]; ++i) {
          if (set.prims[size_t(list[i] + 0.5f)].arc)
            expected[size_t(layout.slots - layout.arcSlots + arcs++)] = list[i];
          else
            expected[size_t(segments++)] = list[i];
        }
        bothKinds = bothKinds || (segments > 0 && arcs > 0);
      }
      const std::vector<float> kinds(&t[(k * 16 + 13) * 4], &t[(k * 16 + 16) * 4]);
      EXPECT_EQ(kinds, expected) << k;
    }
    EXPECT_EQ(bothKinds, radius > 0.0f);
  }
}

TEST(EdgeRecords, RowsInUse) {
  EXPECT_EQ(edgeRowsUsed(0), 1);
  EXPECT_EQ(edgeRowsUsed(16), 1);
  EXPECT_EQ(edgeRowsUsed(17), 2);
  EXPECT_EQ(edgeRowsUsed(8192), 512);
  EXPECT_EQ(edgeRowsUsed(16384), 1024);  // the limit: the whole texture
  EXPECT_EQ(edgeRowsUsed(20000), 1024);
}

}  // namespace

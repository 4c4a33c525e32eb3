#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "scene/accel_grid.h"
#include "scene/band_fit.h"
#include "scene/line_quads.h"
#include "scene/neighbour_lists.h"
#include "scene_test_util.h"

namespace {

// Distance from q to a primitive as the line shader measures it: to the arc's circle inside
// its wedge, else to the nearer end; to the segment.
double shaderDistance(const PrimitiveRecord& p, double qx, double qy) {
  auto endDistance = [&] {
    return std::min(std::hypot(qx - p.a.x, qy - p.a.y), std::hypot(qx - p.b.x, qy - p.b.y));
  };
  if (p.arc) {
    const double vx = qx - p.centre.x, vy = qy - p.centre.y;
    const double ax = p.a.x - p.centre.x, ay = p.a.y - p.centre.y;
    const double bx = p.b.x - p.centre.x, by = p.b.y - p.centre.y;
    if (p.turn * (ax * vy - ay * vx) >= 0 && p.turn * (vx * by - vy * bx) >= 0)
      return std::fabs(std::hypot(vx, vy) - p.radius);
    return endDistance();
  }
  const double abx = p.b.x - p.a.x, aby = p.b.y - p.a.y;
  const double l2 = abx * abx + aby * aby;
  const double t =
      l2 > 0 ? std::clamp(((qx - p.a.x) * abx + (qy - p.a.y) * aby) / l2, 0.0, 1.0) : 0;
  return std::hypot(qx - p.a.x - abx * t, qy - p.a.y - aby * t);
}

PrimitiveSet build(const UnitList& units, float radius) {
  PrimitiveSet set;
  buildPrimitives(units, radius, set);
  return set;
}

const float kIn = quantiseReach(63.0f);
const float kOut = quantiseReach(16.0f);

TEST(AccelGrid, SimpleUnitGetsSortedNeighbourListsAndNoGrid) {
  const PrimitiveSet set = build(unitsOf({{rectLoop(0, 0, 100, 40)}}), 0.0f);
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid);
  EXPECT_EQ(grid.griddedUnits, 0);
  for (float f : grid.gridRecords) ASSERT_EQ(f, 0.0f);
  EXPECT_TRUE(grid.cells.empty());
  // Bottom side: both neighbours at distance 0 (lower index first), then the top side 40 px
  // away.
  ASSERT_EQ(grid.neighbourCount[0], 3);
  EXPECT_EQ(grid.neighbours[0], 1);
  EXPECT_EQ(grid.neighbours[1], 3);
  EXPECT_EQ(grid.neighbours[2], 2);
  EXPECT_EQ(grid.neighbours[3], -1);
  ASSERT_EQ(grid.instances.size(), 4u);
  EXPECT_EQ(grid.instances[2].idx[0], 2.0f);
}

// A quad end is tapered only at a sharp corner whose neighbouring side is long enough to take
// every point past the bisector, and at both ends of a corner's arc piece, along its radii
// (its neighbours meet it tangentially); the maxNeighbours figure follows the lists.
TEST(AccelGrid, QuadEndsTaperOnlyWhereTheNeighbourTakesEverythingPastTheBisector) {
  const struct {
    const char* name;
    Loop loop;
    float radius;
    std::vector<int> flags;  // sorted over the primitives: 1 start tapered, 2 end, 3 both
  } cases[] = {
      {"square", rectLoop(0, 0, 100, 100), 0.0f, {3, 3, 3, 3}},
      {"hexagon", starLoop(200, 200, 80, 0, 6), 0.0f, {3, 3, 3, 3, 3, 3}},
      {"triangle", starLoop(200, 200, 80, 0, 3), 0.0f, {3, 3, 3}},
      // Turning by 175 degrees: the rectangle's reach has stopped growing with the trim.
      {"needle", Loop{{0, 0}, {200, 0}, {0, 17.6f}}, 0.0f, {1, 2, 3}},
      // The 2 px ends cannot take the long sides' cut-offs; the long sides can take theirs.
      {"sliver", rectLoop(0, 0, 300, 2), 0.0f, {0, 0, 3, 3}},
      // 15 px ends can: the long sides own no deeper than half the width.
      {"strip", rectLoop(0, 0, 300, 15), 0.0f, {3, 3, 3, 3}},
      // Arcs end on their radii; the sides next to them keep their ends.
      {"rounded", rectLoop(0, 0, 100, 100), 10.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrimitiveSet set = build(unitsOf({{c.loop}}), c.radius);
    AccelGrid grid;
    buildGrid(set, kIn, kOut, grid);
    ASSERT_EQ(grid.instances.size(), set.prims.size());
    int most = 0;
    std::vector<int> all;
    for (size_t k = 0; k < set.prims.size(); ++k) {
      const int flags = int(grid.instances[k].ext[3]);
      most = std::max(most, grid.neighbourCount[k]);
      all.push_back(flags);
      if (!c.flags.empty()) {
        continue;
      } else if (set.prims[k].arc) {
        EXPECT_EQ(flags, 3) << "arc " << k;
      } else {
        const bool arcBefore = set.prims[size_t(set.prims[k].prev)].arc;
        const bool arcAfter = set.prims[size_t(set.prims[k].next)].arc;
        EXPECT_EQ(flags & 1, arcBefore ? 0 : 1) << "segment " << k;
        EXPECT_EQ(flags & 2, arcAfter ? 0 : 2) << "segment " << k;
      }
    }
    std::sort(all.begin(), all.end());
    if (!c.flags.empty()) {
      EXPECT_EQ(all, c.flags);
    }
    EXPECT_EQ(grid.maxNeighbours, most);
  }
}

// In a convex ring nothing is owned deeper than half the smallest width, so the quads stop
// 2 px beyond it; other units keep their inside depth.
TEST(AccelGrid, InsideReachStopsAtHalfTheWidthOfConvexRings) {
  // A 300 x 15 strip turned by 45 degrees (so that its bounding box does not bound the depth),
  // and the same strip with a notch in its far side, which makes it concave.
  auto turned = [](const Loop& loop) {
    Loop out;
    for (const Vec2& p : loop)
      out.push_back({400.0f + 0.70710678f * (p.x - p.y), 100.0f + 0.70710678f * (p.x + p.y)});
    return out;
  };
  const Loop strip = turned(rectLoop(0, 0, 300, 15));
  const Loop notched =
      turned({{0, 0}, {300, 0}, {300, 15}, {160, 15}, {150, 12}, {140, 15}, {0, 15}});
  const struct {
    const char* name;
    Loop loop;
    bool bounded;
  } cases[] = {{"strip", strip, true}, {"notched strip", notched, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrimitiveSet set = build(unitsOf({{c.loop}}), 0.0f);
    AccelGrid grid;
    buildGrid(set, kIn, kOut, grid);
    // The first side, 300 px long: its ends' bisectors meet far beyond either depth.
    const float inside = grid.instances[0].idx[3];  // px, y1 - bulge
    const float expected = c.bounded ? 7.5f + 2.0f : set.prims[0].insideDepth;
    EXPECT_NEAR(inside, expected + 1.5f, 1e-3f);
  }
}

TEST(AccelGrid, ArcQuadsReachEquallyAtBothEnds) {
  const PrimitiveSet set = build(unitsOf({{rectLoop(0, 0, 100, 100)}}), 10.0f);
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid);
  for (size_t k = 0; k < set.prims.size(); ++k) {
    if (!set.prims[k].arc) continue;
    const EdgeInstance& e = grid.instances[k];
    EXPECT_FLOAT_EQ(e.ext[0], e.ext[1]);
    EXPECT_GE(e.ext[0], 1.5f + kOut);
    EXPECT_FLOAT_EQ(e.idx[2], set.prims[k].bulge);
  }
}

// A star of 128 points with rounded corners: every primitive has far more than 32
// candidates, so the unit is complex.
PrimitiveSet complexStar(float outer = 300.0f, int points = 128) {
  return build(unitsOf({{starLoop(400, 400, outer, outer / 2, points)}}), 20.0f);
}

TEST(AccelGrid, ComplexUnitCellsListEveryPrimitiveNearestToAPointOfTheCell) {
  const PrimitiveSet set = complexStar();
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid);
  ASSERT_EQ(grid.griddedUnits, 1);
  const float* rec = grid.gridRecords.data();
  ASSERT_GT(rec[2], 0.0f);
  const int columns = int(rec[3]), rows = int(rec[4]);
  EXPECT_EQ(size_t(columns) * size_t(rows), grid.cells.size() / 2);
  EXPECT_NEAR(double(columns) * rows, kTargetCellsPerUnit, 0.02 * kTargetCellsPerUnit);
  // The lists keep only rivals that face across the unit (the star's other points), which
  // the owner of a pixel measures the slice's width against; none is a ring neighbour.
  int withRivals = 0;
  for (size_t k = 0; k < set.prims.size(); ++k) {
    const int32_t count = grid.neighbourCount[k];
    EXPECT_LE(count, kMaxNeighbours);
    if (count > 0) ++withRivals;
    for (int32_t i = 0; i < count; ++i)
      EXPECT_TRUE(facesAcross(set, int32_t(k), grid.neighbours[k * kMaxNeighbours + size_t(i)]));
    for (int32_t i = count; i < kMaxNeighbours; ++i)
      EXPECT_EQ(grid.neighbours[k * kMaxNeighbours + size_t(i)], -1);
  }
  EXPECT_GT(withRivals, 0);
  // Ownership compares none of them: the longest list for ownership is that of no unit.
  EXPECT_EQ(grid.maxNeighbours, 0);

  std::mt19937 rng(7);
  const double cell = 1.0 / rec[2];
  std::uniform_real_distribution<double> ux(rec[0], rec[0] + columns * cell);
  std::uniform_real_distribution<double> uy(rec[1], rec[1] + rows * cell);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = ux(rng), y = uy(rng);
    size_t best = 0;
    double bestD = 1e30;
    for (size_t k = 0; k < set.prims.size(); ++k) {
      const double d = shaderDistance(set.prims[k], x, y);
      if (d < bestD) {
        bestD = d;
        best = k;
      }
    }
    if (bestD > kIn) continue;  // nothing is drawn that deep
    const int cx = std::clamp(int((x - rec[0]) * rec[2]), 0, columns - 1);
    const int cy = std::clamp(int((y - rec[1]) * rec[2]), 0, rows - 1);
    const size_t ci = size_t(rec[5]) + size_t(cy) * size_t(columns) + size_t(cx);
    const size_t first = size_t(grid.cells[2 * ci]), n = size_t(grid.cells[2 * ci + 1]);
    bool listed = false;
    for (size_t e = first; e < first + n; ++e) listed |= grid.lists[e] == float(best);
    ASSERT_TRUE(listed) << "point " << x << "," << y << " nearest " << best;
    // Within reach on either side the owner's quad covers the point, although quads shrink
    // to the cells that list them.
    if (bestD > kOut) continue;
    const EdgeInstance& q = grid.instances[best];
    const PrimitiveRecord& p = set.prims[best];
    const double len = std::max(double(std::hypot(p.b.x - p.a.x, p.b.y - p.a.y)), 0.0001);
    const double dx = (p.b.x - p.a.x) / len, dy = (p.b.y - p.a.y) / len;
    const double along = (x - p.a.x) * dx + (y - p.a.y) * dy;
    const double across = -(x - p.a.x) * dy + (y - p.a.y) * dx;
    EXPECT_GE(along, -q.ext[0] - 1e-3);
    EXPECT_LE(along, len + q.ext[1] + 1e-3);
    EXPECT_GE(across, -q.ext[2] - p.bulge - 1e-3);
    EXPECT_LE(across, q.idx[3] + p.bulge + 1e-3);
    ++checked;
  }
  EXPECT_GT(checked, 2000);
}

TEST(AccelGrid, OneAndEightWorkersGiveIdenticalResults) {
  const PrimitiveSet set = complexStar();
  AccelGrid one, eight;
  buildGrid(set, kIn, kOut, one, GridOptions{1});
  buildGrid(set, kIn, kOut, eight, GridOptions{8});
  ASSERT_GT(one.cells.size() / 2, 4095u);  // large enough to be split over threads
  EXPECT_EQ(one.cells, eight.cells);
  EXPECT_EQ(one.lists, eight.lists);
  EXPECT_EQ(one.gridRecords, eight.gridRecords);
  ASSERT_EQ(one.instances.size(), eight.instances.size());
  for (size_t k = 0; k < one.instances.size(); ++k)
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(one.instances[k].ext[i], eight.instances[k].ext[i]);
      ASSERT_EQ(one.instances[k].idx[i], eight.instances[k].idx[i]);
    }
}

TEST(AccelGrid, SmallComplexUnitGetsOnePixelCells) {
  const PrimitiveSet set = build(unitsOf({{starLoop(100, 100, 30, 15, 64)}}), 0.0f);
  AccelGrid grid;
  buildGrid(set, kIn, quantiseReach(2.0f), grid);
  ASSERT_EQ(grid.griddedUnits, 1);
  EXPECT_EQ(grid.gridRecords[2], 1.0f);
  const float columns = grid.gridRecords[3], rows = grid.gridRecords[4];
  EXPECT_LE(columns * rows, kTargetCellsPerUnit);
  EXPECT_EQ(size_t(columns * rows), grid.cells.size() / 2);
}

// A 10 px strip whose ends become half circles (the real setups' LED strips with a radius):
// each corner's two arc pieces are listed as one entry, marked, the later piece's index
// implied; a piece whose partner is not listed or faces the side differently stays single.
TEST(AccelGrid, ACornersTwoArcPiecesShareOneListEntry) {
  const PrimitiveSet set = build(unitsOf({{rectLoop(0, 0, 120, 10)}}), 10.0f);
  ASSERT_EQ(set.prims.size(), 10u) << "2 long sides and 4 corners of 2 pieces";
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid);
  // The lists as they are before pairing.
  const size_t n = set.prims.size();
  std::vector<LineQuad> quads;
  buildLineQuads(set, kIn, kOut, quads);
  NeighbourScratch scratch;
  std::vector<int32_t> counts(n, 0), slots(n * kMaxNeighbours, -1);
  buildNeighbourLists(set, quads, kOut, 0, n, 0, false, scratch, counts, slots);
  int longest = 0, pairs = 0, longestUnpaired = 0;
  for (size_t k = 0; k < n; ++k) {
    std::vector<int32_t> expected(slots.begin() + long(k * kMaxNeighbours),
                                  slots.begin() + long(k * kMaxNeighbours) + counts[k]);
    std::vector<int32_t> seen;
    longestUnpaired = std::max(longestUnpaired, counts[k]);
    int32_t listed = 0;
    for (int32_t i = 0; i < grid.neighbourCount[k]; ++i) {
      const size_t slot = k * kMaxNeighbours + size_t(i);
      const int32_t j = grid.neighbours[slot];
      if (grid.neighbourPaired[slot] != 0) {
        ASSERT_LT(size_t(j) + 1, set.prims.size());
        const PrimitiveRecord& x = set.prims[size_t(j)];
        const PrimitiveRecord& y = set.prims[size_t(j) + 1];
        EXPECT_TRUE(x.arc && y.arc);
        EXPECT_TRUE(x.b.x == y.a.x && x.b.y == y.a.y) << "the second continues the first";
        EXPECT_EQ(x.centre.x, y.centre.x);
        EXPECT_EQ(x.centre.y, y.centre.y);
        EXPECT_EQ(x.radius, y.radius);
        EXPECT_EQ(facesAcross(set, int32_t(k), j), facesAcross(set, int32_t(k), j + 1));
        // The second piece is not listed again.
        for (int32_t q = 0; q < grid.neighbourCount[k]; ++q)
          EXPECT_NE(grid.neighbours[k * kMaxNeighbours + size_t(q)], j + 1);
      }
      listed += 1 + grid.neighbourPaired[slot];
      pairs += grid.neighbourPaired[slot];
      seen.push_back(j);
      if (grid.neighbourPaired[slot] != 0) seen.push_back(j + 1);
    }
    EXPECT_EQ(listed, counts[k]);
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected) << "the same rivals, each once";
    longest = std::max(longest, grid.neighbourCount[k]);
  }
  EXPECT_EQ(grid.maxNeighbours, longest);
  EXPECT_LT(grid.maxNeighbours, longestUnpaired);
  EXPECT_GT(pairs, 0);
}

TEST(AccelGrid, RefusedGridKeepsThe32NearestCandidates) {
  PrimitiveSet set = complexStar();
  for (PrimitiveRecord& p : set.prims) p.unit = kMaxUnits;  // beyond the grid texture
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid);
  EXPECT_EQ(grid.griddedUnits, 0);
  EXPECT_TRUE(grid.cells.empty());
  // The 32 nearest, a rounded corner's two pieces in one entry where both are among them.
  for (size_t k = 0; k < set.prims.size(); ++k) {
    int32_t listed = 0;
    for (int32_t i = 0; i < grid.neighbourCount[k]; ++i)
      listed += 1 + grid.neighbourPaired[k * kMaxNeighbours + size_t(i)];
    EXPECT_EQ(listed, kMaxNeighbours);
  }
  // Sorted: the ring neighbours (distance 0) come first.
  const int32_t first0 = grid.neighbours[0], first1 = grid.neighbours[1];
  EXPECT_TRUE((first0 == set.prims[0].next && first1 == set.prims[0].prev) ||
              (first0 == set.prims[0].prev && first1 == set.prims[0].next));
}

}  // namespace

namespace {

// Every cell's list against a plain search over all of the unit's primitives at the cell
// centre: whatever lies within the margin of the nearest one, in double precision (so
// with a tolerance of 1e-3 px at the limit), each primitive at most once.
void expectListsMatchPlainSearch(const PrimitiveSet& set, float rIn, float rOut, int stride) {
  AccelGrid grid;
  buildGrid(set, rIn, rOut, grid);
  ASSERT_EQ(grid.griddedUnits, 1);
  const float* rec = grid.gridRecords.data();
  const double cell = 1.0 / rec[2];
  const double margin = cell * (2.0 * 0.70710677) + 0.05;
  const int columns = int(rec[3]), rows = int(rec[4]);
  std::vector<double> d(set.prims.size());
  std::vector<int> seen(set.prims.size(), -1);
  int checked = 0;
  for (int i = 0; i < columns * rows; i += stride) {
    const int row = i / columns, col = i % columns;
    const double x = rec[0] + (col + 0.5) * cell, y = rec[1] + (row + 0.5) * cell;
    double nearest = 1e30;
    for (size_t k = 0; k < set.prims.size(); ++k) {
      d[k] = shaderDistance(set.prims[k], x, y);
      nearest = std::min(nearest, d[k]);
    }
    const double limit = nearest + margin;
    const size_t ci = size_t(rec[5]) + size_t(i);
    const size_t first = size_t(grid.cells[2 * ci]), n = size_t(grid.cells[2 * ci + 1]);
    for (size_t e = first; e < first + n; ++e) {
      const size_t k = size_t(grid.lists[e]);
      ASSERT_LT(k, set.prims.size());
      ASSERT_NE(seen[k], i) << "cell " << i << " lists " << k << " twice";
      seen[k] = i;
      ASSERT_LE(d[k], limit + 1e-3) << "cell " << i << " lists " << k;
    }
    for (size_t k = 0; k < set.prims.size(); ++k) {
      if (d[k] <= limit - 1e-3) {
        ASSERT_EQ(seen[k], i) << "cell " << i << " misses " << k;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

TEST(AccelGrid, CellListsMatchAPlainSearchOverAllPrimitives) {
  struct Case {
    float outer, inner;
    int points;
    float radius, rIn, rOut;
    int stride;
  };
  const Case cases[] = {
      {30, 15, 64, 0, 63, 2, 1},        // 1 px cells, sharp corners
      {300, 150, 128, 20, 63, 16, 7},   // rounded star
      {400, 100, 200, 5, 100, 30, 11},  // deep spikes, small corners
      {500, 20, 90, 40, 200, 50, 13},   // needle spikes, large corners
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.points << " points");
    const PrimitiveSet set =
        build(unitsOf({{starLoop(600, 600, c.outer, c.inner, c.points)}}), c.radius);
    expectListsMatchPlainSearch(set, quantiseReach(c.rIn), quantiseReach(c.rOut), c.stride);
  }
}

}  // namespace

namespace {

// Whether q lies inside the polygon of the primitives' chords (even-odd).
bool insideChords(const PrimitiveSet& set, double qx, double qy) {
  bool in = false;
  for (const PrimitiveRecord& p : set.prims)
    if ((p.a.y > qy) != (p.b.y > qy) &&
        qx < p.a.x + (qy - p.a.y) * (p.b.x - p.a.x) / (p.b.y - p.a.y))
      in = !in;
  return in;
}

// The fit a pixel inside measures across its owner (half its distance to the owner plus its
// distance to the nearest listed rival facing across, as the line program takes it) is never
// above the primitive's bound, and the bound is within a few px of the largest such fit
// inside:
// sampled every 0.25 px over every quad, in a strip, a square, an L (whose inner corner's two
// segments have no bound) and a strip with rounded corners.
// Units whose lists a specialised program writes out whole, and those where some list is
// longer, are drawn apart (two classes); with one class, or with units only of one kind, the
// scene keeps one class and its shape is the scene's. A unit with an owner grid goes with the
// looped class, whose shape is the scene's, as every unit's was before.
TEST(AccelGrid, UnitsOfLongListsAreAClassOfTheirOwn) {
  const Loop star = starLoop(150, 150, 60, 25, 10);  // rounded: lists over twelve
  const Loop square = rectLoop(300, 0, 360, 60);
  const Loop other = rectLoop(0, 300, 40, 340);
  const Loop gear = starLoop(400, 400, 300, 150, 128);  // crowded: an owner grid
  const Loop far = rectLoop(900, 900, 960, 960);
  struct Case {
    const char* what;
    UnitList units;
    float radius;
    std::vector<uint8_t> classOfUnit;  // empty: every primitive written out
    int gridded = 0;
  };
  const Case cases[] = {
      {"squares, rounded", unitsOf({{square}, {other}}), 9.0f, {}},
      {"a rounded star alone", unitsOf({{star}}), 9.0f, {}},
      {"a square, a rounded star, a square",
       unitsOf({{square}, {star}, {other}}),
       9.0f,
       {kListsWrittenOut, kListsLooped, kListsWrittenOut}},
      {"a gridded star beside a square", unitsOf({{gear}, {far}}), 9.0f, {}, 1},
      {"a gridded star, a rounded star, a square",
       unitsOf({{gear}, {star}, {far}}),
       9.0f,
       {kListsLooped, kListsLooped, kListsWrittenOut},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PrimitiveSet set = build(c.units, c.radius);
    AccelGrid grid;
    buildGrid(set, kIn, kOut, grid);
    ASSERT_EQ(grid.griddedUnits, c.gridded);
    ASSERT_EQ(grid.listClass.size(), set.prims.size());
    const ListShape scene{grid.maxNeighbours, grid.maxSegmentNeighbours, grid.maxArcNeighbours};
    const ListShape& looped = grid.classShapes[kListsLooped];
    EXPECT_EQ(looped.most, scene.most);
    EXPECT_EQ(looped.segments, scene.segments);
    EXPECT_EQ(looped.arcs, scene.arcs);
    ListShape written;  // of the written-out units, from their lists
    for (size_t k = 0; k < set.prims.size(); ++k) {
      const int unit = set.prims[k].unit;
      const uint8_t expected =
          c.classOfUnit.empty() ? uint8_t(kListsWrittenOut) : c.classOfUnit[size_t(unit)];
      ASSERT_EQ(grid.listClass[k], expected) << k;
      if (expected != kListsWrittenOut) continue;
      int arcs = 0;
      for (int i = 0; i < grid.neighbourCount[k]; ++i)
        if (set.prims[size_t(grid.neighbours[k * kMaxNeighbours + size_t(i)])].arc) ++arcs;
      written.most = std::max(written.most, grid.neighbourCount[k]);
      written.arcs = std::max(written.arcs, arcs);
      written.segments = std::max(written.segments, grid.neighbourCount[k] - arcs);
    }
    const ListShape& shape = grid.classShapes[kListsWrittenOut];
    if (c.classOfUnit.empty()) {
      EXPECT_EQ(shape.most, scene.most);
      EXPECT_EQ(shape.segments, scene.segments);
      EXPECT_EQ(shape.arcs, scene.arcs);
    } else {
      EXPECT_GT(scene.most, kMaxWrittenOutNeighbours);
      EXPECT_EQ(shape.most, written.most);
      EXPECT_EQ(shape.segments, written.segments);
      EXPECT_EQ(shape.arcs, written.arcs);
      EXPECT_LE(shape.most, kMaxWrittenOutNeighbours);
    }
  }
}

TEST(InsideFitBounds, HoldEveryPixelInsideItsOwnerAndStayClose) {
  const struct {
    const char* name;
    Loop loop;
    float radius;
  } cases[] = {
      {"strip", rectLoop(10, 10, 130, 22), 0.0f},
      {"square", rectLoop(10, 10, 50, 50), 0.0f},
      {"L", Loop{{0, 60}, {60, 60}, {60, 40}, {20, 40}, {20, 0}, {0, 0}}, 0.0f},
      {"rounded strip", rectLoop(10, 10, 130, 24), 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrimitiveSet set = build(unitsOf({{c.loop}}), c.radius);
    AccelGrid grid;
    buildGrid(set, 24.0f, 24.0f, grid);
    std::vector<LineQuad> quads;
    buildLineQuads(set, 24.0f, 24.0f, quads);
    int bounded = 0;
    for (size_t k = 0; k < set.prims.size(); ++k) {
      const float bound = grid.insideFit[k];
      const PrimitiveRecord& s = set.prims[k];
      const bool concaveEnd = !s.arc && ((s.flags & (kConvexStart | kSmoothStart)) == 0 ||
                                         (s.flags & (kConvexEnd | kSmoothEnd)) == 0);
      std::vector<size_t> across;  // the listed rivals facing across, as the line program has them
      bool straightAcross = false;
      for (int32_t i = 0; i < grid.neighbourCount[k]; ++i) {
        const size_t slot = k * kMaxNeighbours + size_t(i);
        const int32_t j = grid.neighbours[slot];
        if (!facesAcross(set, int32_t(k), j)) continue;
        across.push_back(size_t(j));
        if (grid.neighbourPaired[slot] != 0) across.push_back(size_t(j) + 1);
        straightAcross = straightAcross || !set.prims[size_t(j)].arc;
      }
      // No bound for arcs, at a concave sharp end, nor without a straight rival across (a
      // strip's short sides).
      EXPECT_EQ(bound == kNoFitLimit, s.arc || concaveEnd || !straightAcross) << k;
      if (bound == kNoFitLimit) continue;
      ++bounded;
      const LineQuad& q = quads[k];
      double owned = 0.0, any = 0.0;
      for (float y = q.y0; y <= q.y1; y += 0.25f)
        for (float x = q.x0; x <= q.x1; x += 0.25f) {
          const double px = s.a.x + q.d.x * x + q.n.x * y, py = s.a.y + q.d.y * x + q.n.y * y;
          if (!insideChords(set, px, py)) continue;
          const double dk = shaderDistance(s, px, py);
          double nearest = 1e30, other = 1e30;
          for (size_t j : across) nearest = std::min(nearest, shaderDistance(set.prims[j], px, py));
          for (size_t j = 0; j < set.prims.size(); ++j)
            if (j != k) other = std::min(other, shaderDistance(set.prims[j], px, py));
          const double fit = 0.5 * (dk + nearest);
          any = std::max(any, fit);
          if (dk < other) owned = std::max(owned, fit);
        }
      EXPECT_GE(bound, owned) << k;
      // Where one rival faces across (a strip, a square), the corners give its largest fit.
      if (across.size() == 1) {
        EXPECT_LE(bound, any + 0.5) << k;
      }
    }
    EXPECT_GT(bounded, 0);
  }
}

}  // namespace

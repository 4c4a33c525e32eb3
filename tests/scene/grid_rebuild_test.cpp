// Rebuilding the grid into the same record: the working arrays it keeps must neither change a
// result nor, once warm, allocate. Allocations are counted by replacing the global operator
// new for this test program; nothing else here looks at the count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "scene/accel_grid.h"
#include "scene_test_util.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// GCC takes free() in a replaced operator delete for a mismatch once both are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const float kIn = quantiseReach(63.0f);
const float kOut = quantiseReach(16.0f);

// A crowded star (an owner grid), a rectangle and a rounded rectangle (neighbour lists).
PrimitiveSet mixedScene(float scale) {
  PrimitiveSet set;
  buildPrimitives(unitsOf({{starLoop(400, 400, 300 * scale, 150 * scale, 128)},
                           {rectLoop(800, 50, 900, 90)},
                           {rectLoop(800, 200, 800 + 100 * scale, 300)}}),
                  12.0f, set);
  return set;
}

void expectSame(const AccelGrid& a, const AccelGrid& b) {
  ASSERT_EQ(a.instances.size(), b.instances.size());
  for (size_t k = 0; k < a.instances.size(); ++k)
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(a.instances[k].ab[i], b.instances[k].ab[i]) << k;
      ASSERT_EQ(a.instances[k].idx[i], b.instances[k].idx[i]) << k;
      ASSERT_EQ(a.instances[k].ext[i], b.instances[k].ext[i]) << k;
    }
  EXPECT_EQ(a.neighbourCount, b.neighbourCount);
  EXPECT_EQ(a.neighbours, b.neighbours);
  EXPECT_EQ(a.gridRecords, b.gridRecords);
  EXPECT_EQ(a.cells, b.cells);
  EXPECT_EQ(a.lists, b.lists);
  EXPECT_EQ(a.griddedUnits, b.griddedUnits);
  EXPECT_EQ(a.maxNeighbours, b.maxNeighbours);
}

TEST(AccelGrid, RebuildIntoAUsedRecordGivesTheFreshResult) {
  const PrimitiveSet large = mixedScene(1.2f), small = mixedScene(0.7f);
  AccelGrid fresh, reused;
  buildGrid(small, kIn, kOut, fresh, GridOptions{4});
  buildGrid(large, kIn, kOut, reused, GridOptions{4});
  ASSERT_EQ(reused.griddedUnits, 1);
  buildGrid(small, kIn, kOut, reused, GridOptions{4});
  expectSame(fresh, reused);
}

TEST(AccelGrid, WarmRebuildAllocatesNothing) {
  const PrimitiveSet set = mixedScene(1.0f);
  AccelGrid grid;
  buildGrid(set, kIn, kOut, grid, GridOptions{1});  // one worker: no threads to start
  ASSERT_EQ(grid.griddedUnits, 1);
  ASSERT_GT(grid.maxNeighbours, 0);
  const long before = gAllocations.load();
  buildGrid(set, kIn, kOut, grid, GridOptions{1});
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace

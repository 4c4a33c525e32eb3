// The owner grid of a crowded unit: a uniform grid of square cells over the unit's quads,
// each cell listing every primitive of the unit that is nearest to some point of the cell
// (as the line program measures distance, to within a margin). A fragment of such a unit
// tests only its cell's list. The build also clips each quad of the unit to the cells that
// list its primitive. Output px, y up; cells are numbered row by row from the bottom left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/line_quads.h"
#include "scene/primitives.h"
#include "scene/vec2.h"

constexpr int kGridRecordFloats = 8 * kMaxUnits;
constexpr size_t kMaxCells = size_t(1) << 20;  // all units together
constexpr double kTargetCellsPerUnit = 49152.0;
constexpr int kMaxGridWorkers = 8;

struct OwnerGridScratch;

// Builds the grid of the unit whose primitives are [first, end). Appends its cells to cells
// (two floats each: first list entry, entry count) and their entries to lists (global
// primitive indices), writes the unit's 8 floats in gridRecords (origin x, origin y in px,
// 1 / cell size in px^-1, columns, rows, first cell, 0, 0) and clips the unit's quads.
// Returns false, changing nothing, when the grid is refused (the unit index is out of range,
// the quads enclose no area, or all grids together would pass kMaxCells). hardwareThreads:
// threads to assume, 0 asks the standard library; grids of more than 4095 cells are filled
// by up to kMaxGridWorkers threads, with results independent of their number.
bool buildOwnerGrid(const PrimitiveSet& set, size_t first, size_t end, int hardwareThreads,
                    std::vector<LineQuad>& quads, OwnerGridScratch& scratch,
                    std::vector<float>& gridRecords, std::vector<float>& cells,
                    std::vector<float>& lists);

// ---- Working records, kept between builds so that a warm rebuild allocates nothing ----

// What the distance of the line program needs of a primitive (px).
struct DistancePrim {
  Vec2 a, b;
  Vec2 ab;       // segment: b - a
  float l2;      // segment: |b - a|^2
  Vec2 centre;   // arc
  Vec2 ra, rb;   // arc: turn * (a - centre), turn * (b - centre), for the wedge test
  float radius;  // > 0 only for arcs
};

// Bounding-volume hierarchy over the grown chord boxes of one unit's primitives.
struct BvhNode {
  Box2 box;
  int32_t first, count;  // leaf range into order when count > 0
  int32_t left, right;   // children otherwise
};
struct Bvh {
  std::vector<BvhNode> nodes;
  std::vector<int32_t> order;  // global primitive indices, leaves' primitives contiguous
};

// The unit's primitives in the hierarchy's order as structure of arrays, so that four
// distances are measured in one step: one row of stride floats per field of DistancePrim.
struct DistanceLanes {
  std::vector<float> data;
  size_t stride = 0;
};

// A primitive's frame for the extents its cells cover: start point (px), chord direction,
// left normal, and half the width of a cell's shadow on those axes (px).
struct PrimitiveFrame {
  Vec2 a, d, n;
  float h;
};

// Along and across extents (px, in a primitive's frame) of the cells that list it, as four
// minima so that one step widens them all: along min, -(along max), across min,
// -(across max). Empty: all kHugeExtent.
struct OwnedExtent {
  float low[4] = {kHugeExtent, kHugeExtent, kHugeExtent, kHugeExtent};
};

// A leaf of the hierarchy gathered for a block of cells.
struct GatheredLeaf {
  Box2 box;
  float nearest;  // from the block's middle (px)
  int32_t first, count;
};

// What one grid worker writes, and its working arrays.
struct GridWorkerScratch {
  int32_t rowBegin = 0, rowEnd = 0;
  std::vector<float> cells;        // pairs, first entry relative to this worker's entries
  std::vector<int32_t> entries;    // global primitive indices
  std::vector<OwnedExtent> owned;  // per primitive of the unit
  std::vector<GatheredLeaf> leaves;
  std::vector<float> cellDistance;
  std::vector<int32_t> stack;
};

struct OwnerGridScratch {
  std::vector<Box2> boxes;  // per primitive of the unit: chord box grown by the bulge
  std::vector<DistancePrim> prims;
  Bvh bvh;
  DistanceLanes lanes;
  std::vector<PrimitiveFrame> frames;
  std::vector<OwnedExtent> owned;
  std::vector<GridWorkerScratch> workers;
};

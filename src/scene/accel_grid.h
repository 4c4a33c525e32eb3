// Which primitives may own a pixel: each line primitive is drawn as one quad, and a pixel
// belongs to the primitive nearest to it. This builds, on the CPU, the quads and what a
// fragment compares against: a sorted list of up to 32 neighbours per primitive, or, for a
// unit where some primitive has more candidates ("complex"), a uniform grid of cells over
// the unit, each listing every primitive that is nearest to some point of the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/primitives.h"

constexpr int kMaxNeighbours = 32;
constexpr int kGridRecordFloats = 8 * kMaxUnits;
constexpr size_t kMaxCells = size_t(1) << 20;  // all units together
constexpr double kTargetCellsPerUnit = 49152.0;
constexpr int kMaxGridWorkers = 8;

// Per-instance attributes of the line draw, 12 floats.
struct EdgeInstance {
  float ab[4];   // iAB: a.x, a.y, b.x, b.y (output px)
  float idx[4];  // iIdx: primitive index, unit index, bulge, y1 - bulge
  float ext[4];  // iExt: -x0, x1 - chord length, -y0 - bulge (px, primitive frame), taper
                 // flags: 1 the start, 2 the end ends at its corner's bisector
};

// Along and across extents (px, in a primitive's frame) of the cells that list it, as four
// minima so that one step widens them all: along min, -(along max), across min,
// -(across max). Empty: all 1e30.
struct OwnedExtent {
  float low[4] = {1e30f, 1e30f, 1e30f, 1e30f};
};

// What one grid worker writes, kept between builds so that rebuilding does not allocate.
struct GridWorkerScratch {
  int32_t rowBegin = 0, rowEnd = 0;
  std::vector<float> cells;        // pairs, first entry relative to this worker's entries
  std::vector<int32_t> entries;    // global primitive indices
  std::vector<OwnedExtent> owned;  // per primitive of the unit
};

struct AccelGrid {
  std::vector<EdgeInstance> instances;
  std::vector<int32_t> neighbourCount;  // per primitive, at most 32
  std::vector<int32_t> neighbours;      // 32 slots per primitive, near to far, -1 unused
  // 8 floats per unit: origin x, origin y (px), 1 / cell size (px^-1, > 0 marks a grid),
  // columns, rows, first cell, 0, 0.
  std::vector<float> gridRecords;
  std::vector<float> cells;  // per cell: first list entry, entry count
  std::vector<float> lists;  // global primitive indices
  int griddedUnits = 0;
  int maxNeighbours = 0;  // the longest neighbour list of any primitive
  std::vector<GridWorkerScratch> workers;
};

struct GridOptions {
  // Hardware threads to assume; 0 asks the standard library. Large grids use up to 8.
  int hardwareThreads = 0;
};

// Reaches (px) rounded up to the next power of 1.25 (at least 2), so that animating a
// thickness or glow rebuilds the grid only now and then.
float quantiseReach(float reach);

// Rebuilds everything in out from the primitives; insideReach and outsideReach are the
// quantised reaches in px.
void buildGrid(const PrimitiveSet& set, float insideReach, float outsideReach, AccelGrid& out,
               const GridOptions& options = {});

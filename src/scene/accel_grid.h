// Which primitives may own a pixel: each line primitive is drawn as one quad, and a pixel
// belongs to the primitive nearest to it. This builds, on the CPU, the quads (line_quads.h)
// and what a fragment compares against: a sorted list of up to 32 neighbours per primitive
// (neighbour_lists.h), or, for a unit where some primitive has more candidates ("complex"),
// a uniform grid of cells over the unit, each listing every primitive that is nearest to
// some point of the cell (owner_grid.h). Output px, y up.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/line_quads.h"
#include "scene/neighbour_lists.h"
#include "scene/owner_grid.h"
#include "scene/primitives.h"

// Working arrays of all three stages, kept between builds: cleared, never freed, so that a
// warm rebuild of a like scene allocates nothing (bar the grid's worker threads).
struct AccelGridScratch {
  std::vector<LineQuad> quads;
  NeighbourScratch neighbours;
  OwnerGridScratch ownerGrid;
};

struct AccelGrid {
  std::vector<EdgeInstance> instances;
  std::vector<int32_t> neighbourCount;  // per primitive, at most 32
  std::vector<int32_t> neighbours;      // 32 slots per primitive, near to far, -1 unused
  // Per slot: 1 where the entry stands for arc pieces j and j + 1 (pairArcPieces).
  std::vector<uint8_t> neighbourPaired;
  // 8 floats per unit: origin x, origin y (px), 1 / cell size (px^-1, > 0 marks a grid),
  // columns, rows, first cell, 0, 0.
  std::vector<float> gridRecords;
  std::vector<float> cells;  // per cell: first list entry, entry count
  std::vector<float> lists;  // global primitive indices
  int griddedUnits = 0;
  int maxNeighbours = 0;  // the longest neighbour list of any primitive
  // The most corner arcs, and the most straight segments, that any one list holds: a
  // specialised line program compares each kind in slots of its own.
  int maxArcNeighbours = 0;
  int maxSegmentNeighbours = 0;
  // Per primitive, its unit's ListClass, and per class what its units' lists hold. Where
  // both classes have units, each is drawn with programs of its own and the records of the
  // written-out class are laid out for its shape (edge_records.h); a unit with an owner grid
  // goes with the looped class, whose shape is the scene's. Otherwise every primitive is in
  // kListsWrittenOut and that shape is the scene's (maxNeighbours and the two above).
  std::vector<uint8_t> listClass;
  ListShape classShapes[2];
  // Per unit: what its pixels may see of the sides around their owner (unitSideGaps).
  std::vector<UnitSideGaps> unitGaps;
  // Per primitive: the fit its pixels inside the unit measure across it, at most
  // (insideFitBounds), px.
  std::vector<float> insideFit;
  AccelGridScratch scratch;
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

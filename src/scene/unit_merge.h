// Units: the outlines the lines run around. Normally one loop each; with "Join Borders"
// touching or overlapping loops become one unit whose outline is their union, holes
// included.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/loop.h"
#include "scene/slice_box.h"

// Path 0 is the outer boundary, paths 1, 2, ... its holes; output px, y up. Orientation is
// not guaranteed; the primitive build orients every ring itself.
using Unit = std::vector<Loop>;

constexpr int kMaxUnits = 4096;  // one per loop at most
constexpr int kJoinMerged = 2;   // joinMode value of "Join Borders" on

struct UnitList {
  std::vector<Unit> units;
  // True when the units came out of the union (the box-to-unit match then has to search).
  bool merged = false;

  void clear() {
    units.clear();
    merged = false;
  }
};

// Builds the units from the layout's loops, in the order every later stage uses.
void mergeUnits(const std::vector<Loop>& loops, int joinMode, UnitList& out);

// Gives every slice box the index of its unit. unitCentres are the middles of the units'
// bounding boxes (from the unit records), one per unit that got a record.
void assignBoxUnits(const std::vector<SliceBox>& boxes, const UnitList& units,
                    const std::vector<Vec2>& unitCentres, std::vector<int32_t>& boxUnit);

// Crossing-number test of point c against a closed path (edges from point j-1 to j).
bool pathContains(const Loop& path, Vec2 c);

#include "scene/accel_grid.h"

#include <algorithm>
#include <cmath>

float quantiseReach(float reach) {
  const float x = reach > 2.0f ? reach : 2.0f;
  const float k = std::ceil(std::log(x) / std::log(1.25f));
  return std::pow(1.25f, k);
}

namespace {
// Widens shape to take a list of count entries, arcs of them corner arcs.
void widen(ListShape& shape, int32_t count, int32_t arcs) {
  shape.most = std::max(shape.most, int(count));
  shape.arcs = std::max(shape.arcs, int(arcs));
  shape.segments = std::max(shape.segments, int(count - arcs));
}

// Widens shape to take every list that other takes.
void widen(ListShape& shape, const ListShape& other) {
  shape.most = std::max(shape.most, other.most);
  shape.arcs = std::max(shape.arcs, other.arcs);
  shape.segments = std::max(shape.segments, other.segments);
}

// The scene's longest lists and the list class of each unit (AccelGrid::listClass).
void listShapes(const PrimitiveSet& set, AccelGrid& out) {
  const size_t n = set.prims.size();
  ListShape scene;
  ListShape shape;  // of the units whose lists are written out
  bool present[2] = {false, false};
  out.listClass.assign(n, kListsWrittenOut);
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && set.prims[end].unit == set.prims[first].unit) ++end;
    // A gridded unit's lists hold only rivals across, which ownership does not compare.
    const size_t record = 8 * size_t(set.prims[first].unit) + 2;
    const bool gridded = record < out.gridRecords.size() && out.gridRecords[record] > 0.0f;
    ListShape unit;
    for (size_t k = first; k < end && !gridded; ++k) {
      const int32_t count = out.neighbourCount[k];
      int32_t arcs = 0;
      for (int32_t i = 0; i < count; ++i)
        if (set.prims[size_t(out.neighbours[k * kMaxNeighbours + size_t(i)])].arc) ++arcs;
      widen(unit, count, arcs);
    }
    widen(scene, unit);
    const ListClass c =
        gridded || unit.most > kMaxWrittenOutNeighbours ? kListsLooped : kListsWrittenOut;
    if (!gridded) present[c] = true;
    if (c == kListsWrittenOut) widen(shape, unit);
    std::fill(out.listClass.begin() + std::ptrdiff_t(first),
              out.listClass.begin() + std::ptrdiff_t(end), uint8_t(c));
    first = end;
  }
  out.maxNeighbours = scene.most;
  out.maxArcNeighbours = scene.arcs;
  out.maxSegmentNeighbours = scene.segments;
  // The looped class draws as the whole scene did; with one class present, so does every
  // unit.
  out.classShapes[kListsLooped] = scene;
  if (present[kListsWrittenOut] && present[kListsLooped]) {
    out.classShapes[kListsWrittenOut] = shape;
  } else {
    out.classShapes[kListsWrittenOut] = scene;
    std::fill(out.listClass.begin(), out.listClass.end(), uint8_t(kListsWrittenOut));
  }
}
}  // namespace

void buildGrid(const PrimitiveSet& set, float insideReach, float outsideReach, AccelGrid& out,
               const GridOptions& options) {
  const size_t n = set.prims.size();
  out.neighbourCount.assign(n, 0);
  out.neighbours.assign(n * kMaxNeighbours, -1);
  out.neighbourPaired.assign(n * kMaxNeighbours, 0);
  out.gridRecords.assign(size_t(kGridRecordFloats), 0.0f);
  out.cells.clear();
  out.lists.clear();
  out.griddedUnits = 0;

  AccelGridScratch& scratch = out.scratch;
  std::vector<LineQuad>& quads = scratch.quads;
  buildLineQuads(set, insideReach, outsideReach, quads);

  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && set.prims[end].unit == set.prims[first].unit) ++end;
    // The search stops at the first crowded primitive and goes on from there: a grid or not,
    // every list is made (up to kMaxNeighbours long). A gridded unit then keeps of each only
    // the rivals that face across.
    const size_t crowded =
        buildNeighbourLists(set, quads, outsideReach, first, end, first, true, scratch.neighbours,
                            out.neighbourCount, out.neighbours);
    if (crowded < end) {
      buildNeighbourLists(set, quads, outsideReach, first, end, crowded, false, scratch.neighbours,
                          out.neighbourCount, out.neighbours);
      if (buildOwnerGrid(set, first, end, options.hardwareThreads, quads, scratch.ownerGrid,
                         out.gridRecords, out.cells, out.lists)) {
        ++out.griddedUnits;
        keepRivalsAcross(set, first, end, out.neighbourCount, out.neighbours);
        first = end;
        continue;
      }
    }
    pairArcPieces(set, first, end, out.neighbourCount, out.neighbours, out.neighbourPaired);
    first = end;
  }
  listShapes(set, out);

  unitSideGaps(set, out.neighbourCount, out.neighbours, out.unitGaps);
  insideFitBounds(set, quads, out.neighbourCount, out.neighbours, scratch.neighbours,
                  out.insideFit);

  buildEdgeInstances(set, out.gridRecords, quads, out.instances);
}

#include "scene/accel_grid.h"

#include <algorithm>
#include <cmath>

float quantiseReach(float reach) {
  const float x = reach > 2.0f ? reach : 2.0f;
  const float k = std::ceil(std::log(x) / std::log(1.25f));
  return std::pow(1.25f, k);
}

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
  out.maxNeighbours = 0;
  out.maxArcNeighbours = 0;
  out.maxSegmentNeighbours = 0;
  for (size_t k = 0; k < n; ++k) {
    // A gridded unit's lists hold only rivals across, which ownership does not compare.
    const size_t record = 8 * size_t(set.prims[k].unit) + 2;
    if (record < out.gridRecords.size() && out.gridRecords[record] > 0.0f) continue;
    const int32_t count = out.neighbourCount[k];
    int32_t arcs = 0;
    for (int32_t i = 0; i < count; ++i)
      if (set.prims[size_t(out.neighbours[k * kMaxNeighbours + size_t(i)])].arc) ++arcs;
    out.maxNeighbours = std::max(out.maxNeighbours, count);
    out.maxArcNeighbours = std::max(out.maxArcNeighbours, arcs);
    out.maxSegmentNeighbours = std::max(out.maxSegmentNeighbours, count - arcs);
  }

  unitSideGaps(set, out.neighbourCount, out.neighbours, out.unitGaps);
  insideFitBounds(set, quads, out.neighbourCount, out.neighbours, scratch.neighbours,
                  out.insideFit);

  buildEdgeInstances(set, out.gridRecords, quads, out.instances);
}

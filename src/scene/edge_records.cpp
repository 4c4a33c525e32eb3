#include "scene/edge_records.h"

#include <algorithm>
#include <cmath>

#include "scene/band_fit.h"
#include "scene/neighbour_lists.h"

namespace {
bool paired(const AccelGrid& grid, size_t slot) {
  return slot < grid.neighbourPaired.size() && grid.neighbourPaired[slot] != 0;
}

// Whether the unit has an owner grid (its lists hold rivals across, up to 32 of them).
bool gridded(const AccelGrid& grid, int32_t unit) {
  const size_t record = 8 * size_t(unit) + 2;
  return unit >= 0 && record < grid.gridRecords.size() && grid.gridRecords[record] > 0.0f;
}
}  // namespace

void packEdgeRecords(const PrimitiveSet& set, const AccelGrid& grid, const DashNumbers& dashes,
                     std::vector<float>& texels) {
  texels.assign(size_t(kEdgeTextureWidth) * kEdgeTextureHeight * 4, 0.0f);
  const size_t n = std::min(set.prims.size(), size_t(kMaxPrimitives));
  const bool anyArc = std::any_of(set.prims.begin(), set.prims.end(),
                                  [](const PrimitiveRecord& p) { return p.arc; });
  // Each class of units is drawn with programs for its own lists (AccelGrid::listClass).
  const SlotLayout layouts[2] = {slotLayout(anyArc, grid.classShapes[kListsWrittenOut]),
                                 slotLayout(anyArc, grid.classShapes[kListsLooped])};
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    const size_t ring = size_t(set.ringOfPrim[k]);
    const float density = dashes.sideDensity[size_t(set.sideFirst[ring]) + size_t(p.side)];
    const int32_t count = k < grid.neighbourCount.size() ? grid.neighbourCount[k] : 0;
    float* t = &texels[k * kEdgeTexelsPerPrim * 4];
    const float unitFit =
        size_t(p.unit) < set.units.size() ? set.units[size_t(p.unit)].deepestFit : kNoFitLimit;
    const float record[24] = {p.a.x,
                              p.a.y,
                              p.b.x,
                              p.b.y,
                              p.s0,
                              p.length,
                              dashes.countAtStart[k],
                              density * p.length,
                              float(p.prev),
                              float(p.next),
                              float(p.flags),
                              float(count),
                              p.ringLength,
                              dashes.ringPeriods[ring],
                              float(p.side),
                              float(set.sideCount(ring)),
                              p.centre.x,
                              p.centre.y,
                              p.arc ? p.radius : 0.0f,
                              p.turn,
                              p.startTrim,
                              p.endTrim,
                              p.fitDepth,
                              unitFit};
    std::copy(record, record + 24, t);
    // Texels 6 and 7: the rounded corners at a and at b, a convex one as a line deeper than
    // its radius sees it, sharp (a straight side; a concave one's radius negated); the side
    // across the corner (arc pieces: of a convex corner in texel 6, of a concave one in 7).
    const float periods = dashes.ringPeriods[ring];
    float* deep = t + 6 * 4;
    deep[0] = deep[4] = -1.0f;
    if (p.arc) {
      deep[p.turn > 0.0f ? 0 : 4] = float(p.otherSide);
    } else {
      if (p.acrossStart >= 0) {
        const size_t second = size_t(p.prev);  // the corner's second piece ends at a
        deep[0] = float(p.acrossStart);
        deep[1] = dashes.countAtStart[second] - (second > k ? periods : 0.0f);
        deep[2] = p.sharpStartTrim;
        deep[3] = std::copysign(set.prims[second].radius, set.prims[second].turn);
      }
      if (p.acrossEnd >= 0) {
        const size_t second = size_t(p.cornerMidEnd);
        deep[4] = float(p.acrossEnd);
        deep[5] = dashes.countAtStart[second] + (second < k ? periods : 0.0f);
        deep[6] = p.sharpEndTrim;
        deep[7] = std::copysign(set.prims[second].radius, set.prims[second].turn);
      }
    }
    float* slots = t + 8 * 4;
    for (int i = 0; i < count && i < kMaxNeighbours; ++i) {
      const int32_t j = grid.neighbours[k * kMaxNeighbours + size_t(i)];
      // A quarter marks a neighbour across the unit, an eighth a pair of arc pieces; reading
      // the index rounds both away.
      slots[i] = float(j) + (facesAcross(set, int32_t(k), j) ? kAcrossMark : 0.0f) +
                 (paired(grid, k * kMaxNeighbours + size_t(i)) ? kPairMark : 0.0f);
    }
    for (int i = std::max(count, 0); i < kMaxNeighbours; ++i) slots[i] = -1.0f;
    const SlotLayout& layout =
        layouts[k < grid.listClass.size() && grid.listClass[k] == kListsLooped ? 1 : 0];
    // (A list by kind fills the texels after the twelve slots a list then needs at most.)
    const bool byKind =
        layout.byKind() && layout.slots <= 4 * (kEdgeTexelsPerPrim - kKindSlotsTexel);
    if (byKind && !gridded(grid, p.unit)) {
      float* kinds = t + kKindSlotsTexel * 4;
      int segments = 0, arcs = 0;
      for (int i = 0; i < count && i < kMaxNeighbours; ++i) {
        const bool arc = set.prims[size_t(grid.neighbours[k * kMaxNeighbours + size_t(i)])].arc;
        int& used = arc ? arcs : segments;
        const int at = (arc ? layout.slots - layout.arcSlots : 0) + used++;
        if (used <= (arc ? layout.arcSlots : layout.slots - layout.arcSlots)) kinds[at] = slots[i];
      }
    }
  }
}

int edgeRowsUsed(size_t primitiveCount) {
  // 256 / 16 gives 16 primitives per row, so 17 primitives need 2 rows.
  const size_t perRow = size_t(kEdgeTextureWidth / kEdgeTexelsPerPrim);
  const size_t rows = (primitiveCount + perRow - 1) / perRow;
  return int(std::clamp<size_t>(rows, 1, size_t(kEdgeTextureHeight)));
}

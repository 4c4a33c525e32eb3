#include "scene/edge_records.h"

#include <algorithm>
#include <cmath>

#include "scene/band_fit.h"

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Distance (px) from point p to the segment a-b.
double pointSegment(Vec2 p, Vec2 a, Vec2 b) {
  const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
  const double apx = double(p.x) - a.x, apy = double(p.y) - a.y;
  const double l2 = abx * abx + aby * aby;
  const double t = l2 > 0.0 ? std::clamp((apx * abx + apy * aby) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(apx - abx * t, apy - aby * t);
}

// The least distance (px) between two primitives, measured between their chords less their
// bulges: never more than the distance between the primitives themselves.
double primitiveGap(const PrimitiveRecord& p, const PrimitiveRecord& q) {
  const auto side = [](Vec2 a, Vec2 b, Vec2 c) {
    return cross(double(b.x) - a.x, double(b.y) - a.y, double(c.x) - a.x, double(c.y) - a.y);
  };
  const double s1 = side(p.a, p.b, q.a), s2 = side(p.a, p.b, q.b);
  const double s3 = side(q.a, q.b, p.a), s4 = side(q.a, q.b, p.b);
  if (((s1 <= 0.0 && s2 >= 0.0) || (s1 >= 0.0 && s2 <= 0.0)) &&
      ((s3 <= 0.0 && s4 >= 0.0) || (s3 >= 0.0 && s4 <= 0.0)))
    return 0.0;
  const double d = std::min(std::min(pointSegment(p.a, q.a, q.b), pointSegment(p.b, q.a, q.b)),
                            std::min(pointSegment(q.a, p.a, p.b), pointSegment(q.b, p.a, p.b)));
  return std::max(d - double(p.bulge) - double(q.bulge), 0.0);
}

}  // namespace

void packEdgeRecords(const PrimitiveSet& set, const AccelGrid& grid, const DashNumbers& dashes,
                     std::vector<float>& texels) {
  texels.assign(size_t(kEdgeTextureWidth) * kEdgeTextureHeight * 4, 0.0f);
  const size_t n = std::min(set.prims.size(), size_t(kMaxPrimitives));
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    const size_t ring = size_t(set.ringOfPrim[k]);
    const float density = dashes.sideDensity[size_t(set.sideFirst[ring]) + size_t(p.side)];
    const int32_t count = k < grid.neighbourCount.size() ? grid.neighbourCount[k] : 0;
    float* t = &texels[k * kEdgeTexelsPerPrim * 4];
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
                              p.fitDepth};
    std::copy(record, record + 24, t);
    float* slots = t + 8 * 4;
    // The least fit depth of this primitive's pixels: at most its own, and a pixel's middle
    // to a neighbour facing across lies at least half their distance deep.
    double fitFloor = p.fitDepth;
    for (int i = 0; i < count && i < kMaxNeighbours; ++i) {
      const int32_t j = grid.neighbours[k * kMaxNeighbours + size_t(i)];
      // A quarter marks a neighbour across the unit; reading the index rounds it away.
      const bool across = facesAcross(set, int32_t(k), j);
      slots[i] = float(j) + (across ? kAcrossMark : 0.0f);
      if (across && j >= 0 && size_t(j) < set.prims.size())
        fitFloor = std::min(fitFloor, 0.5 * primitiveGap(p, set.prims[size_t(j)]));
    }
    // Rounded down to a whole px: a floor in float, whatever the rounding of the half.
    t[5 * 4 + 3] = float(std::floor(fitFloor));
    for (int i = std::max(count, 0); i < kMaxNeighbours; ++i) slots[i] = -1.0f;
  }
}

int edgeRowsUsed(size_t primitiveCount) {
  const size_t perRow = size_t(kEdgeTextureWidth / kEdgeTexelsPerPrim);
  const size_t rows = (primitiveCount + perRow - 1) / perRow;
  return int(std::clamp<size_t>(rows, 1, size_t(kEdgeTextureHeight)));
}

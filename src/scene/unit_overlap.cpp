#include "scene/unit_overlap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "scene/polygon_ops.h"

namespace {

// Shared area (px^2) below which two units count as touching, not overlapping: rounding of
// shared edges leaves slivers of about 0.01 px. A sliver this small cannot put another
// unit's line more than 2 px inside a unit.
constexpr double kSliverArea = 0.25;
constexpr int kPrecision = 2;         // decimals kept by the polygon library
constexpr float kBoxOverlap = 0.05f;  // px: boxes that share less do not overlap

// The rings of every unit as closed polygons, inside on the left (outer rings counter-
// clockwise, holes clockwise), so that the non-zero rule fills exactly the unit.
std::vector<PathsD> unitPaths(const PrimitiveSet& set) {
  std::vector<PathsD> paths(set.units.size());
  for (size_t k = 0; k < set.prims.size();) {
    const PrimitiveRecord& first = set.prims[k];
    const size_t count = size_t(std::max(first.ringCount, 1));
    PathD ring;
    for (size_t i = k; i < k + count && i < set.prims.size(); ++i) {
      const PrimitiveRecord& p = set.prims[i];
      ring.push_back({p.a.x, p.a.y});
      if (p.arc && p.radius > 0.0f) {
        // The arc's middle: its chord alone would miss up to its bulge.
        const double mx = 0.5 * (double(p.a.x) + p.b.x) - p.centre.x;
        const double my = 0.5 * (double(p.a.y) + p.b.y) - p.centre.y;
        const double l = std::hypot(mx, my);
        if (l > 1e-6)
          ring.push_back({p.centre.x + mx / l * p.radius, p.centre.y + my / l * p.radius});
      }
    }
    if (first.unit >= 0 && size_t(first.unit) < paths.size() && ring.size() >= 3)
      paths[size_t(first.unit)].push_back(std::move(ring));
    k += count;
  }
  return paths;
}

}  // namespace

void findOverlappingUnits(PrimitiveSet& set) {
  const std::vector<UnitRecord>& units = set.units;
  set.overlaps.clear();
  const std::vector<PathsD> paths = unitPaths(set);
  // Sweep along x over the units' boxes; only boxes that share area are compared.
  std::vector<size_t> order(units.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return units[a].minX < units[b].minX; });
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t a = order[i];
    if (paths[a].empty()) continue;
    for (size_t j = i + 1; j < order.size(); ++j) {
      const size_t b = order[j];
      if (!(units[b].minX < units[a].maxX - kBoxOverlap)) break;
      if (paths[b].empty()) continue;
      if (!(std::min(units[a].maxY, units[b].maxY) - std::max(units[a].minY, units[b].minY) >
            kBoxOverlap))
        continue;
      double area = 0.0;
      if (!intersectionArea(paths[a], paths[b], kPrecision, area) || area > kSliverArea)
        set.overlaps.emplace_back(int32_t(std::min(a, b)), int32_t(std::max(a, b)));
    }
  }
}

void markPrimitivesNearOtherUnits(const PrimitiveSet& set, float reach, std::vector<uint8_t>& out) {
  out.assign(set.prims.size(), 0);
  if (set.overlaps.empty()) return;
  // Each unit's primitives are one run.
  std::vector<size_t> first(set.units.size() + 1, set.prims.size());
  for (size_t k = set.prims.size(); k-- > 0;) {
    const int32_t u = set.prims[k].unit;
    if (u >= 0 && size_t(u) < set.units.size()) first[size_t(u)] = k;
  }
  const auto runOf = [&](int32_t u, size_t& begin, size_t& end) {
    begin = first[size_t(u)];
    end = begin;
    while (end < set.prims.size() && set.prims[end].unit == u) ++end;
  };
  for (const std::pair<int32_t, int32_t>& pair : set.overlaps) {
    if (pair.first < 0 || pair.second < 0 || size_t(pair.first) >= set.units.size() ||
        size_t(pair.second) >= set.units.size())
      continue;
    size_t a0, a1, b0, b1;
    runOf(pair.first, a0, a1);
    runOf(pair.second, b0, b1);
    for (size_t k = a0; k < a1; ++k)
      for (size_t j = b0; j < b1; ++j)
        if (primitiveGap(set.prims[k], set.prims[j]) <= double(reach)) {
          out[k] = 1;
          out[j] = 1;
        }
  }
}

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

}  // namespace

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

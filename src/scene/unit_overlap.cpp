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

void markOverlappingUnits(PrimitiveSet& set) {
  std::vector<UnitRecord>& units = set.units;
  for (UnitRecord& u : units) u.overlapped = false;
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
      if (units[a].overlapped && units[b].overlapped) continue;
      double area = 0.0;
      if (!intersectionArea(paths[a], paths[b], kPrecision, area) || area > kSliverArea) {
        units[a].overlapped = true;
        units[b].overlapped = true;
      }
    }
  }
}

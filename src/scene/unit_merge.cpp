#include "scene/unit_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/polygon_ops.h"

namespace {
// The union is cleaned by a small closing and opening (offsets with miter joins, which give
// every corner back where it was): growing by kClose px closes gaps below 2 kClose between
// slices that were meant to touch (rounding in the host's editor; slices 2 px apart stay
// apart) and fills slits of that width left where slices meet at a point or at a slant;
// shrinking by kClose + kOpen and
// growing by kOpen again drops slivers narrower than 2 kOpen. Either would otherwise become
// an outline of its own a pixel wide, with lines that cannot fit and glow fanning out of it.
constexpr double kClose = 0.9;  // px
constexpr double kOpen = 1.0;   // px
// The offsets' rounding to 0.01 px leaves vertices a fraction of a pixel apart and spikes
// that turn straight back, each a corner of almost 180 degrees to the line program; vertices
// this close to a neighbour, to the vertex after it or to their neighbours' line go.
constexpr double kClean = 0.5;           // px
constexpr double kMiterLimit = 1000.0;   // keeps slice corners sharp after grow and shrink
constexpr int kPrecision = 2;            // decimals kept by the library
constexpr float kOrderTolerance = 0.5f;  // px: left edges this close count as one column

void separateUnits(const std::vector<Loop>& loops, UnitList& out) {
  out.units.clear();
  out.merged = false;
  const size_t n = std::min(loops.size(), size_t(kMaxUnits));
  out.units.resize(n);
  for (size_t i = 0; i < n; ++i) out.units[i].assign(1, loops[i]);
}

Loop toLoop(const PathD& path) {
  Loop loop(path.size());
  for (size_t i = 0; i < path.size(); ++i) loop[i] = {float(path[i].x), float(path[i].y)};
  return loop;
}

struct UnitEdges {
  float left;
  float top;
};

UnitEdges edgesOf(const Unit& unit) {
  UnitEdges e{1e9f, -1e9f};
  for (const Vec2& p : unit[0]) {
    e.left = std::min(e.left, p.x);
    e.top = std::max(e.top, p.y);
  }
  return e;
}
// A convex loop turns one way only, once around: it cannot cross itself, so the union
// would hand it back unchanged (up to its 0.01 px rounding).
bool isConvexSimple(const Loop& loop) {
  const size_t n = loop.size();
  if (n < 3) return false;
  double total = 0.0;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& a = loop[(i + n - 1) % n];
    const Vec2& b = loop[i];
    const Vec2& c = loop[(i + 1) % n];
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
    const double vx = double(c.x) - b.x, vy = double(c.y) - b.y;
    const double cr = ux * vy - uy * vx;
    const int s = cr > 0.0 ? 1 : (cr < 0.0 ? -1 : 0);
    if (s == 0) return false;
    if (sign == 0) sign = s;
    if (s != sign) return false;
    total += std::atan2(cr, ux * vx + uy * vy);
  }
  return std::fabs(std::fabs(total) - 6.283185307179586) < 0.01;  // once around
}

// Loops whose extent, grown by 1 px, meets no other loop's and that are convex: nothing
// can merge with them, and the library (whose sweep grows with all loops together) can
// leave them alone.
std::vector<uint8_t> isolatedLoops(const std::vector<Loop>& loops) {
  const size_t n = loops.size();
  struct Extent {
    float minX, minY, maxX, maxY;
  };
  std::vector<Extent> ext(n);
  for (size_t i = 0; i < n; ++i) {
    Extent e{1e30f, 1e30f, -1e30f, -1e30f};
    for (const Vec2& p : loops[i]) {
      e = {std::min(e.minX, p.x), std::min(e.minY, p.y), std::max(e.maxX, p.x),
           std::max(e.maxY, p.y)};
    }
    ext[i] = {e.minX - 1.0f, e.minY - 1.0f, e.maxX + 1.0f, e.maxY + 1.0f};
  }
  std::vector<size_t> byLeft(n);
  for (size_t i = 0; i < n; ++i) byLeft[i] = i;
  std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) {
    return ext[a].minX < ext[b].minX || (ext[a].minX == ext[b].minX && a < b);
  });
  std::vector<uint8_t> touching(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Extent& a = ext[byLeft[i]];
    for (size_t j = i + 1; j < n && ext[byLeft[j]].minX <= a.maxX; ++j) {
      const Extent& b = ext[byLeft[j]];
      if (b.minY <= a.maxY && a.minY <= b.maxY) touching[byLeft[i]] = touching[byLeft[j]] = 1;
    }
  }
  std::vector<uint8_t> isolated(n, 0);
  for (size_t i = 0; i < n; ++i) isolated[i] = !touching[i] && isConvexSimple(loops[i]);
  return isolated;
}
}  // namespace

void mergeUnits(const std::vector<Loop>& loops, int joinMode, UnitList& out) {
  out.clear();
  if (joinMode != kJoinMerged || loops.size() < 2) {
    separateUnits(loops, out);
    return;
  }

  const std::vector<uint8_t> isolated = isolatedLoops(loops);
  PathsD oriented;
  oriented.reserve(loops.size());
  for (size_t i = 0; i < loops.size(); ++i) {
    const Loop& loop = loops[i];
    if (isolated[i]) continue;
    oriented.emplace_back();
    PathD& path = oriented.back();
    path.resize(loop.size());
    for (size_t k = 0; k < loop.size(); ++k) path[k] = {double(loop[k].x), double(loop[k].y)};
    if (path.size() >= 3 && loopArea(loop) < 0.0f) std::reverse(path.begin(), path.end());
  }

  // Any failure of the library leaves the slices as separate units rather than guessing.
  std::vector<PolyNodeD> roots;
  PathsD grown, joined, shrunk, opened, cleaned;
  if (!oriented.empty() &&
      (!inflatePaths(oriented, kClose, kMiterLimit, kPrecision, grown) ||
       !unionPaths(grown, kPrecision, joined) ||
       !inflatePaths(joined, -(kClose + kOpen), kMiterLimit, kPrecision, shrunk) ||
       !inflatePaths(shrunk, kOpen, kMiterLimit, kPrecision, opened) ||
       !cleanPaths(opened, kClean, kPrecision, cleaned) ||
       !unionTree(cleaned.empty() ? oriented : cleaned, kPrecision, roots))) {
    separateUnits(loops, out);
    return;
  }

  // Depth-first walk: an outer with its holes makes a unit; islands inside a hole are
  // pushed and become units of their own.
  for (size_t i = 0; i < loops.size() && out.units.size() < size_t(kMaxUnits); ++i)
    if (isolated[i]) out.units.push_back(Unit{loops[i]});
  std::vector<const PolyNodeD*> stack;
  for (const PolyNodeD& root : roots) stack.push_back(&root);
  while (!stack.empty() && out.units.size() < size_t(kMaxUnits)) {
    const PolyNodeD* node = stack.back();
    stack.pop_back();
    Unit unit;
    unit.push_back(toLoop(node->polygon));
    for (const PolyNodeD& hole : node->children) {
      unit.push_back(toLoop(hole.polygon));
      for (const PolyNodeD& island : hole.children) stack.push_back(&island);
    }
    out.units.push_back(std::move(unit));
  }
  if (out.units.empty()) {
    separateUnits(loops, out);
    return;
  }
  out.merged = true;

  // Left to right, top first within half a pixel, so that unit numbers follow the reading
  // order of the stage rather than the library's internal order.
  std::vector<UnitEdges> edges(out.units.size());
  std::vector<size_t> order(out.units.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    edges[i] = edgesOf(out.units[i]);
  }
  // The tolerant comparison is not a strict weak order (a chain of left edges each within
  // 0.5 px of the next), which std::sort may not be given. A strict pre-sort by left edge
  // followed by an insertion pass with the tolerant rule is safe and nearly linear.
  auto tolerantBefore = [&](size_t a, size_t b) {
    const UnitEdges& ea = edges[a];
    const UnitEdges& eb = edges[b];
    if (std::fabs(ea.left - eb.left) > kOrderTolerance) return ea.left < eb.left;
    return ea.top > eb.top;
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (edges[a].left != edges[b].left) return edges[a].left < edges[b].left;
    if (edges[a].top != edges[b].top) return edges[a].top > edges[b].top;
    return a < b;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    const size_t v = order[i];
    size_t j = i;
    while (j > 0 && tolerantBefore(v, order[j - 1])) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = v;
  }
  std::vector<Unit> sorted(order.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(out.units[order[i]]);
  out.units = std::move(sorted);
}

bool pathContains(const Loop& path, Vec2 c) {
  bool inside = false;
  const size_t n = path.size();
  for (size_t j = 0, i = n - 1; j < n; i = j++) {
    const Vec2& pj = path[j];
    const Vec2& pi = path[i];
    if ((pj.y > c.y) != (pi.y > c.y)) {
      const float x = (c.y - pj.y) * (pi.x - pj.x) / (pi.y - pj.y) + pj.x;
      if (x > c.x) inside = !inside;
    }
  }
  return inside;
}

void assignBoxUnits(const std::vector<SliceBox>& boxes, const UnitList& units,
                    const std::vector<Vec2>& unitCentres, std::vector<int32_t>& boxUnit) {
  boxUnit.assign(boxes.size(), 0);
  if (!units.merged) {
    for (size_t b = 0; b < boxes.size(); ++b) boxUnit[b] = int32_t(b);
    return;
  }
  if (units.units.size() == 1) return;
  const size_t n = std::min(units.units.size(), unitCentres.size());
  // Extents of every outer path first: most boxes lie outside most units.
  std::vector<float> extents(4 * n);
  for (size_t u = 0; u < n; ++u) {
    float* e = &extents[4 * u];
    e[0] = e[1] = 1e30f;
    e[2] = e[3] = -1e30f;
    if (units.units[u].empty()) continue;
    for (const Vec2& p : units.units[u][0]) {
      e[0] = std::min(e[0], p.x);
      e[1] = std::min(e[1], p.y);
      e[2] = std::max(e[2], p.x);
      e[3] = std::max(e[3], p.y);
    }
  }
  for (size_t b = 0; b < boxes.size(); ++b) {
    const Vec2 c{boxes[b].centreX, boxes[b].centreY};
    int32_t found = -1;
    for (size_t u = 0; u < n && found < 0; ++u) {
      const float* e = &extents[4 * u];
      if (c.x < e[0] || c.x > e[2] || c.y < e[1] || c.y > e[3]) continue;
      if (pathContains(units.units[u][0], c)) found = int32_t(u);
    }
    if (found < 0) {
      float best = 0.0f;
      for (size_t u = 0; u < n; ++u) {
        const float dx = unitCentres[u].x - c.x;
        const float dy = unitCentres[u].y - c.y;
        const float d2 = dx * dx + dy * dy;
        if (found < 0 || d2 < best) {
          best = d2;
          found = int32_t(u);
        }
      }
    }
    boxUnit[b] = found < 0 ? 0 : found;
  }
}

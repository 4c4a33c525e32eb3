#include "scene/fill_coverage.h"

#include <algorithm>
#include <cmath>

namespace {

// A unit is a plain box when it is exactly one loop of the layout whose box is oriented (a
// rectangle, possibly rotated), that box is the only one matched to it, and its ring has no
// rounded corner: then the box quad is the outline itself.
void findPlainUnits(const SliceLayout& layout, const UnitList& units,
                    const std::vector<int32_t>& boxUnit, const PrimitiveSet& prims,
                    std::vector<uint8_t>& plain) {
  const size_t unitCount = prims.units.size();
  std::vector<int32_t> boxesOfUnit(unitCount, 0);
  for (int32_t u : boxUnit)
    if (u >= 0 && size_t(u) < unitCount) ++boxesOfUnit[size_t(u)];
  std::vector<uint8_t> rounded(unitCount, 0);
  for (const PrimitiveRecord& p : prims.prims)
    if (p.arc && p.unit >= 0 && size_t(p.unit) < unitCount) rounded[size_t(p.unit)] = 1;
  plain.assign(unitCount, 0);
  for (size_t b = 0; b < boxUnit.size() && b < layout.loops.size(); ++b) {
    const int32_t u = boxUnit[b];
    if (u < 0 || size_t(u) >= unitCount || size_t(u) >= units.units.size()) continue;
    if (boxesOfUnit[size_t(u)] != 1 || rounded[size_t(u)] || !layout.orientedBox[b]) continue;
    const Unit& unit = units.units[size_t(u)];
    if (unit.size() != 1 || unit[0].size() != layout.loops[b].size()) continue;
    bool same = true;
    for (size_t i = 0; i < unit[0].size() && same; ++i)
      same = unit[0][i].x == layout.loops[b][i].x && unit[0][i].y == layout.loops[b][i].y;
    plain[size_t(u)] = same ? 1 : 0;
  }
}

// Appends the edges of one primitive, relative to (originX, originY): a segment, or an arc
// flattened to chords within kArcTolerance px. Its end points are kept exactly, so rings
// stay closed.
void appendEdges(const PrimitiveRecord& p, float originX, float originY, std::vector<float>& out) {
  auto push = [&](Vec2 a, Vec2 b) {
    out.insert(out.end(), {a.x - originX, a.y - originY, b.x - originX, b.y - originY});
  };
  if (!p.arc || !(p.radius > kArcTolerance)) {
    push(p.a, p.b);
    return;
  }
  const Vec2 va = sub(p.a, p.centre);
  const Vec2 vb = sub(p.b, p.centre);
  const float sweep = std::atan2(cross(va, vb), dot(va, vb));
  // A chord of angle t strays r (1 - cos(t / 2)) from its arc.
  const float step = 2.0f * std::acos(1.0f - kArcTolerance / p.radius);
  const int32_t pieces =
      std::clamp(int32_t(std::ceil(std::fabs(sweep) / std::max(step, 1e-3f))), 1, 256);
  Vec2 from = p.a;
  for (int32_t k = 1; k < pieces; ++k) {
    const float t = sweep * float(k) / float(pieces);
    const float c = std::cos(t), s = std::sin(t);
    const Vec2 to = add(p.centre, Vec2{va.x * c - va.y * s, va.x * s + va.y * c});
    push(from, to);
    from = to;
  }
  push(from, p.b);
}

// Splits an edge where it crosses x = 0 and x = width and moves the pieces outside onto
// those lines: a piece left of the mask covers whole rows of it, one right of it nothing
// visible, and both keep their share of the winding.
void appendClipped(float x0, float y0, float x1, float y1, float width, std::vector<float>& out) {
  float cuts[2];
  int n = 0;
  for (float edge : {0.0f, width}) {
    if ((x0 < edge && x1 > edge) || (x0 > edge && x1 < edge)) {
      cuts[n++] = (edge - x0) / (x1 - x0);
    }
  }
  if (n == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
  float px = x0, py = y0;
  auto emit = [&](float qx, float qy) {
    out.insert(out.end(), {std::clamp(px, 0.0f, width), py, std::clamp(qx, 0.0f, width), qy});
    px = qx;
    py = qy;
  };
  for (int i = 0; i < n; ++i) {
    const float t = cuts[i];
    emit(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
  }
  emit(x1, y1);
}

// Adds the signed area one edge leaves to its right within the band's rows, as differences
// along each row (a running sum over a row gives the coverage): up-going edges add, down-going
// ones subtract. x within [0, width], y in mask px.
void accumulateEdge(float x0, float y0, float x1, float y1, int32_t bandY, int32_t bandRows,
                    size_t stride, float* accum) {
  if (y0 == y1) return;
  float dir = 1.0f;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1.0f;
  }
  const float dxdy = (x1 - x0) / (y1 - y0);
  const int32_t first = std::max(int32_t(std::floor(y0)), bandY);
  const int32_t end = std::min(int32_t(std::ceil(y1)), bandY + bandRows);
  float x = float(first) > y0 ? x0 + (float(first) - y0) * dxdy : x0;
  for (int32_t row = first; row < end; ++row) {
    const float dy = std::min(float(row + 1), y1) - std::max(float(row), y0);
    const float xNext = x + dxdy * dy;
    const float d = dy * dir;
    float* line = accum + size_t(row - bandY) * stride;
    const float xa = std::min(x, xNext), xb = std::max(x, xNext);
    const float xaFloor = std::floor(xa);
    const float xbCeil = std::ceil(xb);
    const int32_t ia = int32_t(xaFloor), ib = int32_t(xbCeil);
    if (ib <= ia + 1) {
      // Within one column: the pixel keeps the part right of the edge's mean x.
      const float xm = 0.5f * (x + xNext) - xaFloor;
      line[ia] += d - d * xm;
      line[ia + 1] += d * xm;
    } else {
      // Across columns: a triangle in the first, slices of 1 / slope in between, and the
      // remainder in the last.
      const float s = 1.0f / (xb - xa);
      const float fa = xa - xaFloor;
      const float a0 = 0.5f * s * (1.0f - fa) * (1.0f - fa);
      const float fb = xb - xbCeil + 1.0f;
      const float am = 0.5f * s * fb * fb;
      line[ia] += d * a0;
      if (ib == ia + 2) {
        line[ia + 1] += d * (1.0f - a0 - am);
      } else {
        const float a1 = s * (1.5f - fa);
        line[ia + 1] += d * (a1 - a0);
        for (int32_t i = ia + 2; i < ib - 1; ++i) line[i] += d * s;
        const float a2 = a1 + float(ib - ia - 3) * s;
        line[ib - 1] += d * (1.0f - a2 - am);
      }
      line[ib] += d * am;
    }
    x = xNext;
  }
}

}  // namespace

void planFill(const SliceLayout& layout, const UnitList& units, const std::vector<int32_t>& boxUnit,
              const PrimitiveSet& prims, const std::vector<BoxInstance>& boxInstances,
              int32_t viewWidth, int32_t viewHeight, FillPlan& out) {
  std::vector<uint8_t> plain;
  findPlainUnits(layout, units, boxUnit, prims, plain);
  out.maskedUnit.assign(plain.size(), 0);
  out.boxes.clear();
  for (size_t b = 0; b < boxInstances.size(); ++b) {
    const int32_t u = b < boxUnit.size() ? boxUnit[b] : 0;
    // A box whose unit has no record (beyond the unit limit) stays a box.
    if (u < 0 || size_t(u) >= plain.size() || plain[size_t(u)])
      out.boxes.push_back(boxInstances[b]);
  }
  float minX = kHugeExtent, minY = kHugeExtent, maxX = -kHugeExtent, maxY = -kHugeExtent;
  std::vector<uint8_t> hasRing(plain.size(), 0);
  for (const PrimitiveRecord& p : prims.prims)
    if (p.unit >= 0 && size_t(p.unit) < hasRing.size()) hasRing[size_t(p.unit)] = 1;
  for (size_t u = 0; u < plain.size(); ++u) {
    if (plain[u] || !hasRing[u]) continue;
    out.maskedUnit[u] = 1;
    const UnitRecord& r = prims.units[u];
    minX = std::min(minX, r.minX);
    minY = std::min(minY, r.minY);
    maxX = std::max(maxX, r.maxX);
    maxY = std::max(maxY, r.maxY);
  }
  out.maskRect = PixelRect{};
  if (!(minX <= maxX) || !(minY <= maxY)) return;
  // Whole pixels, within the view.
  const float x0 = std::max(std::floor(minX), 0.0f);
  const float y0 = std::max(std::floor(minY), 0.0f);
  const float x1 = std::min(std::ceil(maxX), float(viewWidth));
  const float y1 = std::min(std::ceil(maxY), float(viewHeight));
  if (!(x1 > x0) || !(y1 > y0)) return;
  out.maskRect = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

void rasteriseCoverage(const PrimitiveSet& prims, const std::vector<uint8_t>& maskedUnit,
                       const PixelRect& rect, CoverageScratch& scratch, const CoverageBand& band) {
  if (rect.empty()) return;
  const float width = float(rect.width);
  const float height = float(rect.height);

  // Every edge of the masked units, relative to the rectangle, clipped into its columns.
  std::vector<float>& flat = scratch.pieces;
  std::vector<float>& edges = scratch.edges;
  flat.clear();
  edges.clear();
  for (const PrimitiveRecord& p : prims.prims) {
    if (p.unit < 0 || size_t(p.unit) >= maskedUnit.size() || !maskedUnit[size_t(p.unit)]) continue;
    const size_t start = flat.size();
    appendEdges(p, float(rect.x), float(rect.y), flat);
    for (size_t e = start; e + 4 <= flat.size(); e += 4) {
      const float* f = &flat[e];
      if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]) ||
          !std::isfinite(f[3]))
        continue;
      if (f[1] == f[3] || std::max(f[1], f[3]) <= 0.0f || std::min(f[1], f[3]) >= height) continue;
      appendClipped(f[0], f[1], f[2], f[3], width, edges);
    }
    flat.resize(start);
  }
  const size_t edgeCount = edges.size() / 4;
  std::vector<int32_t>& order = scratch.order;
  order.resize(edgeCount);
  for (size_t e = 0; e < edgeCount; ++e) order[e] = int32_t(e);
  auto low = [&](int32_t e) {
    return std::min(edges[size_t(e) * 4 + 1], edges[size_t(e) * 4 + 3]);
  };
  auto high = [&](int32_t e) {
    return std::max(edges[size_t(e) * 4 + 1], edges[size_t(e) * 4 + 3]);
  };
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const float la = low(a), lb = low(b);
    return la < lb || (la == lb && a < b);
  });

  const size_t stride = size_t(rect.width) + 2;
  const int32_t byteStride = (rect.width + 3) & ~3;
  scratch.accum.assign(stride * size_t(kCoverageBandRows), 0.0f);
  scratch.bytes.assign(size_t(byteStride) * size_t(kCoverageBandRows), 0);
  std::vector<int32_t>& active = scratch.active;
  active.clear();
  size_t next = 0;
  for (int32_t bandY = 0; bandY < rect.height; bandY += kCoverageBandRows) {
    const int32_t rows = std::min(kCoverageBandRows, rect.height - bandY);
    const float bandTop = float(bandY + rows);
    while (next < edgeCount && low(order[next]) < bandTop) active.push_back(order[next++]);
    for (int32_t e : active) {
      const float* f = &edges[size_t(e) * 4];
      accumulateEdge(f[0], f[1], f[2], f[3], bandY, rows, stride, scratch.accum.data());
    }
    active.erase(
        std::remove_if(active.begin(), active.end(), [&](int32_t e) { return high(e) <= bandTop; }),
        active.end());
    for (int32_t r = 0; r < rows; ++r) {
      float* line = &scratch.accum[size_t(r) * stride];
      uint8_t* outRow = &scratch.bytes[size_t(r) * size_t(byteStride)];
      float sum = 0.0f;
      for (int32_t x = 0; x < rect.width; ++x) {
        sum += line[x];
        const float cover = std::min(std::fabs(sum), 1.0f);
        outRow[x] = uint8_t(cover * 255.0f + 0.5f);
      }
      std::fill(line, line + stride, 0.0f);
    }
    band(bandY, rows, byteStride, scratch.bytes.data());
  }
}

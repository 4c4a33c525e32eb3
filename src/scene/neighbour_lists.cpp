#include "scene/neighbour_lists.h"

#include <algorithm>
#include <cmath>

#include "scene/band_fit.h"

namespace {
constexpr float kSearchPad = 64.0f;  // px added to the box test before exact distances

// Squared distance (px^2) from p to the segment ab.
float pointSegment2(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = sub(b, a);
  const float l2 = dot(ab, ab);
  float t = l2 > 0.0f ? dot(sub(p, a), ab) / l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vec2 r = sub(p, Vec2{a.x + ab.x * t, a.y + ab.y * t});
  return dot(r, r);
}

// Distance (px) from p to the segment ab.
float pointSegment(Vec2 p, Vec2 a, Vec2 b) { return std::sqrt(pointSegment2(p, a, b)); }

// Whether u and v have strictly opposite signs.
bool strictlyApart(float u, float v) { return (u > 0.0f && v < 0.0f) || (u < 0.0f && v > 0.0f); }

// Distance (px) between the segments ab and cd, 0 where they cross.
float segmentDistance(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const Vec2 ab = sub(b, a), cd = sub(d, c);
  if (strictlyApart(cross(ab, sub(c, a)), cross(ab, sub(d, a))) &&
      strictlyApart(cross(cd, sub(a, c)), cross(cd, sub(b, c))))
    return 0.0f;
  return std::min(std::min(pointSegment(a, c, d), pointSegment(b, c, d)),
                  std::min(pointSegment(c, a, b), pointSegment(d, a, b)));
}

// Distance (px) from p to a primitive: a segment, or a corner arc piece (its circle within the
// wedge of its ends, else the nearer end), as the line program measures it.
float pointPrimitive(const PrimitiveRecord& w, Vec2 p) {
  if (w.arc) {
    const Vec2 v = sub(p, w.centre);
    const float t = w.turn >= 0.0f ? 1.0f : -1.0f;
    if (t * cross(sub(w.a, w.centre), v) >= 0.0f && t * cross(v, sub(w.b, w.centre)) >= 0.0f)
      return std::fabs(len(v) - w.radius);
    return std::sqrt(std::min(dot(sub(p, w.a), sub(p, w.a)), dot(sub(p, w.b), sub(p, w.b))));
  }
  return pointSegment(p, w.a, w.b);
}

// Distance (px) between the chords of two primitives, 0 where they cross.
float chordDistance(const PrimitiveRecord& s, const PrimitiveRecord& w) {
  return segmentDistance(s.a, s.b, w.a, w.b);
}
}  // namespace

SlotLayout slotLayout(bool anyArc, int maxNeighbours, int maxSegmentNeighbours,
                      int maxArcNeighbours) {
  SlotLayout l;
  const int most = std::max(maxNeighbours, 0);
  int slots = maxNeighbours;
  if (anyArc) {
    l.arcSlots = std::clamp(maxArcNeighbours, 0, most);
    slots = std::clamp(maxSegmentNeighbours, 0, most) + l.arcSlots;
    if (slots > kMaxWrittenOutNeighbours) {
      slots = maxNeighbours;
      l.arcSlots = -1;
    }
  }
  l.slots = maxNeighbours >= 0 && slots <= kMaxWrittenOutNeighbours ? slots : -1;
  if (maxNeighbours > kMaxWrittenOutNeighbours) {
    // Most fragments of a quad are not its primitive's and stop at a near rival, among the
    // first entries (lists are nearest first), before the loop.
    l.slots = kWrittenBeforeTheLoop;
    l.arcSlots = anyArc ? -1 : 0;
    l.loopRest = true;
  }
  if (l.slots <= 0) l.arcSlots = 0;
  return l;
}

size_t buildNeighbourLists(const PrimitiveSet& set, const std::vector<LineQuad>& quads,
                           float outsideReach, size_t first, size_t end, size_t from,
                           bool stopAtCrowded, NeighbourScratch& scratch,
                           std::vector<int32_t>& counts, std::vector<int32_t>& slots) {
  std::vector<Candidate>& candidates = scratch.candidates;
  std::vector<Box2>& chords = scratch.chords;
  chords.resize(end - first);
  for (size_t k = first; k < end; ++k) chords[k - first] = chordBox(set.prims[k], 0.0f);
  for (size_t s = from; s < end; ++s) {
    const PrimitiveRecord& ps = set.prims[s];
    const LineQuad& qs = quads[s];
    const float across =
        std::max(outsideReach + kQuadPad + ps.bulge, qs.depthIn + kQuadPad + ps.bulge);
    const float along = std::max(qs.startReach, qs.endReach);
    const float search = 2.0f * std::sqrt(across * across + along * along) + 2.0f;
    const Box2 grown = chordBox(ps, ps.bulge + search + kSearchPad);
    candidates.clear();
    for (size_t w = first; w < end; ++w) {
      if (w == s || !touches(grown, chords[w - first])) continue;
      const PrimitiveRecord& pw = set.prims[w];
      const float gap = std::max(chordDistance(ps, pw) - ps.bulge - pw.bulge, 0.0f);
      if (gap <= search) candidates.push_back({gap, int32_t(w)});
    }
    if (stopAtCrowded && candidates.size() > size_t(kMaxListedNeighbours)) return s;
    const size_t keep = std::min(candidates.size(), size_t(kMaxNeighbours));
    std::partial_sort(candidates.begin(), candidates.begin() + keep, candidates.end());
    counts[s] = int32_t(keep);
    for (size_t i = 0; i < keep; ++i) slots[s * kMaxNeighbours + i] = candidates[i].index;
  }
  return end;
}

void pairArcPieces(const PrimitiveSet& set, size_t first, size_t end, std::vector<int32_t>& counts,
                   std::vector<int32_t>& slots, std::vector<uint8_t>& paired) {
  for (size_t k = first; k < end; ++k) {
    int32_t* list = slots.data() + k * kMaxNeighbours;
    uint8_t* marks = paired.data() + k * kMaxNeighbours;
    int32_t count = counts[k];
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = list[i];
      if (j < 0 || size_t(j) + 1 >= end ||
          !continuesArc(set.prims[size_t(j)], set.prims[size_t(j) + 1]))
        continue;
      int32_t at = -1;
      for (int32_t q = 0; q < count; ++q)
        if (list[q] == j + 1) at = q;
      // (j + 1 may already stand for itself and j + 2.)
      if (at < 0 || marks[at] != 0 ||
          facesAcross(set, int32_t(k), j) != facesAcross(set, int32_t(k), j + 1))
        continue;
      // The pair takes the nearer of the two entries' places.
      list[std::min(i, at)] = j;
      marks[std::min(i, at)] = 1;
      const int32_t gone = std::max(i, at);
      for (int32_t q = gone; q + 1 < count; ++q) {
        list[q] = list[q + 1];
        marks[q] = marks[q + 1];
      }
      --count;
      list[count] = -1;
      marks[count] = 0;
      if (at < i) --i;  // the entry at i moved up
    }
    counts[k] = count;
  }
}

void insideFitBounds(const PrimitiveSet& set, const std::vector<LineQuad>& quads,
                     const std::vector<int32_t>& counts, const std::vector<int32_t>& slots,
                     const std::vector<uint8_t>& paired, NeighbourScratch& scratch,
                     std::vector<float>& out) {
  constexpr int kMaxCells = 4096;     // cells measured per primitive before giving up
  constexpr float kStartCell = 8.0f;  // px
  const size_t n = set.prims.size();
  out.assign(n, kNoFitLimit);
  std::vector<int32_t>& across = scratch.across;
  std::vector<float>& cells = scratch.cells;  // centre x, y and half size, px in the quad frame
  for (size_t k = 0; k < n && k < quads.size() && k < counts.size(); ++k) {
    const PrimitiveRecord& s = set.prims[k];
    if (!s.arc && ((s.flags & (kConvexStart | kSmoothStart)) == 0 ||
                   (s.flags & (kConvexEnd | kSmoothEnd)) == 0))
      continue;
    // The listed rivals facing across, a pair of arc pieces as both.
    across.clear();
    const int32_t count = std::min(counts[k], int32_t(kMaxNeighbours));
    for (int32_t i = 0; i < count; ++i) {
      const size_t slot = k * kMaxNeighbours + size_t(i);
      const int32_t j = slots[slot];
      if (j < 0 || size_t(j) >= n || !facesAcross(set, int32_t(k), j)) continue;
      across.push_back(j);
      if (slot < paired.size() && paired[slot] != 0 && size_t(j) + 1 < n) across.push_back(j + 1);
    }
    if (across.empty()) continue;
    const LineQuad& q = quads[k];
    const float convexTurn = s.turn >= 0.0f ? 1.0f : -1.0f;
    // Whether some point of the cell (centre p, x along and y across the quad) may lie on
    // the owner's inside: left of a segment's chord, and beyond a sharp end (convex) left of
    // the neighbour's chord as well; within a convex arc's circle, outside a concave one's.
    auto leftOf = [&](int32_t o, Vec2 p, float radius) {
      if (o < 0 || size_t(o) >= n) return true;
      const PrimitiveRecord& w = set.prims[size_t(o)];
      const Vec2 ab = sub(w.b, w.a);
      const float l = len(ab);
      return !(l > 0.0f) || cross(ab, sub(p, w.a)) / l + radius >= 0.0f;
    };
    auto maybeInside = [&](Vec2 p, float radius, float x, float y) {
      if (!s.arc) {
        if (y + radius < 0.0f) return false;
        if (x + radius < 0.0f && (s.flags & kSmoothStart) == 0) return leftOf(s.prev, p, radius);
        if (x - radius > q.chord && (s.flags & kSmoothEnd) == 0) return leftOf(s.next, p, radius);
        return true;
      }
      const float from = len(sub(p, s.centre)) - s.radius;
      return convexTurn > 0.0f ? from - radius <= 0.0f : from + radius >= 0.0f;
    };
    auto halfSum = [&](Vec2 p) {
      float nearest = kHugeExtent;
      for (const int32_t j : across)
        nearest = std::min(nearest, pointPrimitive(set.prims[size_t(j)], p));
      return 0.5f * (pointPrimitive(s, p) + nearest);
    };
    cells.clear();
    const int nx = std::max(1, int(std::ceil((q.x1 - q.x0) / kStartCell)));
    const int ny = std::max(1, int(std::ceil((q.y1 - q.y0) / kStartCell)));
    const float cw = (q.x1 - q.x0) / float(nx), ch = (q.y1 - q.y0) / float(ny);
    const float start = 0.5f * std::max(cw, ch);
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix)
        cells.insert(cells.end(),
                     {q.x0 + cw * (float(ix) + 0.5f), q.y0 + ch * (float(iy) + 0.5f), start});
    float best = 0.0f;
    int measured = 0;
    bool gaveUp = false;
    while (!cells.empty()) {
      struct {
        float x, y, half;
      } c{cells[cells.size() - 3], cells[cells.size() - 2], cells.back()};
      cells.resize(cells.size() - 3);
      const Vec2 p{s.a.x + q.d.x * c.x + q.n.x * c.y, s.a.y + q.d.y * c.x + q.n.y * c.y};
      const float radius = c.half * 1.41421356f;
      if (!maybeInside(p, radius, c.x, c.y)) continue;
      if (++measured > kMaxCells) {
        gaveUp = true;
        break;
      }
      const float f = halfSum(p);
      best = std::max(best, f);
      if (f + radius <= best + kInsideFitSlack || radius <= kInsideFitSlack) continue;
      const float h = 0.5f * c.half;
      for (const float dy : {-h, h})
        for (const float dx : {-h, h}) cells.insert(cells.end(), {c.x + dx, c.y + dy, h});
    }
    // The slack, and as much again for the float rounding of the line program's distances.
    if (!gaveUp) out[k] = best + 2.0f * kInsideFitSlack;
  }
}

void unitSideGaps(const PrimitiveSet& set, const std::vector<int32_t>& counts,
                  const std::vector<int32_t>& slots, std::vector<UnitSideGaps>& out) {
  out.assign(set.units.size(), UnitSideGaps{});
  for (size_t u = 0; u < set.units.size(); ++u) out[u].fit = set.units[u].deepestFit;
  const size_t n = std::min(set.prims.size(), counts.size());
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& pk = set.prims[k];
    if (pk.unit < 0 || size_t(pk.unit) >= out.size()) continue;
    UnitSideGaps& g = out[size_t(pk.unit)];
    const int32_t count = std::min(counts[k], int32_t(kMaxNeighbours));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = slots[k * kMaxNeighbours + size_t(i)];
      if (j < 0 || size_t(j) >= set.prims.size() || set.prims[size_t(j)].arc ||
          !facesAcross(set, int32_t(k), j))
        continue;
      g.across =
          std::min(g.across, std::max(chordDistance(pk, set.prims[size_t(j)]) - pk.bulge, 0.0f));
    }
    if (pk.arc) continue;
    // The half of the side nearer each end, against the side beyond the other end.
    const Vec2 mid{0.5f * (pk.a.x + pk.b.x), 0.5f * (pk.a.y + pk.b.y)};
    for (const bool farAtB : {true, false}) {
      if ((pk.flags & (farAtB ? kSmoothEnd : kSmoothStart)) != 0) continue;
      const int32_t o = farAtB ? pk.next : pk.prev;
      if (o < 0 || size_t(o) >= set.prims.size()) continue;
      const PrimitiveRecord& po = set.prims[size_t(o)];
      const float d =
          farAtB ? segmentDistance(pk.a, mid, po.a, po.b) : segmentDistance(mid, pk.b, po.a, po.b);
      g.far = std::min(g.far, std::max(d - po.bulge, 0.0f));
    }
  }
}

void keepRivalsAcross(const PrimitiveSet& set, size_t first, size_t end,
                      std::vector<int32_t>& counts, std::vector<int32_t>& slots) {
  for (size_t k = first; k < end; ++k) {
    int32_t* list = slots.data() + k * kMaxNeighbours;
    int32_t kept = 0;
    for (int32_t i = 0; i < counts[k]; ++i)
      if (facesAcross(set, int32_t(k), list[i])) list[kept++] = list[i];
    std::fill(list + kept, list + kMaxNeighbours, -1);
    counts[k] = kept;
  }
}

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
  // Candidates still come from the whole unit, so a later call can resume at the index an earlier
  // one returned.
  for (size_t s = from; s < end; ++s) {
    const PrimitiveRecord& ps = set.prims[s];
    const LineQuad& qs = quads[s];
    const float across =
        std::max(outsideReach + kQuadPad + ps.bulge, qs.depthIn + kQuadPad + ps.bulge);
    const float along = std::max(qs.startReach, qs.endReach);
    // A quad pixel lies within hypot(across, along) of the chord, and a rival owning it is no
    // farther from it than this primitive, hence twice that radius plus slack: across 3 and along
    // 4 give 12.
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
    // Slots past keep are left as they were, so readers must go by counts.
    for (size_t i = 0; i < keep; ++i) slots[s * kMaxNeighbours + i] = candidates[i].index;
  }
  return end;
}

void pairArcPieces(const PrimitiveSet& set, size_t first, size_t end, std::vector<int32_t>& counts,
                   std::vector<int32_t>& slots, std::vector<uint8_t>& paired) {
  for (size_t k = first; k < end; ++k) {
    int32_t* list = slots.data() + k * kMaxNeighbours;
    // Marks are set and shifted here but not cleared beforehand, so they must arrive as zero.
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
      // Slot i now holds the following entry, so stepping back makes the loop visit it. With j = 6
      // in the list 7, 3, 6, the pair lands in slot 0 and slot 2 is freed.
      if (at < i) --i;  // the entry at i moved up
    }
    counts[k] = count;
  }
}

void insideFitBounds(const PrimitiveSet& set, const std::vector<LineQuad>& quads,
                     const std::vector<int32_t>& counts, const std::vector<int32_t>& slots,
                     NeighbourScratch& scratch, std::vector<float>& out) {
  const size_t n = set.prims.size();
  out.assign(n, kNoFitLimit);
  std::vector<int32_t>& across = scratch.across;
  for (size_t k = 0; k < n && k < quads.size() && k < counts.size(); ++k) {
    const PrimitiveRecord& s = set.prims[k];
    if (s.arc || (s.flags & (kConvexStart | kSmoothStart)) == 0 ||
        (s.flags & (kConvexEnd | kSmoothEnd)) == 0)
      continue;
    // The straight sides among the listed rivals facing across (a pair entry is arc pieces).
    across.clear();
    const int32_t count = std::min(counts[k], int32_t(kMaxNeighbours));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = slots[k * kMaxNeighbours + size_t(i)];
      if (j >= 0 && size_t(j) < n && !set.prims[size_t(j)].arc && facesAcross(set, int32_t(k), j))
        across.push_back(j);
    }
    if (across.empty()) continue;
    const LineQuad& q = quads[k];
    // The quad's inside in its frame (x along, y across): left of the chord between its ends,
    // and beyond a sharp end left of the neighbour's chord as well; three convex pieces.
    const float top = q.y1, bottom = std::max(q.y0, 0.0f);
    if (!(top > bottom)) continue;
    float bound = 0.0f;
    auto piece = [&](float xa, float xb, int32_t sharpNeighbour) {
      if (!(xb > xa)) return;
      Vec2 poly[8] = {{xa, bottom}, {xb, bottom}, {xb, top}, {xa, top}};
      int m = 4;
      if (sharpNeighbour >= 0 && size_t(sharpNeighbour) < n) {
        // The neighbour's left side, in the quad's frame: e . p + c >= 0.
        const PrimitiveRecord& w = set.prims[size_t(sharpNeighbour)];
        const Vec2 ab = sub(w.b, w.a);
        const Vec2 e{cross(ab, q.d), cross(ab, q.n)};
        const float c = cross(ab, sub(s.a, w.a));
        Vec2 clipped[8];
        int kept = 0;
        for (int i = 0; i < m; ++i) {
          const Vec2 u = poly[i], v = poly[(i + 1) % m];
          const float fu = dot(e, u) + c, fv = dot(e, v) + c;
          if (fu >= 0.0f) clipped[kept++] = u;
          if ((fu >= 0.0f) != (fv >= 0.0f)) {
            const float t = fu / (fu - fv);
            clipped[kept++] = {u.x + (v.x - u.x) * t, u.y + (v.y - u.y) * t};
          }
        }
        m = kept;
        std::copy(clipped, clipped + m, poly);
      }
      if (m == 0) return;
      // Half the distance to this side plus that to a straight rival is convex in the pixel,
      // so over the piece it is largest at a corner; the pixel's fit takes the nearest rival,
      // at most any one of them.
      float least = kHugeExtent;
      for (const int32_t j : across) {
        const PrimitiveRecord& w = set.prims[size_t(j)];
        float most = 0.0f;
        for (int i = 0; i < m; ++i) {
          const Vec2 p{s.a.x + q.d.x * poly[i].x + q.n.x * poly[i].y,
                       s.a.y + q.d.y * poly[i].x + q.n.y * poly[i].y};
          most = std::max(most, 0.5f * (pointSegment(p, s.a, s.b) + pointSegment(p, w.a, w.b)));
        }
        least = std::min(least, most);
      }
      bound = std::max(bound, least);
    };
    piece(q.x0, std::min(q.x1, 0.0f), (s.flags & kSmoothStart) != 0 ? -1 : s.prev);
    piece(std::max(q.x0, 0.0f), std::min(q.x1, q.chord), -1);
    piece(std::max(q.x0, q.chord), q.x1, (s.flags & kSmoothEnd) != 0 ? -1 : s.next);
    // Room for the float rounding of the corners and of the line program's distances.
    out[k] = bound + kInsideFitSlack + 1e-4f * bound;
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
    // Compacts in place: kept never passes i, so no unread entry is overwritten and the order
    // survives. Marks from pairArcPieces are not moved along.
    int32_t kept = 0;
    for (int32_t i = 0; i < counts[k]; ++i)
      if (facesAcross(set, int32_t(k), list[i])) list[kept++] = list[i];
    std::fill(list + kept, list + kMaxNeighbours, -1);
    counts[k] = kept;
  }
}

#include "scene/line_quads.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMaxTrimReach = 2.5f;  // a sharp corner's quad reaches at most this per px
// Ends are tapered up to the trim where the rectangle's reach stops growing with it (see
// taperQuad): there the taper line passes the rectangle's corner by 1.5 * trim px.
constexpr float kMaxTaperTrim = 2.5f;
constexpr float kOwnedDepthPad = 2.0f;  // px beyond a proven owned depth
constexpr float kConvexTrim = -0.001f;  // trims above this: convex or straight (rounding)

// Depth (px) beyond which no primitive of the unit at `first` owns a pixel on its inside, or
// kHugeExtent when that is not known. In a convex ring a pixel on the inside of its owner's
// line lies inside the unit (behind a corner the tie goes to the neighbour, whose line is the
// farther: fxLoses in line.frag), so a circle around it as wide as its distance to the owner fits
// in the unit: the depth is at most half the unit's smallest width, which is its smallest inside
// depth.
float ownedDepthBound(const std::vector<PrimitiveRecord>& prims, size_t first, size_t end) {
  float width = kHugeExtent;
  for (size_t k = first; k < end; ++k) {
    const PrimitiveRecord& p = prims[k];
    const bool convex = p.startTrim >= kConvexTrim && p.endTrim >= kConvexTrim;
    if (p.arc || p.ringFirst != prims[first].ringFirst || !convex) return kHugeExtent;
    width = std::min(width, p.insideDepth);
  }
  return 0.5f * width + kOwnedDepthPad;
}

LineQuad quadOf(const PrimitiveRecord& p, const std::vector<UnitRecord>& units, float rIn,
                float rOut, float ownedDepth) {
  LineQuad q;
  const Vec2 ab = sub(p.b, p.a);
  q.chord = std::max(len(ab), 0.0001f);
  q.d = {ab.x / q.chord, ab.y / q.chord};
  q.n = {-q.d.y, q.d.x};
  float depth = std::min(std::min(p.insideDepth, rIn), ownedDepth);
  if (p.unit >= 0 && size_t(p.unit) < units.size()) {
    const UnitRecord& u = units[size_t(p.unit)];
    depth = std::min(depth, 0.5f * std::min(u.maxX - u.minX, u.maxY - u.minY) + 2.0f);
  }
  q.depthIn = std::max(depth, 0.0f);
  if (p.arc) {
    q.startReach = q.endReach = kQuadPad + std::max(q.depthIn, rOut);
  } else {
    // A convex corner's line meets its neighbour beyond the corner only outside the
    // outline; a concave one inside it.
    auto reach = [&](float trim) {
      return std::min(std::fabs(trim), kMaxTrimReach) * (trim >= 0.0f ? rOut : q.depthIn) +
             kQuadPad;
    };
    q.startReach = reach(p.startTrim);
    q.endReach = reach(p.endTrim);
  }
  q.x0 = -q.startReach;
  q.x1 = q.chord + q.endReach;
  q.y0 = -(rOut + kQuadPad + p.bulge);
  q.y1 = p.bulge + q.depthIn + kQuadPad;
  return q;
}

// Tapered quad ends. Where a segment meets another straight side at a corner, that side owns
// everything past the corner's bisector inside the quad's band, as long as it is long enough
// for the foot of every such point to fall on it: inside the turn such a point is nearer to
// the side's line, and where it is as near to both (behind the corner, both distances are the
// distance to the shared vertex) the side's line is the farther one, which wins the tie. The
// bisector runs through the corner at x = y * startTrim from a, or x = chord - y * endTrim
// from b, with y the px across towards the inside; the vertex stage puts the quad's ends on
// it plus kQuadPad, so the pixels cut off are ones this segment would discard. The end then
// follows that line from the outer to the inner edge: where the rectangle's end would cut
// the line off (in the last 1.5 px of the band, beyond the reach) the line passes the
// rectangle's corner by at most 1.5 * trim px, because a quad edge cannot bend there without
// cutting pixels this segment owns. Sharper corners (trims above kMaxTaperTrim, whose
// rectangles stop growing) keep their rectangular ends.
constexpr float kFootMargin = 0.5f;  // px a foot must stay inside the neighbour
constexpr float kTaperStart = 1.0f;  // flags in iExt.w
constexpr float kTaperEnd = 2.0f;

// Whether the neighbour nb owns all of the quad past the bisector at one end. at: the corner
// (px), along: unit vector along the neighbour, away from the corner; trim of this end;
// bound: the quad's along bound at that end (x0 or x1), sign -1 at the start, +1 at the end.
bool neighbourTakesEnd(const LineQuad& q, Vec2 a, Vec2 at, const PrimitiveRecord& nb, Vec2 along,
                       float trim, float bound, float sign) {
  if (nb.arc || !(std::fabs(trim) > 0.0f) || !(std::fabs(trim) <= kMaxTaperTrim)) return false;
  const float reach = nb.length - kFootMargin;
  for (const float y : {q.y0, q.y1}) {
    // The bisector's point at this y, limited to the quad, and the quad's corner.
    const float bis = sign > 0 ? std::min(q.chord - y * trim, bound) : std::max(y * trim, bound);
    for (const float x : {bis, bound}) {
      const Vec2 p{a.x + q.d.x * x + q.n.x * y, a.y + q.d.y * x + q.n.y * y};
      if (!(dot(sub(p, at), along) <= reach)) return false;
    }
  }
  return true;
}

// The along bounds of a tapered quad at a given y, as the vertex stage computes them.
void taperedBounds(const LineQuad& q, int flags, float startTrim, float endTrim, float y, float& lo,
                   float& hi) {
  lo = flags & 1 ? y * startTrim - kQuadPad : q.x0;
  hi = flags & 2 ? q.chord - y * endTrim + kQuadPad : q.x1;
}

// The trim of an arc piece's radial ends: the lines from its ends through its centre run at
// x = y * trim from a and x = chord - y * trim from b (y across from the chord, towards the
// inside), trim = (chord / 2) / h with h the centre's signed distance across the chord
// (negative for a concave piece, whose centre lies outside). 0 when the piece is too close to
// a half circle for its ends to be tapered (the lines would run nearly along the chord).
float arcEndTrim(const PrimitiveRecord& p, const LineQuad& q) {
  const float h = dot(sub(p.centre, p.a), q.n);
  const float trim = 0.5f * q.chord / h;
  return std::fabs(trim) <= kMaxTaperTrim ? trim : 0.0f;
}

// Whether the neighbour nb leaves the arc piece's end `at` along the piece's tangent there:
// its direction at that point is square to the piece's radius (a segment's chord, or the
// tangent of another arc).
bool meetsTangentially(const PrimitiveRecord& arc, Vec2 at, const PrimitiveRecord& nb) {
  Vec2 dir = nb.arc ? Vec2{-(at.y - nb.centre.y), at.x - nb.centre.x} : sub(nb.b, nb.a);
  const Vec2 radius = sub(at, arc.centre);
  const float ld = len(dir), lr = len(radius);
  if (!(ld > 0.0f) || !(lr > 0.0f)) return false;
  constexpr float kSquare = 1e-3f;  // |cos| of the angle between direction and radius
  return std::fabs(dot(dir, radius)) <= kSquare * ld * lr;
}

// Taper flags of a primitive's quad; moves y0 or y1 in to where its two ends meet.
//
// An arc piece of a rounded corner owns nothing beyond the lines from its ends through its
// centre: past such a line, on its neighbour's side, the neighbour runs on from the shared
// end in the same direction (the corner is rounded, so they meet tangentially), and every
// point there lies strictly nearer to the neighbour than to the shared end, which is the
// piece's nearest point (the foot on the neighbour falls on it, or its far end is nearer
// still); beyond the centre both lines pass on the neighbours' sides. So both ends are
// tapered along those lines, and the quad ends where they meet at the centre.
int taperQuad(const PrimitiveRecord& p, const std::vector<PrimitiveRecord>& prims, LineQuad& q) {
  float startTrim = p.startTrim, endTrim = p.endTrim;
  int flags = 0;
  if (p.arc) {
    startTrim = endTrim = arcEndTrim(p, q);
    if (startTrim != 0.0f) {
      if (meetsTangentially(p, p.a, prims[size_t(p.prev)])) flags |= 1;
      if (meetsTangentially(p, p.b, prims[size_t(p.next)])) flags |= 2;
    }
  } else {
    const Vec2 a = p.a, b = p.b;
    const PrimitiveRecord& before = prims[size_t(p.prev)];
    const PrimitiveRecord& after = prims[size_t(p.next)];
    const Vec2 back = sub(before.a, before.b);
    const Vec2 ahead = sub(after.b, after.a);
    const float lb = len(back), la = len(ahead);
    if (lb > 0.0f &&
        neighbourTakesEnd(q, a, a, before, {back.x / lb, back.y / lb}, p.startTrim, q.x0, -1.0f))
      flags |= 1;
    if (la > 0.0f &&
        neighbourTakesEnd(q, a, b, after, {ahead.x / la, ahead.y / la}, p.endTrim, q.x1, 1.0f))
      flags |= 2;
  }
  if (flags == 0) return 0;
  // lo - hi is convex in y: where it turns positive at one edge of the band, the ends have
  // met inside it and the band ends there (the vertex stage joins ends that still cross).
  auto gap = [&](float y) {
    float lo, hi;
    taperedBounds(q, flags, startTrim, endTrim, y, lo, hi);
    return lo - hi;
  };
  const bool outer = gap(q.y0) > 0.0f, inner = gap(q.y1) > 0.0f;
  if (outer != inner) {
    float open = inner ? q.y0 : q.y1, shut = inner ? q.y1 : q.y0;
    for (int i = 0; i < 40; ++i) {
      const float mid = 0.5f * (open + shut);
      (gap(mid) > 0.0f ? shut : open) = mid;
    }
    (inner ? q.y1 : q.y0) = shut;
  }
  return flags;
}
}  // namespace

void buildLineQuads(const PrimitiveSet& set, float insideReach, float outsideReach,
                    std::vector<LineQuad>& quads) {
  const size_t n = set.prims.size();
  quads.resize(n);
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && set.prims[end].unit == set.prims[first].unit) ++end;
    const float ownedDepth = ownedDepthBound(set.prims, first, end);
    for (size_t k = first; k < end; ++k)
      quads[k] = quadOf(set.prims[k], set.units, insideReach, outsideReach, ownedDepth);
    first = end;
  }
}

void buildEdgeInstances(const PrimitiveSet& set, const std::vector<float>& gridRecords,
                        std::vector<LineQuad>& quads, std::vector<EdgeInstance>& out) {
  const size_t n = set.prims.size();
  out.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    LineQuad& q = quads[k];
    // Gridded units keep the quads clipped to their cells.
    const size_t record = 8 * size_t(p.unit) + 2;
    const bool gridded = p.unit < 0 || record >= gridRecords.size() || gridRecords[record] > 0.0f;
    const int taper = gridded ? 0 : taperQuad(p, set.prims, q);
    out[k] = {{p.a.x, p.a.y, p.b.x, p.b.y},
              {float(k), float(p.unit), p.bulge, q.y1 - p.bulge},
              {-q.x0, q.x1 - q.chord, -q.y0 - p.bulge,
               (taper & 1 ? kTaperStart : 0.0f) + (taper & 2 ? kTaperEnd : 0.0f)}};
  }
}

#include "scene/accel_grid.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MAROVESQUE_GRID_SSE2 1
#endif

namespace {
constexpr float kQuadPad = 1.5f;       // px around every quad for anti-aliasing
constexpr float kMaxTrimReach = 2.5f;  // a sharp corner's quad reaches at most this per px
constexpr float kSearchPad = 64.0f;    // px added to the box test before exact distances
constexpr size_t kSerialCells = 4095;  // grids up to this size are built on one thread
constexpr float kHugeExtent = 1e30f;
// Ends are tapered up to the trim where the rectangle's reach stops growing with it (see
// taperQuad): there the taper line passes the rectangle's corner by 1.5 * trim px.
constexpr float kMaxTaperTrim = 2.5f;
constexpr float kOwnedDepthPad = 2.0f;  // px beyond a proven owned depth
constexpr float kConvexTrim = -0.001f;  // trims above this: convex or straight (rounding)

struct Vec {
  float x, y;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
float len(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Vec toVec(Vec2 v) { return {v.x, v.y}; }

struct Box {
  float minX, minY, maxX, maxY;
};

Box chordBox(const PrimitiveRecord& p, float grow) {
  return {std::min(p.a.x, p.b.x) - grow, std::min(p.a.y, p.b.y) - grow,
          std::max(p.a.x, p.b.x) + grow, std::max(p.a.y, p.b.y) + grow};
}

bool touches(const Box& a, const Box& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

float boxDistance2(const Box& b, Vec q) {
  const float dx = std::max(std::max(b.minX - q.x, q.x - b.maxX), 0.0f);
  const float dy = std::max(std::max(b.minY - q.y, q.y - b.maxY), 0.0f);
  return dx * dx + dy * dy;
}

float pointSegment2(Vec p, Vec a, Vec b) {
  const Vec ab = sub(b, a);
  const float l2 = dot(ab, ab);
  float t = l2 > 0.0f ? dot(sub(p, a), ab) / l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vec r = sub(p, Vec{a.x + ab.x * t, a.y + ab.y * t});
  return dot(r, r);
}

float pointSegment(Vec p, Vec a, Vec b) { return std::sqrt(pointSegment2(p, a, b)); }

bool strictlyApart(float u, float v) { return (u > 0.0f && v < 0.0f) || (u < 0.0f && v > 0.0f); }

float chordDistance(const PrimitiveRecord& s, const PrimitiveRecord& w) {
  const Vec a = toVec(s.a), b = toVec(s.b), c = toVec(w.a), d = toVec(w.b);
  const Vec ab = sub(b, a), cd = sub(d, c);
  if (strictlyApart(cross(ab, sub(c, a)), cross(ab, sub(d, a))) &&
      strictlyApart(cross(cd, sub(a, c)), cross(cd, sub(b, c))))
    return 0.0f;
  return std::min(std::min(pointSegment(a, c, d), pointSegment(b, c, d)),
                  std::min(pointSegment(c, a, b), pointSegment(d, a, b)));
}

// What the exact distance needs of a primitive, packed for the cell search.
struct DistancePrim {
  Vec a, b;
  Vec ab;        // segment: b - a
  float l2;      // segment: |b - a|^2
  Vec centre;    // arc
  Vec ra, rb;    // arc: turn * (a - centre), turn * (b - centre), for the wedge test
  float radius;  // > 0 only for arcs
};

DistancePrim distancePrimOf(const PrimitiveRecord& p) {
  DistancePrim d;
  d.a = toVec(p.a);
  d.b = toVec(p.b);
  d.ab = sub(d.b, d.a);
  d.l2 = dot(d.ab, d.ab);
  d.centre = toVec(p.centre);
  d.radius = p.arc && p.radius > 0.0f ? p.radius : 0.0f;
  const Vec ra = sub(d.a, d.centre), rb = sub(d.b, d.centre);
  d.ra = {p.turn * ra.x, p.turn * ra.y};
  d.rb = {p.turn * rb.x, p.turn * rb.y};
  return d;
}

// Exact distance from q to the primitive, as the line shader measures it: to the arc's
// circle inside its wedge, else to the nearer end point; to the segment. Returns a value
// above limit (not necessarily the distance) when the distance is surely above it.
inline float primitiveDistance(const DistancePrim& p, Vec q, float limit2 = kHugeExtent) {
  if (p.radius > 0.0f) {
    const Vec v = sub(q, p.centre);
    if (cross(p.ra, v) >= 0.0f && cross(v, p.rb) >= 0.0f) return std::fabs(len(v) - p.radius);
    const Vec qa = sub(q, p.a), qb = sub(q, p.b);
    const float d2 = std::min(dot(qa, qa), dot(qb, qb));
    return d2 > limit2 ? kHugeExtent : std::sqrt(d2);
  }
  const Vec qa = sub(q, p.a);
  float t = p.l2 > 0.0f ? dot(qa, p.ab) / p.l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vec r = sub(q, Vec{p.a.x + p.ab.x * t, p.a.y + p.ab.y * t});
  const float d2 = dot(r, r);
  return d2 > limit2 ? kHugeExtent : std::sqrt(d2);
}

// The same primitives as structure of arrays, four per step: the cell search measures
// every gathered primitive at every cell centre, and four lanes at a time cost about what
// one distance costs alone. Each lane performs exactly the scalar operations of
// primitiveDistance (no limit), so the distances, and with them the lists, are bit for bit
// the same. Padding lanes are zero-length segments at the origin.
struct DistanceLanes {
  enum Field {
    kAx,
    kAy,
    kBx,
    kBy,
    kAbx,
    kAby,
    kL2,
    kCx,
    kCy,
    kRax,
    kRay,
    kRbx,
    kRby,
    kRadius,
    kFields
  };
  std::vector<float> data;  // kFields rows of stride floats
  size_t stride = 0;

  void reset(size_t count) {
    stride = (count + 3 + 3) & ~size_t(3);  // a step may start at any lane below count
    data.assign(kFields * stride, 0.0f);
  }
  float* row(Field f) { return data.data() + size_t(f) * stride; }
  const float* row(Field f) const { return data.data() + size_t(f) * stride; }
  void set(size_t i, const DistancePrim& p) {
    const float values[kFields] = {p.a.x,  p.a.y,  p.b.x,      p.b.y,      p.ab.x,
                                   p.ab.y, p.l2,   p.centre.x, p.centre.y, p.ra.x,
                                   p.ra.y, p.rb.x, p.rb.y,     p.radius};
    for (int f = 0; f < kFields; ++f) data[size_t(f) * stride + i] = values[f];
  }

  // Distances from q of lanes first to first + 3 (first below the count) into out.
  void measure4(size_t first, Vec q, float* out) const {
#ifdef MAROVESQUE_GRID_SSE2
    auto load = [&](Field f) { return _mm_loadu_ps(row(f) + first); };
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 qx = _mm_set1_ps(q.x), qy = _mm_set1_ps(q.y);
    const __m128 ax = load(kAx), ay = load(kAy), abx = load(kAbx), aby = load(kAby);
    const __m128 l2 = load(kL2);
    // Segment: the parameter clamped to [0, 1] (0 for a zero-length chord).
    const __m128 qax = _mm_sub_ps(qx, ax), qay = _mm_sub_ps(qy, ay);
    __m128 t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(qax, abx), _mm_mul_ps(qay, aby)), l2);
    t = _mm_and_ps(_mm_cmpgt_ps(l2, zero), t);
    t = _mm_min_ps(_mm_max_ps(t, zero), one);
    const __m128 rx = _mm_sub_ps(qx, _mm_add_ps(ax, _mm_mul_ps(abx, t)));
    const __m128 ry = _mm_sub_ps(qy, _mm_add_ps(ay, _mm_mul_ps(aby, t)));
    const __m128 segment = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)));
    // Arc: the circle inside the wedge, else the nearer end point.
    const __m128 radius = load(kRadius);
    const __m128 vx = _mm_sub_ps(qx, load(kCx)), vy = _mm_sub_ps(qy, load(kCy));
    const __m128 c1 = _mm_sub_ps(_mm_mul_ps(load(kRax), vy), _mm_mul_ps(load(kRay), vx));
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(vx, load(kRby)), _mm_mul_ps(vy, load(kRbx)));
    const __m128 inWedge = _mm_and_ps(_mm_cmpge_ps(c1, zero), _mm_cmpge_ps(c2, zero));
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 ring = _mm_and_ps(
        absMask,
        _mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy))), radius));
    const __m128 qbx = _mm_sub_ps(qx, load(kBx)), qby = _mm_sub_ps(qy, load(kBy));
    const __m128 da = _mm_add_ps(_mm_mul_ps(qax, qax), _mm_mul_ps(qay, qay));
    const __m128 db = _mm_add_ps(_mm_mul_ps(qbx, qbx), _mm_mul_ps(qby, qby));
    const __m128 ends = _mm_sqrt_ps(_mm_min_ps(da, db));
    const __m128 arc = _mm_or_ps(_mm_and_ps(inWedge, ring), _mm_andnot_ps(inWedge, ends));
    const __m128 isArc = _mm_cmpgt_ps(radius, zero);
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(isArc, arc), _mm_andnot_ps(isArc, segment)));
#else
    for (size_t k = 0; k < 4; ++k) {
      const size_t i = first + k;
      DistancePrim p;
      p.a = {row(kAx)[i], row(kAy)[i]};
      p.b = {row(kBx)[i], row(kBy)[i]};
      p.ab = {row(kAbx)[i], row(kAby)[i]};
      p.l2 = row(kL2)[i];
      p.centre = {row(kCx)[i], row(kCy)[i]};
      p.ra = {row(kRax)[i], row(kRay)[i]};
      p.rb = {row(kRbx)[i], row(kRby)[i]};
      p.radius = row(kRadius)[i];
      out[k] = primitiveDistance(p, q);
    }
#endif
  }
};

// Per primitive: the quad bounds in its own frame (x along the chord from a, y along the
// left normal, towards the inside) and what the neighbour search needs.
struct Quad {
  Vec d, n;  // unit chord direction and left normal
  float chord;
  float depthIn;
  float startReach, endReach;
  float x0, x1, y0, y1;
};

// Depth (px) beyond which no primitive of the unit at `first` owns a pixel on its inside, or
// kHugeExtent when that is not known. In a convex ring a pixel on the inside of its owner's
// line lies inside the unit (behind a corner the tie goes to the neighbour, whose line is the
// farther), so a circle around it as wide as its distance to the owner fits in the unit: the
// depth is at most half the unit's smallest width, which is its smallest inside depth.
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

Quad quadOf(const PrimitiveRecord& p, const std::vector<UnitRecord>& units, float rIn, float rOut,
            float ownedDepth) {
  Quad q;
  const Vec ab = sub(toVec(p.b), toVec(p.a));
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
bool neighbourTakesEnd(const Quad& q, Vec a, Vec at, const PrimitiveRecord& nb, Vec along,
                       float trim, float bound, float sign) {
  if (nb.arc || !(std::fabs(trim) > 0.0f) || !(std::fabs(trim) <= kMaxTaperTrim)) return false;
  const float reach = nb.length - kFootMargin;
  for (const float y : {q.y0, q.y1}) {
    // The bisector's point at this y, limited to the quad, and the quad's corner.
    const float bis = sign > 0 ? std::min(q.chord - y * trim, bound) : std::max(y * trim, bound);
    for (const float x : {bis, bound}) {
      const Vec p{a.x + q.d.x * x + q.n.x * y, a.y + q.d.y * x + q.n.y * y};
      if (!(dot(sub(p, at), along) <= reach)) return false;
    }
  }
  return true;
}

// The along bounds of a tapered quad at a given y, as the vertex stage computes them.
void taperedBounds(const Quad& q, int flags, float startTrim, float endTrim, float y, float& lo,
                   float& hi) {
  lo = flags & 1 ? y * startTrim - kQuadPad : q.x0;
  hi = flags & 2 ? q.chord - y * endTrim + kQuadPad : q.x1;
}

// Taper flags of a segment's quad; moves y0 or y1 in to where its two ends meet.
int taperQuad(const PrimitiveRecord& p, const std::vector<PrimitiveRecord>& prims, Quad& q) {
  if (p.arc) return 0;
  const Vec a = toVec(p.a), b = toVec(p.b);
  const PrimitiveRecord& before = prims[size_t(p.prev)];
  const PrimitiveRecord& after = prims[size_t(p.next)];
  const Vec back = sub(toVec(before.a), toVec(before.b));
  const Vec ahead = sub(toVec(after.b), toVec(after.a));
  const float lb = len(back), la = len(ahead);
  int flags = 0;
  if (lb > 0.0f &&
      neighbourTakesEnd(q, a, a, before, {back.x / lb, back.y / lb}, p.startTrim, q.x0, -1.0f))
    flags |= 1;
  if (la > 0.0f &&
      neighbourTakesEnd(q, a, b, after, {ahead.x / la, ahead.y / la}, p.endTrim, q.x1, 1.0f))
    flags |= 2;
  if (flags == 0) return 0;
  // lo - hi is convex in y: where it turns positive at one edge of the band, the ends have
  // met inside it and the band ends there (the vertex stage joins ends that still cross).
  auto gap = [&](float y) {
    float lo, hi;
    taperedBounds(q, flags, p.startTrim, p.endTrim, y, lo, hi);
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

struct Candidate {
  float distance;
  int32_t index;
  bool operator<(const Candidate& o) const {
    return distance < o.distance || (distance == o.distance && index < o.index);
  }
};

// Bounding-volume hierarchy over the grown boxes of one unit's primitives.
struct BvhNode {
  Box box;
  int32_t first, count;  // leaf range into order when count > 0
  int32_t left, right;   // children otherwise
};

struct Bvh {
  std::vector<BvhNode> nodes;
  std::vector<int32_t> order;  // global primitive indices

  void build(const std::vector<Box>& boxes, size_t first, size_t count) {
    nodes.clear();
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = int32_t(first + i);
    grownBoxes = &boxes;
    base = first;
    nodes.reserve(2 * count / 4 + 2);
    buildNode(0, int32_t(count));
  }

 private:
  const std::vector<Box>* grownBoxes = nullptr;
  size_t base = 0;

  const Box& boxOf(int32_t prim) const { return (*grownBoxes)[size_t(prim) - base]; }

  int32_t buildNode(int32_t first, int32_t count) {
    const int32_t id = int32_t(nodes.size());
    nodes.push_back({});
    Box box{kHugeExtent, kHugeExtent, -kHugeExtent, -kHugeExtent};
    for (int32_t i = first; i < first + count; ++i) {
      const Box& b = boxOf(order[size_t(i)]);
      box = {std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX),
             std::max(box.maxY, b.maxY)};
    }
    nodes[size_t(id)].box = box;
    if (count <= 4) {
      nodes[size_t(id)].first = first;
      nodes[size_t(id)].count = count;
      nodes[size_t(id)].left = nodes[size_t(id)].right = -1;
      return id;
    }
    const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
    // Twice the centre (min + max) orders the same; ties go by index so that the tree,
    // and with it the order of every cell list, never depends on the sorting routine.
    auto key = [&](int32_t prim) {
      const Box& b = boxOf(prim);
      return alongX ? b.minX + b.maxX : b.minY + b.maxY;
    };
    const int32_t half = count / 2;
    auto begin = order.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](int32_t a, int32_t b) {
      const float ka = key(a), kb = key(b);
      return ka < kb || (ka == kb && a < b);
    });
    const int32_t left = buildNode(first, half);
    const int32_t right = buildNode(first + half, count - half);
    nodes[size_t(id)].first = 0;
    nodes[size_t(id)].count = 0;
    nodes[size_t(id)].left = left;
    nodes[size_t(id)].right = right;
    return id;
  }
};

struct UnitGrid {
  size_t first = 0, count = 0;  // the unit's primitives
  Vec origin{0, 0};
  float cell = 1.0f;
  int32_t columns = 0, rows = 0;
  float margin = 0.0f;
};

using WorkerResult = GridWorkerScratch;

// A primitive's frame for the owned extents: start point (px), chord direction, left
// normal, and h_p (px).
struct Frame {
  Vec a, d, n;
  float h;
};

class CellFiller {
 public:
  CellFiller(const std::vector<Frame>& frames, const std::vector<DistancePrim>& dist,
             const Bvh& bvh, const DistanceLanes& tree, const UnitGrid& grid)
      : frames_(frames), dist_(dist), bvh_(bvh), grid_(grid), tree_(tree) {}

  void run(WorkerResult& out) {
    const size_t columns = size_t(grid_.columns);
    out.cells.assign(2 * columns * size_t(out.rowEnd - out.rowBegin), 0.0f);
    out.entries.clear();
    out.owned.assign(grid_.count, OwnedExtent{});
    int32_t rowStartHint = -1;
    for (int32_t row = out.rowBegin; row < out.rowEnd; ++row) {
      int32_t hint = rowStartHint;
      const float y = grid_.origin.y + (float(row) + 0.5f) * grid_.cell;
      for (int32_t begin = 0; begin < grid_.columns; begin += kBlockCells) {
        const int32_t end = std::min(grid_.columns, begin + kBlockCells);
        hint = gatherBlock(begin, end, y, hint);
        if (begin == 0) rowStartHint = hint;
        for (int32_t col = begin; col < end; ++col) {
          const Vec q{grid_.origin.x + (float(col) + 0.5f) * grid_.cell, y};
          const size_t before = out.entries.size();
          fillCell(q, out);
          const size_t cell = size_t(row - out.rowBegin) * columns + size_t(col);
          out.cells[2 * cell] = float(before);
          out.cells[2 * cell + 1] = float(out.entries.size() - before);
        }
      }
    }
  }

 private:
  // Cells are filled in blocks along a row. For the block's middle point Q, half-span s and
  // nearest distance N(Q), every primitive that a cell of the block lists lies within
  // N(Q) + 2s + margin of Q (a cell centre is at most s from Q, which moves any distance by
  // at most s). One hierarchy walk per block gathers those, in walk order; each cell then
  // only measures them.
  static constexpr int32_t kBlockCells = 4;

  // Slack so that rounding in the distances can never hide an entry: what is listed
  // depends only on the nearest distances, never on the hint or the block.
  static float slacked(float r) { return r + 0.01f + r * 1e-5f; }

  // Returns the primitive nearest to the block's middle, the hint for the next block.
  int32_t gatherBlock(int32_t begin, int32_t end, float y, int32_t hint) {
    const Vec q{grid_.origin.x + 0.5f * float(begin + end) * grid_.cell, y};
    const float span = float(end - 1 - begin) * grid_.cell;  // twice the half-span
    float bound;
    if (hint >= 0) {
      bound = primitiveDistance(dist_[size_t(hint) - grid_.first], q);
    } else {
      bound = kHugeExtent;
      for (const DistancePrim& p : dist_) bound = std::min(bound, primitiveDistance(p, q));
    }
    const float prune = slacked(bound + span + grid_.margin);
    const float prune2 = prune * prune;
    leaves_.clear();
    stack_.clear();
    stack_.push_back(0);
    Candidate best{kHugeExtent, -1};
    while (!stack_.empty()) {
      const BvhNode& node = bvh_.nodes[size_t(stack_.back())];
      stack_.pop_back();
      if (boxDistance2(node.box, q) > prune2) continue;
      if (node.count == 0) {
        stack_.push_back(node.right);  // popped second: the left child is walked first
        stack_.push_back(node.left);
        continue;
      }
      // A leaf holds at most four primitives, stored contiguously in walk order: one step
      // of the lanes measures them all.
      float distance[4];
      tree_.measure4(size_t(node.first), q, distance);
      float nearest = kHugeExtent;
      for (int32_t k = 0; k < node.count; ++k) {
        nearest = std::min(nearest, distance[k]);
        const Candidate c{distance[k], bvh_.order[size_t(node.first + k)]};
        if (c < best) best = c;
      }
      if (nearest <= prune) leaves_.push_back({node.box, nearest, node.first, node.count});
    }
    // Whole leaves are kept: measuring a primitive that no cell of the block lists costs
    // less than sorting it out, and cannot change what is listed.
    const float keep = slacked(best.distance + span + grid_.margin);
    size_t kept = 0;
    for (const Leaf& leaf : leaves_)
      if (leaf.nearest <= keep) leaves_[kept++] = leaf;
    leaves_.resize(kept);
    cellDistance_.resize(4 * kept);
    blockCentre_ = q;
    blockNearest_ = best.distance;
    return best.index;
  }

  // Lists the entries of the cell centred on q: every gathered primitive within the margin
  // of the nearest one, in walk order. Within the leaves left, measuring all four lanes is
  // cheaper than bounding which primitives need it.
  void fillCell(Vec q, WorkerResult& out) {
    if (leaves_.empty()) return;
    // The nearest distance at q is at most N(Q) + |q - Q|: a leaf whose box, or whose
    // nearest primitive seen from Q less |q - Q|, lies beyond that plus the margin holds
    // nothing for this cell.
    const float shift = len(sub(q, blockCentre_));
    const float reach = blockNearest_ + shift + grid_.margin;
    const float cutoff = slacked(reach);
    const float cutoff2 = cutoff * cutoff;
    float nearest = kHugeExtent;
    for (size_t j = 0; j < leaves_.size(); ++j) {
      const Leaf& leaf = leaves_[j];
      float* d = &cellDistance_[4 * j];
      if (leaf.nearest - shift > cutoff || boxDistance2(leaf.box, q) > cutoff2) {
        d[0] = d[1] = d[2] = d[3] = kHugeExtent;
        continue;
      }
      tree_.measure4(size_t(leaf.first), q, d);
      for (int32_t k = leaf.count; k < 4; ++k) d[k] = kHugeExtent;  // the next leaf's lanes
      nearest = std::min(nearest, std::min(std::min(d[0], d[1]), std::min(d[2], d[3])));
    }
    const float limit = nearest + grid_.margin;
    for (size_t j = 0; j < leaves_.size(); ++j) {
      const float* d = &cellDistance_[4 * j];
      for (int32_t k = 0; k < 4; ++k)
        if (d[k] <= limit) addEntry(bvh_.order[size_t(leaves_[j].first + k)], q, out);
    }
  }

  void addEntry(int32_t prim, Vec q, WorkerResult& out) {
    out.entries.push_back(prim);
    const size_t local = size_t(prim) - grid_.first;
    const Frame& f = frames_[local];
    const Vec rel = sub(q, f.a);
    const float along = dot(rel, f.d);
    const float across = dot(rel, f.n);
    // -(x + h) is exactly -x - h, so the negated maxima stay bit for bit the maxima.
    float* low = out.owned[local].low;
#ifdef MAROVESQUE_GRID_SSE2
    const __m128 v = _mm_sub_ps(_mm_set_ps(-across, across, -along, along), _mm_set1_ps(f.h));
    _mm_storeu_ps(low, _mm_min_ps(_mm_loadu_ps(low), v));
#else
    const float v[4] = {along - f.h, -along - f.h, across - f.h, -across - f.h};
    for (int i = 0; i < 4; ++i) low[i] = std::min(low[i], v[i]);
#endif
  }

  const std::vector<Frame>& frames_;
  const std::vector<DistancePrim>& dist_;
  const Bvh& bvh_;
  const UnitGrid& grid_;
  const DistanceLanes& tree_;  // the unit's primitives in the hierarchy's leaf order
  struct Leaf {
    Box box;
    float nearest;  // from the block's middle (px)
    int32_t first, count;
  };
  Vec blockCentre_{0, 0};
  float blockNearest_ = 0.0f;
  std::vector<Leaf> leaves_;         // gathered, in walk order
  std::vector<float> cellDistance_;  // four per leaf, at the current cell (px)
  std::vector<int32_t> stack_;
};

int hardwareThreads(const GridOptions& options) {
  int n = options.hardwareThreads > 0 ? options.hardwareThreads
                                      : int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxGridWorkers);
}

// Builds the grid of one complex unit; false (nothing changed) when it is refused.
bool buildUnitGrid(const PrimitiveSet& set, std::vector<Quad>& quads, size_t first, size_t count,
                   int32_t unit, const GridOptions& options, AccelGrid& out) {
  if (unit < 0 || unit >= kMaxUnits) return false;
  std::vector<Box> boxes(count);
  std::vector<DistancePrim> dist(count);
  Box extent{kHugeExtent, kHugeExtent, -kHugeExtent, -kHugeExtent};
  for (size_t i = 0; i < count; ++i) {
    const PrimitiveRecord& p = set.prims[first + i];
    const Quad& q = quads[first + i];
    boxes[i] = chordBox(p, p.bulge);
    dist[i] = distancePrimOf(p);
    for (float x : {q.x0, q.x1})
      for (float y : {q.y0, q.y1}) {
        const float cx = p.a.x + x * q.d.x + y * q.n.x;
        const float cy = p.a.y + x * q.d.y + y * q.n.y;
        extent = {std::min(extent.minX, cx), std::min(extent.minY, cy), std::max(extent.maxX, cx),
                  std::max(extent.maxY, cy)};
      }
  }
  if (!(extent.maxX > extent.minX) || !(extent.maxY > extent.minY)) return false;

  UnitGrid grid;
  grid.first = first;
  grid.count = count;
  grid.origin = {extent.minX - 1.0f, extent.minY - 1.0f};
  double width = double(extent.maxX + 1.0f - grid.origin.x);
  double height = double(extent.maxY + 1.0f - grid.origin.y);
  const double s = std::sqrt(width * height / kTargetCellsPerUnit);
  double cell = 1.0;
  if (s > 1.0) {
    cell = s;
    width /= s;
    height /= s;
  }
  grid.cell = float(cell);
  grid.columns = std::max(1, int32_t(std::ceil(width)));
  grid.rows = std::max(1, int32_t(std::ceil(height)));
  const size_t cellCount = size_t(grid.columns) * size_t(grid.rows);
  const size_t firstCell = out.cells.size() / 2;
  if (firstCell + cellCount > kMaxCells) return false;
  // A point of the cell is within half a diagonal of the centre, so whatever is nearest
  // there is within one diagonal of the centre's nearest distance.
  grid.margin = grid.cell * (2.0f * 0.70710677f) + 0.05f;
  ++out.griddedUnits;

  Bvh bvh;
  bvh.build(boxes, first, count);
  std::vector<Frame> frames(count);
  for (size_t i = 0; i < count; ++i) {
    const Quad& q = quads[first + i];
    // Half the width of a cell's shadow on the primitive's axes.
    const float h = 0.5f * grid.cell * (std::fabs(q.d.x) + std::fabs(q.d.y));
    frames[i] = {toVec(set.prims[first + i].a), q.d, q.n, h};
  }
  DistanceLanes tree;
  tree.reset(count);
  for (size_t i = 0; i < count; ++i) tree.set(i, dist[size_t(bvh.order[i]) - first]);

  const int threads = cellCount <= kSerialCells ? 1 : hardwareThreads(options);
  const int32_t workers = std::min(grid.rows, int32_t(threads));
  if (out.workers.size() < size_t(workers)) out.workers.resize(size_t(workers));
  std::vector<WorkerResult>& results = out.workers;
  for (int32_t j = 0; j < workers; ++j) {
    results[size_t(j)].rowBegin = grid.rows * j / workers;
    results[size_t(j)].rowEnd = grid.rows * (j + 1) / workers;
  }
  auto work = [&](size_t j) {
    CellFiller filler(frames, dist, bvh, tree, grid);
    filler.run(results[j]);
  };
  std::vector<std::thread> threadsRunning;
  threadsRunning.reserve(size_t(workers));
  for (size_t j = 1; j < size_t(workers); ++j) threadsRunning.emplace_back(work, j);
  work(0);
  for (std::thread& t : threadsRunning) t.join();

  std::vector<OwnedExtent> owned(count);
  out.cells.resize(2 * (firstCell + cellCount), 0.0f);
  size_t total = out.lists.size();
  for (int32_t j = 0; j < workers; ++j) total += results[size_t(j)].entries.size();
  out.lists.reserve(total);
  for (int32_t j = 0; j < workers; ++j) {
    const WorkerResult& r = results[size_t(j)];
    const float listBase = float(out.lists.size());
    const size_t cellBase = firstCell + size_t(r.rowBegin) * size_t(grid.columns);
    for (size_t c = 0; c < r.cells.size() / 2; ++c) {
      out.cells[2 * (cellBase + c)] = r.cells[2 * c] + listBase;
      out.cells[2 * (cellBase + c) + 1] = r.cells[2 * c + 1];
    }
    for (int32_t e : r.entries) out.lists.push_back(float(e));
    for (size_t i = 0; i < count; ++i) {
      const OwnedExtent& w = r.owned[i];
      OwnedExtent& o = owned[i];
      for (int k = 0; k < 4; ++k) o.low[k] = std::min(o.low[k], w.low[k]);
    }
  }

  for (size_t i = 0; i < count; ++i) {
    Quad& q = quads[first + i];
    const OwnedExtent& o = owned[i];
    q.x0 = std::max(q.x0, o.low[0]);
    q.x1 = std::min(q.x1, -o.low[1]);
    q.y0 = std::max(q.y0, o.low[2]);
    q.y1 = std::min(q.y1, -o.low[3]);
    if (!(q.x0 <= q.x1) || !(q.y0 <= q.y1)) q.x0 = q.x1 = q.y0 = q.y1 = 0.0f;
    out.neighbourCount[first + i] = 0;
  }

  float* record = &out.gridRecords[8 * size_t(unit)];
  record[0] = grid.origin.x;
  record[1] = grid.origin.y;
  record[2] = float(1.0 / cell);
  record[3] = float(grid.columns);
  record[4] = float(grid.rows);
  record[5] = float(firstCell);
  record[6] = record[7] = 0.0f;
  return true;
}
}  // namespace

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
  out.gridRecords.assign(size_t(kGridRecordFloats), 0.0f);
  out.cells.clear();
  out.lists.clear();
  out.griddedUnits = 0;

  std::vector<Quad> quads(n);
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && set.prims[end].unit == set.prims[first].unit) ++end;
    const float ownedDepth = ownedDepthBound(set.prims, first, end);
    for (size_t k = first; k < end; ++k)
      quads[k] = quadOf(set.prims[k], set.units, insideReach, outsideReach, ownedDepth);
    first = end;
  }

  std::vector<Candidate> candidates;
  std::vector<Box> chords;
  for (size_t first = 0; first < n;) {
    const int32_t unit = set.prims[first].unit;
    size_t end = first + 1;
    while (end < n && set.prims[end].unit == unit) ++end;

    chords.resize(end - first);
    for (size_t k = first; k < end; ++k) chords[k - first] = chordBox(set.prims[k], 0.0f);
    bool complex = false;
    for (size_t s = first; s < end; ++s) {
      const PrimitiveRecord& ps = set.prims[s];
      const Quad& qs = quads[s];
      const float across =
          std::max(outsideReach + kQuadPad + ps.bulge, qs.depthIn + kQuadPad + ps.bulge);
      const float along = std::max(qs.startReach, qs.endReach);
      const float search = 2.0f * std::sqrt(across * across + along * along) + 2.0f;
      const Box grown = chordBox(ps, ps.bulge + search + kSearchPad);
      candidates.clear();
      for (size_t w = first; w < end; ++w) {
        if (w == s || !touches(grown, chords[w - first])) continue;
        const PrimitiveRecord& pw = set.prims[w];
        const float gap = std::max(chordDistance(ps, pw) - ps.bulge - pw.bulge, 0.0f);
        if (gap <= search) candidates.push_back({gap, int32_t(w)});
      }
      // A grid replaces the unit's lists, so they are needed only when it is refused (which
      // changes nothing): the rest of the search is skipped once the grid stands.
      if (candidates.size() > size_t(kMaxNeighbours) && !complex) {
        complex = true;
        if (buildUnitGrid(set, quads, first, end - first, unit, options, out)) break;
      }
      const size_t keep = std::min(candidates.size(), size_t(kMaxNeighbours));
      std::partial_sort(candidates.begin(), candidates.begin() + keep, candidates.end());
      out.neighbourCount[s] = int32_t(keep);
      for (size_t i = 0; i < keep; ++i)
        out.neighbours[s * kMaxNeighbours + i] = candidates[i].index;
    }
    first = end;
  }
  out.maxNeighbours = 0;
  for (size_t k = 0; k < n; ++k) {
    out.maxNeighbours = std::max(out.maxNeighbours, out.neighbourCount[k]);
    if (out.neighbourCount[k] == 0)
      std::fill_n(out.neighbours.begin() + k * kMaxNeighbours, kMaxNeighbours, -1);
  }

  out.instances.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    Quad& q = quads[k];
    // Gridded units keep the quads clipped to their cells.
    const size_t record = 8 * size_t(p.unit) + 2;
    const bool gridded =
        p.unit < 0 || record >= out.gridRecords.size() || out.gridRecords[record] > 0.0f;
    const int taper = gridded ? 0 : taperQuad(p, set.prims, q);
    out.instances[k] = {{p.a.x, p.a.y, p.b.x, p.b.y},
                        {float(k), float(p.unit), p.bulge, q.y1 - p.bulge},
                        {-q.x0, q.x1 - q.chord, -q.y0 - p.bulge,
                         (taper & 1 ? kTaperStart : 0.0f) + (taper & 2 ? kTaperEnd : 0.0f)}};
  }
}

#include "scene/accel_grid.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
constexpr float kQuadPad = 1.5f;       // px around every quad for anti-aliasing
constexpr float kMaxTrimReach = 2.5f;  // a sharp corner's quad reaches at most this per px
constexpr float kSearchPad = 64.0f;    // px added to the box test before exact distances
constexpr size_t kSerialCells = 4095;  // grids up to this size are built on one thread
constexpr float kHugeExtent = 1e30f;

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

// Per primitive: the quad bounds in its own frame (x along the chord from a, y along the
// left normal, towards the inside) and what the neighbour search needs.
struct Quad {
  Vec d, n;  // unit chord direction and left normal
  float chord;
  float depthIn;
  float startReach, endReach;
  float x0, x1, y0, y1;
};

Quad quadOf(const PrimitiveRecord& p, const std::vector<UnitRecord>& units, float rIn, float rOut) {
  Quad q;
  const Vec ab = sub(toVec(p.b), toVec(p.a));
  q.chord = std::max(len(ab), 0.0001f);
  q.d = {ab.x / q.chord, ab.y / q.chord};
  q.n = {-q.d.y, q.d.x};
  float depth = std::min(p.insideDepth, rIn);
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

class CellFiller {
 public:
  CellFiller(const PrimitiveSet& set, const std::vector<Quad>& quads, const std::vector<Box>& boxes,
             const std::vector<DistancePrim>& dist, const Bvh& bvh, const UnitGrid& grid)
      : set_(set), quads_(quads), boxes_(boxes), dist_(dist), bvh_(bvh), grid_(grid) {}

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
    // Slack so that rounding in the distances can never hide an entry: what is listed
    // depends only on the nearest distances, never on the hint or the block.
    auto slacked = [](float r) { return r + 0.01f + r * 1e-5f; };
    const float prune = slacked(bound + span + grid_.margin);
    const float prune2 = prune * prune;
    block_.clear();
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
      const BvhNode& node = bvh_.nodes[size_t(stack_.back())];
      stack_.pop_back();
      if (boxDistance2(node.box, q) > prune2) continue;
      if (node.count == 0) {
        stack_.push_back(node.right);  // popped second: the left child is walked first
        stack_.push_back(node.left);
        continue;
      }
      for (int32_t i = node.first; i < node.first + node.count; ++i) {
        const int32_t prim = bvh_.order[size_t(i)];
        const size_t local = size_t(prim) - grid_.first;
        if (boxDistance2(boxes_[local], q) > prune2) continue;
        const float distance = primitiveDistance(dist_[local], q, prune2);
        if (distance <= prune) block_.push_back({distance, prim});
      }
    }
    Candidate best{kHugeExtent, -1};
    for (const Candidate& c : block_)
      if (c < best) best = c;
    const float keep = slacked(best.distance + span + grid_.margin);
    size_t kept = 0;
    blockDistance_.clear();
    for (const Candidate& c : block_)
      if (c.distance <= keep) {
        blockDistance_.push_back(c.distance);
        block_[kept++] = c;
      }
    block_.resize(kept);
    blockCentre_ = q;
    blockNearest_ = best.distance;
    return best.index;
  }

  // Lists the entries of the cell centred on q: every gathered primitive within the margin
  // of the nearest one, in walk order.
  void fillCell(Vec q, WorkerResult& out) {
    // A primitive farther than nearest(Q) + 2|q - Q| + margin from Q cannot be within the
    // margin of q's nearest: only the others are measured.
    const float shift = len(sub(q, blockCentre_));
    const float reach = blockNearest_ + 2.0f * shift + grid_.margin;
    const float skip = reach + 0.01f + reach * 1e-5f;
    Candidate best{kHugeExtent, -1};
    for (size_t i = 0; i < block_.size(); ++i) {
      Candidate& c = block_[i];
      c.distance = blockDistance_[i] <= skip
                       ? primitiveDistance(dist_[size_t(c.index) - grid_.first], q)
                       : kHugeExtent;
      if (c < best) best = c;
    }
    if (best.index < 0) return;
    const float limit = best.distance + grid_.margin;
    for (const Candidate& c : block_) {
      if (!(c.distance <= limit)) continue;  // also skips the unmeasured ones
      out.entries.push_back(c.index);
      const size_t local = size_t(c.index) - grid_.first;
      const Quad& quad = quads_[size_t(c.index)];
      const PrimitiveRecord& p = set_.prims[size_t(c.index)];
      const Vec rel = sub(q, toVec(p.a));
      const float along = dot(rel, quad.d);
      const float across = dot(rel, quad.n);
      // Half the width of a cell's shadow on the primitive's axes.
      const float h = 0.5f * grid_.cell * (std::fabs(quad.d.x) + std::fabs(quad.d.y));
      OwnedExtent& e = out.owned[local];
      e.alongMin = std::min(e.alongMin, along - h);
      e.alongMax = std::max(e.alongMax, along + h);
      e.acrossMin = std::min(e.acrossMin, across - h);
      e.acrossMax = std::max(e.acrossMax, across + h);
    }
  }

  const PrimitiveSet& set_;
  const std::vector<Quad>& quads_;
  const std::vector<Box>& boxes_;
  const std::vector<DistancePrim>& dist_;
  const Bvh& bvh_;
  const UnitGrid& grid_;
  std::vector<Candidate> block_;
  std::vector<float> blockDistance_;  // distance of each gathered primitive from the middle
  Vec blockCentre_{0, 0};
  float blockNearest_ = 0.0f;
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

  const int threads = cellCount <= kSerialCells ? 1 : hardwareThreads(options);
  const int32_t workers = std::min(grid.rows, int32_t(threads));
  if (out.workers.size() < size_t(workers)) out.workers.resize(size_t(workers));
  std::vector<WorkerResult>& results = out.workers;
  for (int32_t j = 0; j < workers; ++j) {
    results[size_t(j)].rowBegin = grid.rows * j / workers;
    results[size_t(j)].rowEnd = grid.rows * (j + 1) / workers;
  }
  auto work = [&](size_t j) {
    CellFiller filler(set, quads, boxes, dist, bvh, grid);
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
      o.alongMin = std::min(o.alongMin, w.alongMin);
      o.alongMax = std::max(o.alongMax, w.alongMax);
      o.acrossMin = std::min(o.acrossMin, w.acrossMin);
      o.acrossMax = std::max(o.acrossMax, w.acrossMax);
    }
  }

  for (size_t i = 0; i < count; ++i) {
    Quad& q = quads[first + i];
    const OwnedExtent& o = owned[i];
    q.x0 = std::max(q.x0, o.alongMin);
    q.x1 = std::min(q.x1, o.alongMax);
    q.y0 = std::max(q.y0, o.acrossMin);
    q.y1 = std::min(q.y1, o.acrossMax);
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
  for (size_t k = 0; k < n; ++k)
    quads[k] = quadOf(set.prims[k], set.units, insideReach, outsideReach);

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
      if (candidates.size() > size_t(kMaxNeighbours)) complex = true;
      const size_t keep = std::min(candidates.size(), size_t(kMaxNeighbours));
      std::partial_sort(candidates.begin(), candidates.begin() + keep, candidates.end());
      out.neighbourCount[s] = int32_t(keep);
      for (size_t i = 0; i < keep; ++i)
        out.neighbours[s * kMaxNeighbours + i] = candidates[i].index;
    }
    // A grid replaces the lists; without one the 32 nearest are the best the shader gets.
    if (complex) buildUnitGrid(set, quads, first, end - first, unit, options, out);
    first = end;
  }
  for (size_t k = 0; k < n; ++k)
    if (out.neighbourCount[k] == 0)
      std::fill_n(out.neighbours.begin() + k * kMaxNeighbours, kMaxNeighbours, -1);

  out.instances.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    const Quad& q = quads[k];
    out.instances[k] = {{p.a.x, p.a.y, p.b.x, p.b.y},
                        {float(k), float(p.unit), p.bulge, q.y1 - p.bulge},
                        {-q.x0, q.x1 - q.chord, -q.y0 - p.bulge, 0.0f}};
  }
}

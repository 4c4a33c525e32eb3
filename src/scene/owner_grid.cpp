#include "scene/owner_grid.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "scene/neighbour_lists.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MAROVESQUE_GRID_SSE2 1
#endif

namespace {
constexpr size_t kSerialCells = 4095;  // grids up to this size are built on one thread

DistancePrim distancePrimOf(const PrimitiveRecord& p) {
  DistancePrim d;
  d.a = p.a;
  d.b = p.b;
  d.ab = sub(d.b, d.a);
  d.l2 = dot(d.ab, d.ab);
  d.centre = p.centre;
  d.radius = p.arc && p.radius > 0.0f ? p.radius : 0.0f;
  const Vec2 ra = sub(d.a, d.centre), rb = sub(d.b, d.centre);
  d.ra = {p.turn * ra.x, p.turn * ra.y};
  d.rb = {p.turn * rb.x, p.turn * rb.y};
  return d;
}

// Exact distance (px) from q to the primitive, as the line program measures it: to the
// arc's circle inside its wedge, else to the nearer end point; to the segment. Pairs with
// fxD2 in line.frag, which applies the same rule but keeps the square. Returns a value
// above limit (not necessarily the distance) when the distance is surely above it.
inline float primitiveDistance(const DistancePrim& p, Vec2 q, float limit2 = kHugeExtent) {
  if (p.radius > 0.0f) {
    const Vec2 v = sub(q, p.centre);
    if (cross(p.ra, v) >= 0.0f && cross(v, p.rb) >= 0.0f) return std::fabs(len(v) - p.radius);
    const Vec2 qa = sub(q, p.a), qb = sub(q, p.b);
    const float d2 = std::min(dot(qa, qa), dot(qb, qb));
    return d2 > limit2 ? kHugeExtent : std::sqrt(d2);
  }
  const Vec2 qa = sub(q, p.a);
  float t = p.l2 > 0.0f ? dot(qa, p.ab) / p.l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vec2 r = sub(q, Vec2{p.a.x + p.ab.x * t, p.a.y + p.ab.y * t});
  const float d2 = dot(r, r);
  return d2 > limit2 ? kHugeExtent : std::sqrt(d2);
}

// The same primitives as structure of arrays (DistanceLanes), four per step: the cell search
// measures every gathered primitive at every cell centre, and four lanes at a time cost about
// what one distance costs alone. Each lane performs exactly the scalar operations of
// primitiveDistance (no limit), so the distances, and with them the lists, are bit for bit
// the same. Padding lanes are zero-length segments at the origin.
enum LaneField {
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
  kLaneFields
};

const float* laneRow(const DistanceLanes& lanes, LaneField f) {
  return lanes.data.data() + size_t(f) * lanes.stride;
}

void resetLanes(DistanceLanes& lanes, size_t count) {
  lanes.stride = (count + 3 + 3) & ~size_t(3);  // a step may start at any lane below count
  lanes.data.assign(kLaneFields * lanes.stride, 0.0f);
}

void setLane(DistanceLanes& lanes, size_t i, const DistancePrim& p) {
  const float values[kLaneFields] = {p.a.x,  p.a.y,  p.b.x,      p.b.y,      p.ab.x,
                                     p.ab.y, p.l2,   p.centre.x, p.centre.y, p.ra.x,
                                     p.ra.y, p.rb.x, p.rb.y,     p.radius};
  for (int f = 0; f < kLaneFields; ++f) lanes.data[size_t(f) * lanes.stride + i] = values[f];
}

// Distances (px) from q of lanes first to first + 3 (first below the count) into out: four
// primitiveDistance at once.
inline void primitiveDistance4(const DistanceLanes& lanes, size_t first, Vec2 q, float* out) {
#ifdef MAROVESQUE_GRID_SSE2
  auto load = [&](LaneField f) { return _mm_loadu_ps(laneRow(lanes, f) + first); };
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
      absMask, _mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy))), radius));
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
    p.a = {laneRow(lanes, kAx)[i], laneRow(lanes, kAy)[i]};
    p.b = {laneRow(lanes, kBx)[i], laneRow(lanes, kBy)[i]};
    p.ab = {laneRow(lanes, kAbx)[i], laneRow(lanes, kAby)[i]};
    p.l2 = laneRow(lanes, kL2)[i];
    p.centre = {laneRow(lanes, kCx)[i], laneRow(lanes, kCy)[i]};
    p.ra = {laneRow(lanes, kRax)[i], laneRow(lanes, kRay)[i]};
    p.rb = {laneRow(lanes, kRbx)[i], laneRow(lanes, kRby)[i]};
    p.radius = laneRow(lanes, kRadius)[i];
    out[k] = primitiveDistance(p, q);
  }
#endif
}

// Builds the hierarchy over the unit's primitives first .. first + count - 1, whose grown
// boxes are boxes[0 .. count - 1]: leaves of at most four primitives, split at the median.
class BvhBuilder {
 public:
  BvhBuilder(Bvh& bvh, const std::vector<Box2>& boxes, size_t first)
      : nodes(bvh.nodes), order(bvh.order), grownBoxes(boxes), base(first) {}

  void build(size_t count) {
    nodes.clear();
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = int32_t(base + i);
    nodes.reserve(2 * count / 4 + 2);
    buildNode(0, int32_t(count));
  }

 private:
  std::vector<BvhNode>& nodes;
  std::vector<int32_t>& order;
  const std::vector<Box2>& grownBoxes;
  size_t base = 0;

  const Box2& boxOf(int32_t prim) const { return grownBoxes[size_t(prim) - base]; }

  int32_t buildNode(int32_t first, int32_t count) {
    const int32_t id = int32_t(nodes.size());
    nodes.push_back({});
    Box2 box{kHugeExtent, kHugeExtent, -kHugeExtent, -kHugeExtent};
    for (int32_t i = first; i < first + count; ++i) {
      const Box2& b = boxOf(order[size_t(i)]);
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
      const Box2& b = boxOf(prim);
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
  Vec2 origin{0, 0};
  float cell = 1.0f;
  int32_t columns = 0, rows = 0;
  float margin = 0.0f;
};

class CellFiller {
 public:
  // The working arrays are the worker's, borrowed for the filler's life (swapped: no copy,
  // no allocation), so that they keep their capacity from one build to the next.
  CellFiller(const std::vector<PrimitiveFrame>& frames, const std::vector<DistancePrim>& dist,
             const Bvh& bvh, const DistanceLanes& tree, const UnitGrid& grid,
             GridWorkerScratch& scratch)
      : frames_(frames), dist_(dist), bvh_(bvh), grid_(grid), tree_(tree), scratch_(scratch) {
    leaves_.swap(scratch_.leaves);
    cellDistance_.swap(scratch_.cellDistance);
    stack_.swap(scratch_.stack);
  }
  ~CellFiller() {
    leaves_.swap(scratch_.leaves);
    cellDistance_.swap(scratch_.cellDistance);
    stack_.swap(scratch_.stack);
  }
  CellFiller(const CellFiller&) = delete;
  CellFiller& operator=(const CellFiller&) = delete;

  // Fills the worker's rows: its cells, entries and owned extents.
  void run() {
    GridWorkerScratch& out = scratch_;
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
          const Vec2 q{grid_.origin.x + (float(col) + 0.5f) * grid_.cell, y};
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
    const Vec2 q{grid_.origin.x + 0.5f * float(begin + end) * grid_.cell, y};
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
      primitiveDistance4(tree_, size_t(node.first), q, distance);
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
    for (const GatheredLeaf& leaf : leaves_)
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
  void fillCell(Vec2 q, GridWorkerScratch& out) {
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
      const GatheredLeaf& leaf = leaves_[j];
      float* d = &cellDistance_[4 * j];
      if (leaf.nearest - shift > cutoff || boxDistance2(leaf.box, q) > cutoff2) {
        d[0] = d[1] = d[2] = d[3] = kHugeExtent;
        continue;
      }
      primitiveDistance4(tree_, size_t(leaf.first), q, d);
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

  void addEntry(int32_t prim, Vec2 q, GridWorkerScratch& out) {
    out.entries.push_back(prim);
    const size_t local = size_t(prim) - grid_.first;
    const PrimitiveFrame& f = frames_[local];
    const Vec2 rel = sub(q, f.a);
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

  const std::vector<PrimitiveFrame>& frames_;
  const std::vector<DistancePrim>& dist_;
  const Bvh& bvh_;
  const UnitGrid& grid_;
  const DistanceLanes& tree_;  // the unit's primitives in the hierarchy's leaf order
  Vec2 blockCentre_{0, 0};
  float blockNearest_ = 0.0f;
  std::vector<GatheredLeaf> leaves_;  // gathered, in walk order
  std::vector<float> cellDistance_;   // four per leaf, at the current cell (px)
  std::vector<int32_t> stack_;
  GridWorkerScratch& scratch_;  // the worker's results and working arrays
};

// Workers for a large grid: the threads asked for, or the hardware's, at most eight.
int workerThreads(int hardwareThreads) {
  int n = hardwareThreads > 0 ? hardwareThreads : int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxGridWorkers);
}
}  // namespace

bool buildOwnerGrid(const PrimitiveSet& set, size_t first, size_t end, int hardwareThreads,
                    std::vector<LineQuad>& quads, OwnerGridScratch& scratch,
                    std::vector<float>& gridRecords, std::vector<float>& cells,
                    std::vector<float>& lists) {
  const size_t count = end - first;
  const int32_t unit = set.prims[first].unit;
  if (unit < 0 || unit >= kMaxUnits) return false;
  std::vector<Box2>& boxes = scratch.boxes;
  std::vector<DistancePrim>& dist = scratch.prims;
  boxes.resize(count);
  dist.resize(count);
  Box2 extent{kHugeExtent, kHugeExtent, -kHugeExtent, -kHugeExtent};
  for (size_t i = 0; i < count; ++i) {
    const PrimitiveRecord& p = set.prims[first + i];
    const LineQuad& q = quads[first + i];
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
  const size_t firstCell = cells.size() / 2;
  if (firstCell + cellCount > kMaxCells) return false;
  // A point of the cell is within half a diagonal of the centre, so whatever is nearest
  // there is within one diagonal of the centre's nearest distance.
  grid.margin = grid.cell * (2.0f * 0.70710677f) + 0.05f;

  BvhBuilder(scratch.bvh, boxes, first).build(count);
  const Bvh& bvh = scratch.bvh;
  std::vector<PrimitiveFrame>& frames = scratch.frames;
  frames.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const LineQuad& q = quads[first + i];
    // Half the width of a cell's shadow on the primitive's axes.
    const float h = 0.5f * grid.cell * (std::fabs(q.d.x) + std::fabs(q.d.y));
    frames[i] = {set.prims[first + i].a, q.d, q.n, h};
  }
  DistanceLanes& tree = scratch.lanes;
  resetLanes(tree, count);
  for (size_t i = 0; i < count; ++i) setLane(tree, i, dist[size_t(bvh.order[i]) - first]);

  const int threads = cellCount <= kSerialCells ? 1 : workerThreads(hardwareThreads);
  const int32_t workers = std::min(grid.rows, int32_t(threads));
  std::vector<GridWorkerScratch>& results = scratch.workers;
  if (results.size() < size_t(workers)) results.resize(size_t(workers));
  for (int32_t j = 0; j < workers; ++j) {
    results[size_t(j)].rowBegin = grid.rows * j / workers;
    results[size_t(j)].rowEnd = grid.rows * (j + 1) / workers;
  }
  auto work = [&](size_t j) {
    CellFiller filler(frames, dist, bvh, tree, grid, results[j]);
    filler.run();
  };
  std::vector<std::thread> threadsRunning;
  threadsRunning.reserve(size_t(workers) - 1);  // the calling thread is worker 0
  for (size_t j = 1; j < size_t(workers); ++j) threadsRunning.emplace_back(work, j);
  work(0);
  for (std::thread& t : threadsRunning) t.join();

  std::vector<OwnedExtent>& owned = scratch.owned;
  owned.assign(count, OwnedExtent{});
  cells.resize(2 * (firstCell + cellCount), 0.0f);
  size_t total = lists.size();
  for (int32_t j = 0; j < workers; ++j) total += results[size_t(j)].entries.size();
  lists.reserve(total);
  for (int32_t j = 0; j < workers; ++j) {
    const GridWorkerScratch& r = results[size_t(j)];
    const float listBase = float(lists.size());
    const size_t cellBase = firstCell + size_t(r.rowBegin) * size_t(grid.columns);
    for (size_t c = 0; c < r.cells.size() / 2; ++c) {
      cells[2 * (cellBase + c)] = r.cells[2 * c] + listBase;
      cells[2 * (cellBase + c) + 1] = r.cells[2 * c + 1];
    }
    for (int32_t e : r.entries) lists.push_back(float(e));
    for (size_t i = 0; i < count; ++i) {
      const OwnedExtent& w = r.owned[i];
      OwnedExtent& o = owned[i];
      for (int k = 0; k < 4; ++k) o.low[k] = std::min(o.low[k], w.low[k]);
    }
  }

  for (size_t i = 0; i < count; ++i) {
    LineQuad& q = quads[first + i];
    const OwnedExtent& o = owned[i];
    q.x0 = std::max(q.x0, o.low[0]);
    q.x1 = std::min(q.x1, -o.low[1]);
    q.y0 = std::max(q.y0, o.low[2]);
    q.y1 = std::min(q.y1, -o.low[3]);
    if (!(q.x0 <= q.x1) || !(q.y0 <= q.y1)) q.x0 = q.x1 = q.y0 = q.y1 = 0.0f;
  }

  float* record = &gridRecords[8 * size_t(unit)];
  record[0] = grid.origin.x;
  record[1] = grid.origin.y;
  record[2] = float(1.0 / cell);
  record[3] = float(grid.columns);
  record[4] = float(grid.rows);
  record[5] = float(firstCell);
  record[6] = record[7] = 0.0f;
  return true;
}

/*
 * Turns each unit's paths into closed rings of segments and arc pieces, then derives from the
 * finished records the figures that drawing needs. buildPrimitives drives the work: it cleans and
 * orients a path, has roundCorners cut it into pieces, appends one record per piece, and then runs
 * the passes that add flags, trims, links, band fits and depths. The passes find neighbours
 * through global indices in the shared prims vector, so a ring must be appended whole before they
 * run. The remaining functions fill upload arrays or reduce a finished PrimitiveSet to bounds, and
 * leave the set unchanged.
 */
#include "scene/primitives.h"

#include <algorithm>
#include <cmath>

#include "scene/band_fit.h"

namespace {
// A corner is rounded only when it clearly turns: nearly straight (|turn| <= 0.03 rad) or
// nearly reversed (>= 3.05 rad) corners stay sharp, as do corners too small for 0.5 px.
constexpr float kMinRadius = 0.05f;       // px: the corner radius that counts as "on"
constexpr float kMinEdge = 0.001f;        // px
constexpr float kMinTurn = 0.03f;         // rad
constexpr float kMaxTurn = 3.05f;         // rad
constexpr float kMinEffective = 0.5f;     // px: smallest arc radius worth drawing
constexpr float kMinStraight = 0.02f;     // px: shorter straight pieces between arcs vanish
constexpr float kMinLength = 0.001f;      // px: keeps divisions by length finite
constexpr float kConvexSlack = -0.0001f;  // cross products above this count as convex
constexpr float kMaxTrim = 6.0f;          // tan(phi/2) limit: a 161 degree corner
constexpr float kMinRingArea = 0.5f;      // px^2

// For a sharp corner t1, mid and t2 all equal the corner point, so callers can join sides from t2
// to t1 without a special case; centre, radius and turn describe an arc only when rounded is set.
struct Corner {
  bool rounded = false;
  Vec2 t1, mid, t2;  // tangent point on the incoming edge, arc middle, outgoing tangent point
  Vec2 centre;
  float radius = 0.0f;
  float turn = 1.0f;
};

// Fits an arc tangent to both edges. The tangent length is radius * tan(half the turn), capped at
// half the shorter edge so that the arcs at both ends of an edge cannot overlap; the radius then
// shrinks to match. Example: edges of 10 and 4 px meeting at 90 degrees with radius 3 give u = 1,
// tangent = min(2, 3) = 2 and so r = 2.
Corner cornerAt(Vec2 prev, Vec2 cur, Vec2 next, float radius) {
  Corner c;
  c.t1 = c.mid = c.t2 = cur;
  // Written as a negated comparison, here and in the tests below, so that a NaN also leaves the
  // corner sharp.
  if (!(radius > kMinRadius)) return c;
  const float lIn = len(sub(cur, prev));
  const float lOut = len(sub(next, cur));
  if (!(lIn > kMinEdge) || !(lOut > kMinEdge)) return c;
  const Vec2 dIn = mul(sub(cur, prev), 1.0f / lIn);
  const Vec2 dOut = mul(sub(next, cur), 1.0f / lOut);
  const float theta = std::atan2(cross(dIn, dOut), dot(dIn, dOut));
  const float absTheta = std::fabs(theta);
  if (!(absTheta > kMinTurn) || !(absTheta < kMaxTurn)) return c;
  const float u = std::tan(absTheta / 2.0f);
  const float tangent = std::min(0.5f * std::min(lIn, lOut), radius * u);
  const float r = tangent / u;
  if (!(r > kMinEffective)) return c;
  c.rounded = true;
  c.turn = theta > 0.0f ? 1.0f : -1.0f;
  c.radius = r;
  c.t1 = sub(cur, mul(dIn, tangent));
  c.t2 = add(cur, mul(dOut, tangent));
  // The centre lies r from t1 along the left normal of the incoming edge for a left turn, and
  // along the right normal for a right turn.
  c.centre = add(c.t1, mul(Vec2{-dIn.y, dIn.x}, c.turn * r));
  // Turning the spoke from the centre to t1 by half the signed turn lands on the arc's middle,
  // whichever way the corner bends.
  const Vec2 v = sub(c.t1, c.centre);
  const float ch = std::cos(theta / 2.0f);
  const float sh = std::sin(theta / 2.0f);
  c.mid = add(c.centre, Vec2{v.x * ch - v.y * sh, v.x * sh + v.y * ch});
  return c;
}

LinePrimitive arcPiece(Vec2 a, Vec2 b, int32_t side, const Corner& c) {
  LinePrimitive p;
  p.a = a;
  p.b = b;
  p.side = side;
  p.arc = true;
  p.centre = c.centre;
  p.radius = c.radius;
  p.turn = c.turn;
  return p;
}

// Flags and trims of one ring, whose records occupy [first, first + count).
void cornerFlags(std::vector<PrimitiveRecord>& prims, size_t first, size_t count) {
  // Reads both neighbours through prev and next, so every record of the ring must already be in
  // place, including the last, which is the first one's prev.
  for (size_t k = first; k < first + count; ++k) {
    PrimitiveRecord& p = prims[k];
    const PrimitiveRecord& q = prims[size_t(p.prev)];
    const PrimitiveRecord& w = prims[size_t(p.next)];
    const Vec2 d = sub(p.b, p.a);
    const Vec2 dq = sub(q.b, q.a);
    const Vec2 dw = sub(w.b, w.a);
    int32_t flags = 0;
    if (cross(dq, d) >= kConvexSlack) flags |= kConvexStart;
    if (cross(d, dw) >= kConvexSlack) flags |= kConvexEnd;
    p.startTrim = 0.0f;
    p.endTrim = 0.0f;
    if (p.arc) {
      flags |= kSmoothStart | kSmoothEnd;
      // The previous primitive is tested first, so a piece with straight sides at both ends is
      // tied to the one at its start. A piece between two arcs gets neither flag.
      if (!q.arc)
        flags |= kSideBeside;
      else if (!w.arc)
        flags |= kSideBeside | kSideAtEnd;
    } else {
      if (q.arc) {
        flags |= kSmoothStart;
      } else {
        // A left turn of 90 degrees gives tan(45 degrees) = 1, one px shorter per px of depth; a
        // right turn of 90 degrees gives -1 and lengthens the line. The clamp keeps near reversals
        // finite. Ends that touch an arc keep a trim of 0.
        const float phi = std::atan2(cross(dq, d), dot(dq, d));
        p.startTrim = std::clamp(std::tan(phi / 2.0f), -kMaxTrim, kMaxTrim);
      }
      if (w.arc) {
        flags |= kSmoothEnd;
      } else {
        const float phi = std::atan2(cross(d, dw), dot(d, dw));
        p.endTrim = std::clamp(std::tan(phi / 2.0f), -kMaxTrim, kMaxTrim);
      }
    }
    p.flags = flags;
  }
}

// The links across the ring's convex rounded corners (see PrimitiveRecord): a corner is two
// arc pieces on one circle, turning left, with a straight side on either hand.
void roundedCornerLinks(std::vector<PrimitiveRecord>& prims, size_t first, size_t count) {
  // Visits each corner once, from the straight side that leads into it. The turn direction is not
  // tested, so right-turning corners are linked too; cornerGlowRadius and concaveGlowRadius tell
  // them apart by turn.
  for (size_t k = first; k < first + count; ++k) {
    PrimitiveRecord& p = prims[k];
    if (p.arc) continue;
    const PrimitiveRecord& q1 = prims[size_t(p.next)];  // the corner at b: first piece
    if (q1.arc) {
      const PrimitiveRecord& q2 = prims[size_t(q1.next)];
      const int32_t across = q2.next;
      // Links need two matching halves followed by a straight side other than this one. A corner
      // that runs directly into another arc, because the side between them vanished, stays
      // unlinked with its indices at -1.
      if (continuesArc(q1, q2) && !prims[size_t(across)].arc && across != int32_t(k)) {
        PrimitiveRecord& w = prims[size_t(across)];
        const Vec2 d = sub(p.b, p.a);
        const Vec2 dw = sub(w.b, w.a);
        const float trim =
            std::clamp(std::tan(std::atan2(cross(d, dw), dot(d, dw)) / 2.0f), -kMaxTrim, kMaxTrim);
        // Both sides store the same trim, since they share one corner. Each arc piece gets the
        // side it does not touch: the first piece continues p, so its other side is across, and
        // the second gets p.
        p.acrossEnd = across;
        p.sharpEndTrim = trim;
        p.cornerMidEnd = q1.next;
        w.acrossStart = int32_t(k);
        w.sharpStartTrim = trim;
        prims[size_t(p.next)].otherSide = across;
        prims[size_t(q1.next)].otherSide = int32_t(k);
      }
    }
  }
}

// The depth of the unit on the inside of each chord: how far the farthest start point lies
// along the chord's left normal. Quadratic in the unit's primitive count; geometry builds
// only.
void insideDepths(std::vector<PrimitiveRecord>& prims, size_t first) {
  // Takes everything from first to the end of prims as one unit, so it must run after the unit's
  // last ring is appended and before the next unit's first.
  float maxBulge = 0.0f;
  for (size_t k = first; k < prims.size(); ++k) maxBulge = std::max(maxBulge, prims[k].bulge);
  for (size_t k = first; k < prims.size(); ++k) {
    PrimitiveRecord& p = prims[k];
    const Vec2 d = sub(p.b, p.a);
    const float inv = 1.0f / std::max(len(d), 0.0001f);
    const Vec2 n{-d.y * inv, d.x * inv};
    float depth = 0.0f;
    // Start points suffice because every end point is the next primitive's start. An arc may reach
    // past its chord, which adding the unit's largest bulge covers. Starting at 0 keeps the depth
    // from going negative.
    for (size_t j = first; j < prims.size(); ++j)
      depth = std::max(depth, dot(sub(prims[j].a, p.a), n));
    p.insideDepth = depth + maxBulge;
  }
}
}  // namespace

// Exact float comparison works because roundCorners copies both halves from the same Corner, so
// the shared middle, centre, radius and turn have identical values.
bool continuesArc(const PrimitiveRecord& x, const PrimitiveRecord& y) {
  return x.arc && y.arc && x.b.x == y.a.x && x.b.y == y.a.y && x.centre.x == y.centre.x &&
         x.centre.y == y.centre.y && x.radius == y.radius && x.turn == y.turn;
}

// Leaves out empty for fewer than 3 points. Example: a 10 px square with radius 2 gives 12 pieces,
// each side being a half arc, a 6 px segment and a half arc. With radius 5 the segments vanish and
// 8 arc pieces remain.
void roundCorners(const Loop& points, float radius, std::vector<LinePrimitive>& out) {
  out.clear();
  const size_t m = points.size();
  if (m <= 2) return;
  std::vector<Corner> corners(m);
  for (size_t i = 0; i < m; ++i)
    corners[i] = cornerAt(points[(i + m - 1) % m], points[i], points[(i + 1) % m], radius);
  // Side i runs from point i to point i + 1 and owns the adjoining half of the corner at each end.
  // The ring therefore starts with the second half of corner 0 and ends with its first half, which
  // the cyclic links join again.
  for (size_t i = 0; i < m; ++i) {
    const Corner& here = corners[i];
    const Corner& there = corners[(i + 1) % m];
    const int32_t side = int32_t(i);
    if (here.rounded) out.push_back(arcPiece(here.mid, here.t2, side, here));
    if (len(sub(there.t1, here.t2)) > kMinStraight) {
      LinePrimitive seg;
      seg.a = here.t2;
      seg.b = there.t1;
      seg.side = side;
      out.push_back(seg);
    }
    if (there.rounded) out.push_back(arcPiece(there.t1, there.mid, side, there));
  }
}

// Units past kMaxUnits are ignored. Paths that are too short, too small or over capacity are
// skipped one by one, so a unit may keep its holes even when path 0 gave no ring.
void buildPrimitives(const UnitList& units, float cornerRadius, PrimitiveSet& out) {
  out.clear();
  std::vector<LinePrimitive> ring;
  Loop path;
  const size_t unitCount = std::min(units.units.size(), size_t(kMaxUnits));
  for (size_t u = 0; u < unitCount; ++u) {
    const Unit& unit = units.units[u];
    const size_t unitFirst = out.prims.size();
    Vec2 boxMin{1e9f, 1e9f}, boxMax{-1e9f, -1e9f};
    float outerLength = 0.0f;
    bool anyRing = false;
    for (size_t j = 0; j < unit.size(); ++j) {
      // Works on a copy, because cleaning and reversing change the path.
      path = unit[j];
      cleanLoop(path);
      if (path.size() < 3) continue;
      const float area = loopArea(path);
      if (!(std::fabs(area) >= kMinRingArea)) continue;
      // Outer rings counter-clockwise, holes clockwise: the unit is always on the left.
      if ((area > 0.0f) != (j == 0)) std::reverse(path.begin(), path.end());
      roundCorners(path, cornerRadius, ring);
      const size_t n = ring.size();
      // Tested before anything is appended, so a skipped ring leaves no partial entries in any of
      // the arrays.
      if (n <= 2 || out.prims.size() + n > size_t(kMaxPrimitives)) continue;

      const int32_t t = int32_t(out.prims.size());
      const int32_t r = int32_t(out.ringCount());
      // One slot per side index up to the largest in use; a side whose pieces all vanished below
      // that index keeps length 0. sideFirst receives the end offset: a first ring with largest
      // side 3 turns {0} into {0, 4}.
      int32_t largestSide = 0;
      for (const LinePrimitive& lp : ring) largestSide = std::max(largestSide, lp.side);
      const size_t sideBase = out.sideLengths.size();
      out.sideLengths.resize(sideBase + size_t(largestSide) + 1, 0.0f);
      out.sideFirst.push_back(int32_t(out.sideLengths.size()));

      float s0 = 0.0f;
      for (size_t k = 0; k < n; ++k) {
        const LinePrimitive& lp = ring[k];
        PrimitiveRecord rec;
        rec.a = lp.a;
        rec.b = lp.b;
        rec.side = lp.side;
        rec.arc = lp.arc;
        rec.centre = lp.centre;
        rec.radius = lp.radius;
        rec.turn = lp.turn;
        if (lp.arc) {
          const Vec2 va = sub(lp.a, lp.centre);
          const Vec2 vb = sub(lp.b, lp.centre);
          // The sweep is signed, but fabs and the even cosine give positive results for both
          // turns. Half of a 90 degree corner with radius 10 sweeps 45 degrees: length 7.85 px,
          // bulge (1 - cos 22.5 degrees) * 10 = 0.76 px.
          const float sweep = std::atan2(cross(va, vb), dot(va, vb));
          rec.length = std::max(std::fabs(sweep) * lp.radius, kMinLength);
          rec.bulge = (1.0f - std::cos(sweep / 2.0f)) * lp.radius;
        } else {
          rec.length = std::max(len(sub(lp.b, lp.a)), kMinLength);
          rec.bulge = 0.0f;
        }
        rec.s0 = s0;
        s0 += rec.length;
        // Adding n before the modulo keeps the unsigned index from wrapping below zero: with t = 8
        // and n = 4, the first record's prev is 11.
        rec.prev = t + int32_t((k + n - 1) % n);
        rec.next = t + int32_t((k + 1) % n);
        rec.ringFirst = t;
        rec.ringCount = int32_t(n);
        rec.unit = int32_t(u);
        out.sideLengths[sideBase + size_t(lp.side)] += rec.length;
        out.ringOfPrim.push_back(r);
        // Growing the chord's box by the bulge on all four sides is a bound, not a tight fit; it
        // contains the arc whichever way it bends.
        boxMin.x = std::min(boxMin.x, std::min(rec.a.x, rec.b.x) - rec.bulge);
        boxMin.y = std::min(boxMin.y, std::min(rec.a.y, rec.b.y) - rec.bulge);
        boxMax.x = std::max(boxMax.x, std::max(rec.a.x, rec.b.x) + rec.bulge);
        boxMax.y = std::max(boxMax.y, std::max(rec.a.y, rec.b.y) + rec.bulge);
        out.prims.push_back(rec);
      }
      // The full length is known only once the last piece has been added, hence this second loop.
      for (size_t k = size_t(t); k < out.prims.size(); ++k) out.prims[k].ringLength = s0;
      cornerFlags(out.prims, size_t(t), n);
      roundedCornerLinks(out.prims, size_t(t), n);
      fitBands(out.prims, size_t(t), n);
      if (j == 0) outerLength = s0;
      anyRing = true;
    }

    // Pushed even when the unit gave no ring, so that units[u] still matches the unit index in the
    // primitives; such a record keeps its defaults.
    UnitRecord rec;
    if (anyRing) {
      rec.centreX = (boxMin.x + boxMax.x) / 2.0f;
      rec.centreY = (boxMin.y + boxMax.y) / 2.0f;
      rec.minX = boxMin.x;
      rec.minY = boxMin.y;
      rec.maxX = boxMax.x;
      rec.maxY = boxMax.y;
      rec.outerLength = outerLength;
      insideDepths(out.prims, unitFirst);
      rec.deepestFit = deepestFit(out.prims, unitFirst, out.prims.size());
    }
    out.units.push_back(rec);
  }
}

// Only the first of each unit's four floats is set; assign clears values left by an earlier,
// larger set.
void buildUnitValues(size_t unitCount, std::vector<float>& values) {
  values.assign(size_t(kUnitValueFloats), 0.0f);
  const size_t n = std::min(unitCount, size_t(kMaxUnits));
  for (size_t u = 0; u < n; ++u) values[4 * u] = 1.0f;
}

void buildBoxInstances(const std::vector<SliceBox>& boxes, const std::vector<int32_t>& boxUnit,
                       std::vector<BoxInstance>& out) {
  out.resize(boxes.size());
  for (size_t b = 0; b < boxes.size(); ++b) {
    const SliceBox& s = boxes[b];
    // Boxes without an entry in boxUnit fall to unit 0.
    const int32_t unit = b < boxUnit.size() ? boxUnit[b] : 0;
    out[b] = {s.centreX,   s.centreY,    s.axisX,  s.axisY,
              s.halfWidth, s.halfHeight, float(b), float(unit)};
  }
}

// otherSide is set only by roundedCornerLinks, so this test leaves out arcs whose corner lacks a
// straight side on either hand.
float cornerGlowRadius(const PrimitiveSet& set) {
  float most = 0.0f;
  for (const PrimitiveRecord& p : set.prims)
    if (p.arc && p.turn > 0.0f && p.otherSide >= 0) most = std::max(most, p.radius);
  return most;
}

float concaveGlowRadius(const PrimitiveSet& set) {
  float most = 0.0f;
  for (const PrimitiveRecord& p : set.prims)
    if (p.arc && p.turn < 0.0f && p.otherSide >= 0) most = std::max(most, p.radius);
  return most;
}

namespace {
// Widens the three maxima by one primitive. With fitDepth 12 and insideFit 5, line takes 12 and
// inside takes 5; where insideFit has no entry, inside takes fitDepth too.
void addFit(const PrimitiveSet& set, size_t k, const std::vector<float>& insideFit,
            DeepestFits& fits) {
  const PrimitiveRecord& p = set.prims[k];
  fits.line = std::max(fits.line, p.fitDepth);
  fits.inside =
      std::max(fits.inside, k < insideFit.size() ? std::min(p.fitDepth, insideFit[k]) : p.fitDepth);
  fits.unit = std::max(fits.unit, p.unit >= 0 && size_t(p.unit) < set.units.size()
                                      ? set.units[size_t(p.unit)].deepestFit
                                      : kNoFitLimit);
}
}  // namespace

DeepestFits deepestFits(const PrimitiveSet& set, const std::vector<float>& insideFit) {
  DeepestFits fits;
  for (size_t k = 0; k < set.prims.size(); ++k) addFit(set, k, insideFit, fits);
  return fits;
}

// Starts a new entry whenever the unit index changes. Units without primitives get no entry, so a
// position in out is not a unit index.
void unitFits(const PrimitiveSet& set, const std::vector<float>& insideFit,
              std::vector<UnitFit>& out) {
  out.clear();
  for (size_t k = 0; k < set.prims.size(); ++k) {
    const PrimitiveRecord& p = set.prims[k];
    // The empty test must come first: it keeps k - 1 from being evaluated at k = 0.
    if (out.empty() || p.unit != set.prims[k - 1].unit)
      out.push_back({int32_t(k), int32_t(k), {}, false});
    out.back().endPrim = int32_t(k + 1);
    addFit(set, k, insideFit, out.back().fits);
    if (hasSharpEnd(p)) out.back().sharpEnds = true;
  }
}

// Both smooth flags must be set for a side to count as having no sharp end; one alone still leaves
// a corner.
bool hasSharpEnd(const PrimitiveRecord& p) {
  return !p.arc && (p.flags & (kSmoothStart | kSmoothEnd)) != (kSmoothStart | kSmoothEnd);
}

bool anySharpEnd(const PrimitiveSet& set) {
  return std::any_of(set.prims.begin(), set.prims.end(), hasSharpEnd);
}

float arcLineEnds(const PrimitiveSet& set) {
  double ends = kNoArcLineEnd;
  for (const PrimitiveRecord& p : set.prims) {
    if (!p.arc || !(p.turn > 0.0f)) continue;  // a concave arc gets longer with depth
    // The line program's test (fxNoLine): length - depth x sweep <= 0.001, with the sweep
    // floored at 0.0001, in float.
    const double sweep = std::max(double(p.length) / double(p.radius), 1e-4);
    // Solves the test for depth, then backs off by 0.1 percent and 0.01 px. For radius 10 and a
    // sweep of 0.785, the length is 7.85, the solution about 9.999 and the result about 9.98.
    ends = std::min(ends, (double(p.length) - 0.001) / sweep * 0.999 - 0.01);
  }
  return float(ends);
}

// Entries run parallel to set.units; a unit without rings yields (0, 0).
void unitCentres(const PrimitiveSet& set, std::vector<Vec2>& out) {
  out.resize(set.units.size());
  for (size_t u = 0; u < set.units.size(); ++u)
    out[u] = {set.units[u].centreX, set.units[u].centreY};
}

#include "scene/band_fit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
// Half turn (radians) at which a rounded corner's trim stops growing: tan(1.5608) = 100, so a
// half circle (a bar's rounded end) gives its radius as the fit depth within 1 %.
constexpr float kMaxHalfTurn = 1.5608f;
constexpr float kMinTrimSum = 1e-4f;  // trims (px per px of depth) that no longer shorten

// Tangent direction (radians) of a record at its start (atEnd false) or end.
float heading(const PrimitiveRecord& p, bool atEnd) {
  if (p.arc) {
    const Vec2 v = sub(atEnd ? p.b : p.a, p.centre);
    // Turning left (counter-clockwise) the tangent is the radius turned left.
    const Vec2 t = p.turn > 0.0f ? Vec2{-v.y, v.x} : Vec2{v.y, -v.x};
    return std::atan2(t.y, t.x);
  }
  const Vec2 d = sub(p.b, p.a);
  return std::atan2(d.y, d.x);
}

// The angle from direction a to direction b, in (-pi, pi].
float turnBetween(float a, float b) {
  float t = b - a;
  while (t > kPi) t -= 2.0f * kPi;
  while (t <= -kPi) t += 2.0f * kPi;
  return t;
}

// The corner at one end of straight record k (forward: at b): the turning across it
// (radians, the arc pieces of a rounded corner included) and the px from k's end to the sharp
// corner that the arcs round off.
struct EndCorner {
  float trim;  // px of shortening per px of depth
  float cut;   // px
  float turn;  // radians, positive turning left (convex)
};

EndCorner endCorner(const std::vector<PrimitiveRecord>& prims, size_t count, size_t k,
                    bool forward) {
  const PrimitiveRecord& p = prims[k];
  size_t cur = k;
  float turn = 0.0f;
  float radius = 0.0f;
  bool rounded = false;
  for (size_t step = 0; step < count; ++step) {
    const size_t nxt = size_t(forward ? prims[cur].next : prims[cur].prev);
    const PrimitiveRecord& q = prims[nxt];
    turn += forward ? turnBetween(prims[cur].headOut, q.headIn)
                    : turnBetween(q.headOut, prims[cur].headIn);
    if (!q.arc || nxt == k) break;
    turn += q.headOut - q.headIn;
    radius = q.radius;
    rounded = true;
    cur = nxt;
  }
  if (!rounded) return {forward ? p.endTrim : p.startTrim, 0.0f, turn};
  const float trim = std::tan(std::clamp(turn / 2.0f, -kMaxHalfTurn, kMaxHalfTurn));
  return {trim, radius * std::fabs(trim), turn};
}

}  // namespace

void fitBands(std::vector<PrimitiveRecord>& prims, size_t first, size_t count) {
  if (count == 0) return;
  // Headings unwrapped along the ring: each primitive starts where the previous one ended
  // plus the turn at their shared point; an arc turns by its sweep on the way.
  float h = heading(prims[first], false);
  for (size_t i = 0; i < count; ++i) {
    PrimitiveRecord& p = prims[first + i];
    if (i > 0) h += turnBetween(prims[first + i - 1].headOut, heading(p, false));
    p.headIn = h;
    if (p.arc) {
      const Vec2 va = sub(p.a, p.centre);
      const Vec2 vb = sub(p.b, p.centre);
      h += std::atan2(cross(va, vb), dot(va, vb));
    }
    // A heading taken afresh would jump by 2 pi; the unwrapped one carries on.
    p.headOut = h;
  }
  const PrimitiveRecord& last = prims[first + count - 1];
  const float total =
      last.headOut + turnBetween(last.headOut, prims[first].headIn) - prims[first].headIn;
  for (size_t i = 0; i < count; ++i) prims[first + i].ringTurn = total;

  // Straight sides: where the two corners' bisectors meet, when the sides before and after
  // face each other there (a bar's end, a triangle's side: the line ends with the unit).
  // Where they turn less between them (a short side cutting a corner off), their own lines
  // join beyond that point and carry the line on. Arc pieces: the shallower of the straight
  // sides before and after them (their corner's lines end where those sides' do).
  for (size_t i = 0; i < count; ++i) {
    PrimitiveRecord& p = prims[first + i];
    p.fitDepth = kNoFitLimit;
    if (p.arc) continue;
    const EndCorner a = endCorner(prims, count, first + i, false);
    const EndCorner b = endCorner(prims, count, first + i, true);
    const float trims = a.trim + b.trim;
    if (a.turn + b.turn >= kJoinTurn && trims > kMinTrimSum)
      p.fitDepth = std::min((p.length + a.cut + b.cut) / trims, kNoFitLimit);
  }
  for (size_t i = 0; i < count; ++i) {
    PrimitiveRecord& p = prims[first + i];
    if (!p.arc) continue;
    float fit = kNoFitLimit;
    bool straight = false;
    for (int dir = 0; dir < 2; ++dir) {
      size_t cur = first + i;
      for (size_t step = 0; step < count; ++step) {
        cur = size_t(dir == 0 ? prims[cur].prev : prims[cur].next);
        if (!prims[cur].arc) {
          fit = std::min(fit, prims[cur].fitDepth);
          straight = true;
          break;
        }
      }
    }
    // A ring of arcs alone: its convex pieces' centres are as deep as it goes.
    if (!straight && p.turn > 0.0f) fit = p.radius;
    p.fitDepth = fit;
  }
}

bool facesAcross(const PrimitiveSet& set, int32_t k, int32_t j) {
  const size_t n = set.prims.size();
  if (k < 0 || j < 0 || size_t(k) >= n || size_t(j) >= n || k == j) return false;
  if (set.ringOfPrim[size_t(k)] != set.ringOfPrim[size_t(j)]) return true;
  const PrimitiveRecord& p = set.prims[size_t(k)];
  if (j == p.prev || j == p.next) return false;
  const PrimitiveRecord& x = set.prims[size_t(std::min(k, j))];
  const PrimitiveRecord& y = set.prims[size_t(std::max(k, j))];
  // Turning from x's end on to y's start, and from y's end round the ring's start to x's.
  const float on = y.headIn - x.headOut;
  const float round = x.headIn + x.ringTurn - y.headOut;
  return std::min(std::fabs(on), std::fabs(round)) >= kJoinTurn;
}

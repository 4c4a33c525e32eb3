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

// Distance (px) from q to a primitive: to an arc's circle within its sweep, else to its
// nearer end; to a segment's nearest point.
float primDistance(const PrimitiveRecord& p, Vec2 q) {
  if (p.arc) {
    const Vec2 v = sub(q, p.centre);
    const Vec2 ca = sub(p.a, p.centre);
    const Vec2 cb = sub(p.b, p.centre);
    if (p.turn * cross(ca, v) >= 0.0f && p.turn * cross(v, cb) >= 0.0f)
      return std::fabs(len(v) - p.radius);
    return std::min(len(sub(q, p.a)), len(sub(q, p.b)));
  }
  const Vec2 ab = sub(p.b, p.a);
  const Vec2 aq = sub(q, p.a);
  const float t = std::clamp(dot(aq, ab) / std::max(dot(ab, ab), 1e-8f), 0.0f, 1.0f);
  return len(sub(aq, mul(ab, t)));
}

float unitDistance(const std::vector<PrimitiveRecord>& prims, size_t first, size_t end, Vec2 q) {
  float d = kNoFitLimit;
  for (size_t j = first; j < end; ++j) d = std::min(d, primDistance(prims[j], q));
  return d;
}

// The point at fraction t along primitive p and the unit's side of it there (unit normal,
// px): the inside is on the left of the direction of travel.
void pointOn(const PrimitiveRecord& p, float t, Vec2& q, Vec2& n) {
  if (p.arc) {
    const Vec2 va = sub(p.a, p.centre);
    const Vec2 vb = sub(p.b, p.centre);
    const float an = t * std::atan2(cross(va, vb), dot(va, vb));
    const float c = std::cos(an), s = std::sin(an);
    const Vec2 v{va.x * c - va.y * s, va.x * s + va.y * c};
    q = add(p.centre, v);
    // Turning left the inside is towards the centre, turning right away from it.
    n = mul(v, (p.turn > 0.0f ? -1.0f : 1.0f) / std::max(len(v), 1e-6f));
    return;
  }
  const Vec2 d = sub(p.b, p.a);
  q = add(p.a, mul(d, t));
  const float inv = 1.0f / std::max(len(d), 1e-6f);
  n = {-d.y * inv, d.x * inv};
}

// The widest disc inside the unit that touches the outline at q, its centre on the ray from
// q along the unit normal n: grown for as long as nothing of the outline comes nearer to its
// centre than its radius (the distance to the outline grows by at most the step, so the test
// is monotone and a bisection finds the edge). Returns its centre and its radius (px), the
// centre's distance to the outline.
float touchingDisc(const std::vector<PrimitiveRecord>& prims, size_t first, size_t end, Vec2 q,
                   Vec2 n, float hi, Vec2& centre) {
  float lo = 0.0f;
  for (int step = 0; step < 12; ++step) {
    const float r = 0.5f * (lo + hi);
    const float d = unitDistance(prims, first, end, add(q, mul(n, r)));
    if (d >= r - (0.002f + 1e-5f * r))
      lo = r;
    else
      hi = r;
  }
  centre = add(q, mul(n, lo));
  return unitDistance(prims, first, end, centre);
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

float deepestFit(const std::vector<PrimitiveRecord>& prims, size_t first, size_t end) {
  if (end <= first || end - first > kDeepestFitMaxPrims) return kNoFitLimit;
  Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
  for (size_t k = first; k < end; ++k) {
    const PrimitiveRecord& p = prims[k];
    lo = {std::min(lo.x, std::min(p.a.x, p.b.x) - p.bulge),
          std::min(lo.y, std::min(p.a.y, p.b.y) - p.bulge)};
    hi = {std::max(hi.x, std::max(p.a.x, p.b.x) + p.bulge),
          std::max(hi.y, std::max(p.a.y, p.b.y) + p.bulge)};
  }
  // No disc inside is wider than the unit's box.
  const float reach = 0.5f * std::max(hi.x - lo.x, hi.y - lo.y) + 1.0f;
  // Discs touching a few evenly spaced points of every primitive (fewer in large units), and
  // at every corner one along the middle of the two sides' normals: the widest disc inside a
  // star touches only its inner corners.
  const size_t count = end - first;
  const int samples = count <= 16 ? 2 : 1;
  float best = 0.0f;
  Vec2 bestCentre{0.0f, 0.0f};
  const auto tryDisc = [&](Vec2 q, Vec2 n) {
    Vec2 c;
    const float r = touchingDisc(prims, first, end, q, n, reach, c);
    if (r > best) {
      best = r;
      bestCentre = c;
    }
  };
  for (size_t k = first; k < end; ++k) {
    const PrimitiveRecord& p = prims[k];
    Vec2 q, n;
    for (int i = 0; i < samples; ++i) {
      pointOn(p, (float(i) + 0.5f) / float(samples), q, n);
      tryDisc(q, n);
    }
    // A convex corner holds no disc of its own.
    if ((p.flags & kConvexStart) != 0) continue;
    Vec2 qp, np;
    pointOn(prims[size_t(p.prev)], 1.0f, qp, np);
    pointOn(p, 0.0f, q, n);
    const Vec2 m = add(n, np);
    if (len(m) > 1e-3f) tryDisc(q, mul(m, 1.0f / len(m)));
  }
  // Then the best centre climbs to where the outline is farthest (a local maximum of the
  // distance; steps of at most half the radius keep the centre inside).
  float step = 0.5f * best;
  for (int climb = 0; climb < 400 && step > 0.1f; ++climb) {
    bool moved = false;
    for (int dir = 0; dir < 8; ++dir) {
      const float an = 0.7853982f * float(dir);
      const Vec2 c = add(bestCentre, {step * std::cos(an), step * std::sin(an)});
      const float r = unitDistance(prims, first, end, c);
      if (r > best) {
        best = r;
        bestCentre = c;
        moved = true;
      }
    }
    if (!moved) step *= 0.5f;
    step = std::min(step, 0.5f * best);
  }
  return best;
}

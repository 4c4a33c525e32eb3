#include "picture_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace preview {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kArcTolerance = 0.1f;  // px a chord may fall short of its arc
constexpr int kCell = 16;              // px of a cell of the distance search

struct Point {
  float x, y;  // picture px, y down
};

struct Segment {
  Point a, b;
};

float segmentDistance(const Segment& s, float px, float py) {
  const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const float l2 = dx * dx + dy * dy;
  float t = l2 > 0.0f ? ((px - s.a.x) * dx + (py - s.a.y) * dy) / l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = s.a.x + t * dx - px, ey = s.a.y + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

// The ring's corner points in picture px; arc pieces become chords within kArcTolerance.
std::vector<Point> ringPoints(const PrimitiveSet& set, int first, int count, float height) {
  std::vector<Point> points;
  const auto picture = [height](float x, float y) { return Point{x, height - y}; };
  for (int k = first; k < first + count; ++k) {
    const PrimitiveRecord& p = set.prims[size_t(k)];
    points.push_back(picture(p.a.x, p.a.y));
    if (!p.arc || p.radius <= 0.0f) continue;
    const float a0 = std::atan2(p.a.y - p.centre.y, p.a.x - p.centre.x);
    float sweep = std::atan2(p.b.y - p.centre.y, p.b.x - p.centre.x) - a0;
    if (p.turn > 0.0f)
      while (sweep < 0.0f) sweep += 2.0f * kPi;
    else
      while (sweep > 0.0f) sweep -= 2.0f * kPi;
    const float step = 2.0f * std::acos(std::max(1.0f - kArcTolerance / p.radius, -1.0f));
    const int n =
        std::min(256, std::max(1, int(std::ceil(std::fabs(sweep) / std::max(step, 1e-3f)))));
    for (int i = 1; i < n; ++i) {
      const float an = a0 + sweep * float(i) / float(n);
      points.push_back(
          picture(p.centre.x + p.radius * std::cos(an), p.centre.y + p.radius * std::sin(an)));
    }
  }
  return points;
}

// Even-odd: whether the point lies inside the rings.
bool insideRings(const std::vector<std::vector<Point>>& rings, float x, float y) {
  bool in = false;
  for (const auto& ring : rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % ring.size()];
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
  return in;
}

// A corner of a unit: one that bends away from its inside (interior angle above 180
// degrees), where the lines run parallel to both sides and meet in a mitre deeper than the
// corner's own distance, or one that bends towards it (convex), outside which a band's glow is
// the product of the two sides' Gaussians.
struct ReflexCorner {
  Point v;       // the corner, picture px
  Point t1, t2;  // unit directions of the side ending at v and of the side leaving it
  Point n1, n2;  // unit normals of those sides towards the inside
};

// How far past a corner the lines' mitre may run, as a multiple of its depth: the plug-in
// stops a line past a corner sharper than 2.5 px of lengthening per px of depth, and
// sqrt(1 + 2.5^2) is how far from the corner the mitre then ends.
constexpr float kMitreReach = 2.7f;

void ringCorners(const std::vector<std::vector<Point>>& rings, bool reflex,
                 std::vector<ReflexCorner>* out) {
  out->clear();
  for (const auto& ring : rings) {
    const size_t n = ring.size();
    if (n < 3) continue;
    // Unit direction and inside normal of each side.
    std::vector<Point> dir(n), inward(n);
    std::vector<bool> ok(n, false);
    for (size_t i = 0; i < n; ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % n];
      const float dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
      if (!(l > 1e-4f)) continue;
      dir[i] = {dx / l, dy / l};
      Point normal{-dir[i].y, dir[i].x};
      const float mx = 0.5f * (a.x + b.x), my = 0.5f * (a.y + b.y), e = std::min(0.01f, 0.25f * l);
      if (!insideRings(rings, mx + e * normal.x, my + e * normal.y))
        normal = {-normal.x, -normal.y};
      inward[i] = normal;
      ok[i] = true;
    }
    for (size_t i = 0; i < n; ++i) {
      const size_t prev = (i + n - 1) % n;
      if (!ok[prev] || !ok[i]) continue;
      // The next side turns away from the inside: the inside angle is above 180 degrees; or
      // towards it.
      const float turn = inward[prev].x * dir[i].x + inward[prev].y * dir[i].y;
      if (reflex ? turn >= -1e-3f : turn <= 1e-3f) continue;
      out->push_back({ring[i], dir[prev], dir[i], inward[prev], inward[i]});
    }
  }
}

}  // namespace

void buildOutlineField(const PrimitiveSet& set, int width, int height, float cap,
                       OutlineField* out) {
  out->width = width;
  out->height = height;
  const size_t pixels = size_t(width) * size_t(height);
  out->distance.assign(pixels, 1e9f);
  out->inside.assign(pixels, 0);
  out->nearUnits.assign(pixels, 0);
  out->unit.clear();

  // Rings per unit, and every outline segment.
  std::vector<std::vector<std::vector<Point>>> unitRings;
  std::vector<Segment> segments;
  for (size_t k = 0; k < set.prims.size(); ++k) {
    const PrimitiveRecord& p = set.prims[k];
    if (p.ringFirst != int32_t(k) || p.ringCount <= 0) continue;
    std::vector<Point> ring = ringPoints(set, p.ringFirst, p.ringCount, float(height));
    if (ring.size() < 2) continue;
    if (p.unit >= int32_t(unitRings.size())) unitRings.resize(size_t(p.unit) + 1);
    for (size_t i = 0; i < ring.size(); ++i)
      segments.push_back({ring[i], ring[(i + 1) % ring.size()]});
    unitRings[size_t(p.unit)].push_back(std::move(ring));
  }

  // Inside: even-odd over each unit's rings at every pixel centre.
  out->unit.resize(unitRings.size());
  std::vector<float> crossings;
  for (size_t u = 0; u < unitRings.size(); ++u) {
    float top = 1e9f, bottom = -1e9f;
    for (const auto& ring : unitRings[u])
      for (const Point& q : ring) {
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
      }
    const int r0 = std::max(0, int(std::floor(top))), r1 = std::min(height - 1, int(bottom));
    for (int row = r0; row <= r1; ++row) {
      const float y = float(row) + 0.5f;
      crossings.clear();
      for (const auto& ring : unitRings[u])
        for (size_t i = 0; i < ring.size(); ++i) {
          const Point& a = ring[i];
          const Point& b = ring[(i + 1) % ring.size()];
          if ((a.y > y) != (b.y > y))
            crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      std::sort(crossings.begin(), crossings.end());
      for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int x0 = std::clamp(int(std::ceil(crossings[i] - 0.5f)), 0, width);
        const int x1 = std::clamp(int(std::ceil(crossings[i + 1] - 0.5f)), 0, width);
        if (x1 <= x0) continue;
        out->unit[u].push_back({row, x0, x1});
        std::fill(out->inside.begin() + long(size_t(row) * size_t(width) + size_t(x0)),
                  out->inside.begin() + long(size_t(row) * size_t(width) + size_t(x1)), 1);
      }
    }
  }

  // Distances, unit by unit over its box grown by the cap: a pixel's distance to a unit that
  // holds it and to a unit that does not are kept apart, because what may be drawn there
  // depends on the side (lines and inner glow inside, outer glow outside). A cell's pixels lie
  // within half its diagonal of its centre, so the segment nearest to any of them is among
  // those within the centre's own distance plus a diagonal.
  out->insideDistance.assign(pixels, 1e9f);
  out->outsideDistance.assign(pixels, 1e9f);
  out->outsideSide1.assign(pixels, 1e9f);
  out->outsideSide2.assign(pixels, -1e9f);
  out->notchSide1.assign(pixels, 1e9f);
  out->notchSide2.assign(pixels, 1e9f);
  const float diagonal = float(kCell) * std::sqrt(2.0f);
  std::vector<Segment> own;
  std::vector<const Segment*> near;
  std::vector<std::uint8_t> in;
  std::vector<ReflexCorner> corners;
  for (size_t u = 0; u < unitRings.size(); ++u) {
    own.clear();
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const auto& ring : unitRings[u])
      for (size_t i = 0; i < ring.size(); ++i) {
        own.push_back({ring[i], ring[(i + 1) % ring.size()]});
        left = std::min(left, ring[i].x);
        right = std::max(right, ring[i].x);
        top = std::min(top, ring[i].y);
        bottom = std::max(bottom, ring[i].y);
      }
    if (own.empty()) continue;
    const int x0 = std::max(0, int(std::floor(left - cap)));
    const int x1 = std::min(width, int(std::ceil(right + cap)) + 1);
    const int y0 = std::max(0, int(std::floor(top - cap)));
    const int y1 = std::min(height, int(std::ceil(bottom + cap)) + 1);
    if (x1 <= x0 || y1 <= y0) continue;
    const int bw = x1 - x0;
    in.assign(size_t(bw) * size_t(y1 - y0), 0);
    for (const PixelSpan& span : out->unit[u]) {
      if (span.row < y0 || span.row >= y1) continue;
      for (int x = std::max(span.x0, x0); x < std::min(span.x1, x1); ++x)
        in[size_t(span.row - y0) * size_t(bw) + size_t(x - x0)] = 1;
    }
    for (int cy = y0; cy < y1; cy += kCell) {
      for (int cx = x0; cx < x1; cx += kCell) {
        const float mx = float(cx) + 0.5f * kCell, my = float(cy) + 0.5f * kCell;
        float best = 1e9f;
        for (const Segment& sg : own) best = std::min(best, segmentDistance(sg, mx, my));
        near.clear();
        for (const Segment& sg : own)
          if (segmentDistance(sg, mx, my) <= best + diagonal) near.push_back(&sg);
        for (int y = cy; y < std::min(y1, cy + kCell); ++y)
          for (int x = cx; x < std::min(x1, cx + kCell); ++x) {
            float d = 1e9f;
            for (const Segment* sg : near)
              d = std::min(d, segmentDistance(*sg, float(x) + 0.5f, float(y) + 0.5f));
            if (d > cap) d = 1e9f;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (d <= cap && out->nearUnits[i] < 255) ++out->nearUnits[i];
            float& slot = in[size_t(y - y0) * size_t(bw) + size_t(x - x0)]
                              ? out->insideDistance[i]
                              : out->outsideDistance[i];
            slot = std::min(slot, d);
            out->distance[i] = std::min(out->distance[i], d);
          }
      }
    }
    // Inside, past a corner that bends away from the inside, the lines parallel to the two
    // sides meet in a mitre: there a pixel's depth is its distance to the nearer of the two
    // sides' lines (the larger projection), not to the corner point.
    // The pixels outside the unit within the cap of corner c: fn(pixel index, the pixel's
    // place from the corner, its distances outwards from the two sides' lines, 0 inside a
    // side's half-plane).
    const auto outsideNear = [&](const ReflexCorner& c, const auto& fn) {
      const int ox0 = std::max(x0, int(std::floor(c.v.x - cap)));
      const int ox1 = std::min(x1, int(std::ceil(c.v.x + cap)) + 1);
      const int oy0 = std::max(y0, int(std::floor(c.v.y - cap)));
      const int oy1 = std::min(y1, int(std::ceil(c.v.y + cap)) + 1);
      for (int y = oy0; y < oy1; ++y)
        for (int x = ox0; x < ox1; ++x) {
          if (in[size_t(y - y0) * size_t(bw) + size_t(x - x0)]) continue;
          const float px = float(x) + 0.5f - c.v.x, py = float(y) + 0.5f - c.v.y;
          fn(size_t(y) * size_t(width) + size_t(x), px, py,
             std::max(-(px * c.n1.x + py * c.n1.y), 0.0f),
             std::max(-(px * c.n2.x + py * c.n2.y), 0.0f));
        }
    };
    ringCorners(unitRings[u], true, &corners);
    const float mitreBox = kMitreReach * cap;
    for (const ReflexCorner& c : corners) {
      const int cx0 = std::max(x0, int(std::floor(c.v.x - mitreBox)));
      const int cx1 = std::min(x1, int(std::ceil(c.v.x + mitreBox)) + 1);
      const int cy0 = std::max(y0, int(std::floor(c.v.y - mitreBox)));
      const int cy1 = std::min(y1, int(std::ceil(c.v.y + mitreBox)) + 1);
      for (int y = cy0; y < cy1; ++y)
        for (int x = cx0; x < cx1; ++x) {
          if (!in[size_t(y - y0) * size_t(bw) + size_t(x - x0)]) continue;
          const float px = float(x) + 0.5f - c.v.x, py = float(y) + 0.5f - c.v.y;
          // In the wedge past both sides' ends.
          if (px * c.t1.x + py * c.t1.y <= 0.0f || px * c.t2.x + py * c.t2.y >= 0.0f) continue;
          const float m = std::max(px * c.n1.x + py * c.n1.y, px * c.n2.x + py * c.n2.y);
          if (!(m >= 0.0f) || m > cap || px * px + py * py > kMitreReach * kMitreReach * m * m)
            continue;
          const size_t i = size_t(y) * size_t(width) + size_t(x);
          out->insideDistance[i] = std::min(out->insideDistance[i], m);
          out->distance[i] = std::min(out->distance[i], m);
        }
      // Outside such a corner the two sides' glows join without a crease: together up to
      // G(d1) + G(d2) - G(d1) G(d2), d1 and d2 the distances from the two sides' lines.
      outsideNear(c, [&](size_t i, float, float, float d1, float d2) {
        if (std::min(d1, d2) < std::min(out->notchSide1[i], out->notchSide2[i])) {
          out->notchSide1[i] = d1;
          out->notchSide2[i] = d2;
        }
      });
    }
    // Outside, past a convex corner (in the wedge beyond both sides' ends), a band's glow is
    // the product of the two sides' Gaussians: at a sharp tip the distances to the two sides'
    // lines, squared and summed, are less than the squared distance to the corner point.
    ringCorners(unitRings[u], false, &corners);
    for (const ReflexCorner& c : corners)
      outsideNear(c, [&](size_t i, float px, float py, float d1, float d2) {
        if (px * c.t1.x + py * c.t1.y <= 0.0f || px * c.t2.x + py * c.t2.y >= 0.0f) return;
        const float a = out->outsideSide1[i], b = std::max(out->outsideSide2[i], 0.0f);
        if (d1 * d1 + d2 * d2 < a * a + b * b) {
          out->outsideSide1[i] = d1;
          out->outsideSide2[i] = d2;
        }
      });
  }
}

void mark(hostlib::Image* marks, int x, int y, std::uint32_t rgb) {
  if (!marks || x < 0 || y < 0 || x >= marks->width || y >= marks->height) return;
  std::uint8_t* p = marks->pixel(x, y);
  p[0] = std::uint8_t(rgb >> 16);
  p[1] = std::uint8_t(rgb >> 8);
  p[2] = std::uint8_t(rgb);
  p[3] = 255;
}

int channelDifference(const hostlib::Image& a, const hostlib::Image& b, int x, int y) {
  const std::uint8_t* p = a.pixel(x, y);
  const std::uint8_t* q = b.pixel(x, y);
  int d = 0;
  for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
  return d;
}

long countBeyondReach(const hostlib::Image& frame, const hostlib::Image& reference,
                      const OutlineField& f, float insideReach, float outsideReach,
                      hostlib::Image* marks) {
  long n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      if (f.mayDraw(x, y, insideReach + kReachMargin, outsideReach + kReachMargin)) continue;
      if (channelDifference(frame, reference, x, y) > 2) {
        ++n;
        mark(marks, x, y, kMarkBeyondReach);
      }
    }
  return n;
}

long countBrighterThanGlow(const hostlib::Image& frame, const OutlineField& f, float insideReach,
                           const std::vector<float>& lineDepths, float lineLevels, float sigma,
                           hostlib::Image* marks) {
  long n = 0;
  const float twoSigma2 = std::max(2.0f * sigma * sigma, 1e-6f);
  const auto g = [&](float d) {
    const float e = std::max(d - kGlowSpread, 0.0f);
    return std::exp(-e * e / twoSigma2);
  };
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t i = size_t(y) * size_t(f.width) + size_t(x);
      if (!(f.insideDistance[i] > insideReach + kReachMargin) ||
          !(f.outsideDistance[i] > kEdgeMargin + 0.5f))
        continue;
      float light = 0.0f;
      for (const float depth : lineDepths) {
        const float n1 = g(f.notchSide1[i] + depth), n2 = g(f.notchSide2[i] + depth);
        light += lineLevels * std::max({g(f.outsideDistance[i] + depth),
                                        g(f.outsideSide1[i] + depth) * g(f.outsideSide2[i] + depth),
                                        n1 + n2 - n1 * n2});
      }
      const float bound = float(std::max(1, int(f.nearUnits[i]))) * light + 3.0f;
      const std::uint8_t* p = frame.pixel(x, y);
      if (float(std::max({p[0], p[1], p[2]})) > bound) {
        ++n;
        mark(marks, x, y, kMarkBeyondReach);
      }
    }
  return n;
}

float glowStepLimit(float peakLevels, float sigma, float nearest) {
  // The light is a sum of peak * G(e) over the lines, e the excess distance from a line's band
  // and G(e) = exp(-e^2 / (2 sigma^2)). Along a row or column its one-pixel steps change by at
  // most the largest second derivative: peak * (|G''| <= 1 / sigma^2) plus the bend of the
  // distance itself (1 / r at r px from a corner point) times |G'| <= 1 / (sigma sqrt(e)).
  // Corners multiply two such factors: twice that. Half as much again for margin, and 3
  // levels for the rounding of three values to 8 bits.
  const float bend = 1.0f / (sigma * sigma) + 1.0f / (sigma * 1.6487f * std::max(nearest, 1.0f));
  return 1.5f * 2.0f * peakLevels * bend + 3.0f;
}

float glowSlopeLimit(float peakLevels, float sigma) {
  // |G'(e)| <= 1 / (sigma sqrt(e)) at e = sigma, and |grad e| <= 1: each line's light changes
  // by at most peak / (sigma sqrt(e)) per px. Outside a sharp corner the glow is the product
  // of the two sides' Gaussians, a Gaussian of the corner's oblique coordinates, steeper by
  // at most sqrt(2). 3 levels for the rounding of the values to 8 bits.
  return 1.4142f * peakLevels / (sigma * 1.6487f) + 3.0f;
}

long countHardSteps(const hostlib::Image& frame, const OutlineField& f, float lineDepth,
                    float insideReach, float outsideReach, float peakLevels, float sigma,
                    hostlib::Image* marks) {
  // A pixel takes part when it is in the glow alone: clear of every unit's lines and their
  // anti-aliased edges, more than kHardStepMargin from every outline, and not beyond the
  // reach where the glow is meant to stop.
  const auto glowOnly = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return false;
    if (f.dist(x, y) <= kHardStepMargin) return false;
    if (f.mayDraw(x, y, lineDepth + kHardStepMargin, kHardStepMargin)) return false;
    return f.mayDraw(x, y, insideReach, outsideReach);
  };
  const auto at = [&](int x, int y) { return size_t(y) * size_t(f.width) + size_t(x); };
  std::vector<std::uint8_t> part(size_t(f.width) * size_t(f.height), 0);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) part[at(x, y)] = glowOnly(x, y);
  const auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < f.width && y < f.height && part[at(x, y)] != 0;
  };
  // Where several units' outlines are near, their lights add: the limits grow with their
  // count. Each colour channel apart: a change of hue over a light whose brightest channel
  // stays (one line's glow cut off over another's) is a step too; each channel is a sum of
  // Gaussians no higher than the brightest, so the same limits hold.
  const float bend = glowStepLimit(peakLevels, sigma, kHardStepMargin) - 3.0f;
  const float slope = glowSlopeLimit(peakLevels, sigma) - 3.0f;
  std::vector<std::uint8_t> hit(part.size(), 0);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      for (int axis = 0; axis < 2; ++axis) {
        const int dx = axis == 0 ? 1 : 0, dy = 1 - dx;
        if (!in(x, y) || !in(x + dx, y + dy)) continue;
        const float units =
            float(std::max({1, int(f.nearUnits[at(x, y)]), int(f.nearUnits[at(x + dx, y + dy)])}));
        const std::uint8_t* here = frame.pixel(x, y);
        const std::uint8_t* next = frame.pixel(x + dx, y + dy);
        // The step less the larger of the steps beside it, where the pixels beside take
        // part: steeper bends than a Gaussian glow makes.
        const bool beside = in(x - dx, y - dy) && in(x + 2 * dx, y + 2 * dy);
        const std::uint8_t* before = beside ? frame.pixel(x - dx, y - dy) : here;
        const std::uint8_t* after = beside ? frame.pixel(x + 2 * dx, y + 2 * dy) : next;
        bool step = false;
        for (int c = 0; c < 3 && !step; ++c) {
          const int jump = std::abs(int(next[c]) - int(here[c]));
          // The light changing faster than any Gaussian glow can: also a cut that the read-back
          // of a glow drawn at half resolution spreads over two or three pixels, each step
          // under the bend's limit.
          step = float(jump) > units * slope + 3.0f;
          if (beside) {
            const int sides = std::max(std::abs(int(here[c]) - int(before[c])),
                                       std::abs(int(after[c]) - int(next[c])));
            step = step || float(jump - sides) > units * bend + 3.0f;
          }
        }
        if (!step) continue;
        hit[at(x, y)] = 1;
        hit[at(x + dx, y + dy)] = 1;
      }
  long n = 0;
  for (size_t i = 0; i < hit.size(); ++i) {
    n += hit[i];
    if (hit[i]) mark(marks, int(i % size_t(f.width)), int(i / size_t(f.width)), kMarkHardStep);
  }
  return n;
}

long countDarker(const hostlib::Image& frame, int grey, const OutlineField& f, float lineDepth,
                 hostlib::Image* marks) {
  long n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      // The lines themselves may be darker than grey; their band and its edges do not count.
      if (f.mayDraw(x, y, lineDepth + kEdgeMargin, kEdgeMargin)) continue;
      const std::uint8_t* p = frame.pixel(x, y);
      if (int(p[0]) < grey - 1 || int(p[1]) < grey - 1 || int(p[2]) < grey - 1) {
        ++n;
        mark(marks, x, y, kMarkDarker);
      }
    }
  return n;
}

long countChangedOutside(const hostlib::Image& frame, const hostlib::Image& reference,
                         const OutlineField& f, hostlib::Image* marks) {
  long n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (!f.at(x, y) && f.dist(x, y) > kEdgeMargin &&
          channelDifference(frame, reference, x, y) > 2) {
        ++n;
        mark(marks, x, y, kMarkFillOutside);
      }
  return n;
}

long countEmptyUnits(const hostlib::Image& frame, const hostlib::Image& reference,
                     const OutlineField& f, float needDepth, hostlib::Image* marks) {
  long n = 0;
  for (const std::vector<PixelSpan>& spans : f.unit) {
    if (spans.empty()) continue;  // no pixel centre inside: nothing to draw into
    if (needDepth > 0.0f) {
      float deepest = 0.0f;
      for (const PixelSpan& s : spans)
        for (int x = s.x0; x < s.x1; ++x)
          deepest =
              std::max(deepest, f.insideDistance[size_t(s.row) * size_t(f.width) + size_t(x)]);
      if (deepest < needDepth + 1.0f) continue;  // no line fits: it fades out by design
    }
    bool lit = false;
    for (const PixelSpan& s : spans) {
      for (int x = s.x0; x < s.x1 && !lit; ++x)
        lit = channelDifference(frame, reference, x, s.row) > 2;
      if (lit) break;
    }
    if (lit) continue;
    ++n;
    for (const PixelSpan& s : spans)
      for (int x = s.x0; x < s.x1; ++x) mark(marks, x, s.row, kMarkEmptyUnit);
  }
  return n;
}

std::vector<PixelRect> gridCells(int columns, int rows, float gap, int width, int height) {
  columns = std::clamp(columns, 1, 64);
  rows = std::clamp(rows, 1, 64);
  gap = std::max(gap, 0.0f);
  const float w = float(width), h = float(height);
  float cellW = (w - float(columns + 1) * gap) / float(columns);
  float cellH = (h - float(rows + 1) * gap) / float(rows);
  if (!(cellW >= 2.0f) || !(cellH >= 2.0f)) {  // the plug-in drops a gap below 2 px cells
    gap = 0.0f;
    cellW = w / float(columns);
    cellH = h / float(rows);
  }
  std::vector<PixelRect> cells;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      PixelRect r;
      r.x0 = gap + float(col) * (gap + cellW);
      r.y0 = gap + float(row) * (gap + cellH);
      r.x1 = r.x0 + cellW;
      r.y1 = r.y0 + cellH;
      cells.push_back(r);
    }
  return cells;
}

long countEmptyRects(const hostlib::Image& frame, const hostlib::Image& reference,
                     const std::vector<PixelRect>& cells, hostlib::Image* marks) {
  long n = 0;
  for (const PixelRect& r : cells) {
    // Pixel centres x + 0.5 within x0..x1.
    const int x0 = std::max(0, int(std::ceil(r.x0 - 0.5f)));
    const int x1 = std::min(frame.width, int(std::ceil(r.x1 - 0.5f)));
    const int y0 = std::max(0, int(std::ceil(r.y0 - 0.5f)));
    const int y1 = std::min(frame.height, int(std::ceil(r.y1 - 0.5f)));
    if (x1 <= x0 || y1 <= y0) continue;
    bool lit = false;
    for (int y = y0; y < y1 && !lit; ++y)
      for (int x = x0; x < x1 && !lit; ++x) lit = channelDifference(frame, reference, x, y) > 2;
    if (lit) continue;
    ++n;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mark(marks, x, y, kMarkEmptyUnit);
  }
  return n;
}

}  // namespace preview

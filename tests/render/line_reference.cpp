#include "line_reference.h"

#include <algorithm>
#include <cmath>

namespace line_ref {

namespace {

constexpr double kTwoPi = 6.2831;  // the colour effects' own constant, not the exact 2 pi

// The glow rule. Glow is light: a Gaussian of the distance to what glows, sigma =
// max(0.7 x "Glow Size", 0.5) px, times "Glow" x 0.55 in colour and nothing in alpha, so it
// only adds to what lies under it, and every line is drawn over all of it. It ends at the
// frame's reach (inside: deepest line + 2.2 x "Glow Size" + 2 px; outside: 2.2 x "Glow Size"
// + 2 px) through the window (1 - t^4)^2, t = distance to the outline / reach, rather than
// being cut there: a plain Gaussian stopped at the reach shows a step. These constants,
// gauss() and glowWindow() below are the whole rule.
constexpr double kGlowSpread = 2.2;        // reach per px of "Glow Size"
constexpr double kGlowColourShare = 0.55;  // of "Glow" in the colour
constexpr double kSigmaPerSize = 0.7;      // sigma per px of "Glow Size"
constexpr double kReachPad = 2.0;          // px the reach runs past the glow's spread
// A glow whose sigma is at least this many px is drawn at half resolution and read back
// with linear filtering.
constexpr double kHalfResolutionSigma = 3.0;

double glowWindow(double distance, double reach) {
  if (reach <= 0) return 1;
  const double t = std::min(distance / reach, 1.0);
  const double w = 1 - t * t * t * t;
  return w * w;
}

using Vec = std::array<double, 2>;

double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1]; }
double cross(Vec a, Vec b) { return a[0] * b[1] - a[1] * b[0]; }
Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1]}; }
double fract(double x) { return x - std::floor(x); }
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Coverage of a pixel whose centre lies x px inside an edge: a ramp one pixel wide.
double AA(double x) { return clamp01(x + 0.5); }

// Weight of the glow x px from what glows (sigma px).
double gauss(double x, double sigma) {
  return std::exp(-x * x / std::max(2 * sigma * sigma, 1e-4));
}

// "Dashed Line" element to the dashed flags of the outer, middle and inner line.
std::array<bool, 3> dashedLines(int element) {
  switch (element) {
    case 0:
      return {false, true, false};
    case 1:
      return {true, false, false};
    case 2:
      return {false, false, true};
    case 3:
      return {true, true, true};
    case 5:
      return {true, false, true};
    default:
      return {false, false, false};
  }
}

// The prelude's hue wheel: (hue, saturation, value) to RGB.
std::array<double, 3> hueWheel(double h, double s, double v) {
  const double offset[3] = {0.0, 2.0 / 3.0, 1.0 / 3.0};
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double q = std::fabs(fract(h + offset[c]) * 6.0 - 3.0);
    out[size_t(c)] = v * (1.0 + (std::clamp(q - 1.0, 0.0, 1.0) - 1.0) * s);
  }
  return out;
}

// One side of the ring: its line and its share of the dash pattern.
struct Side {
  Vec a, b, dir, nrm;
  double length = 0, s0 = 0;
  double startTrim = 0, endTrim = 0;  // px of shortening per px of depth at each end
};

std::vector<Side> sidesOf(const Ring& ring) {
  const size_t n = ring.points.size();
  std::vector<Side> sides(n);
  double s0 = 0;
  for (size_t i = 0; i < n; ++i) {
    Side& e = sides[i];
    e.a = ring.points[i];
    e.b = ring.points[(i + 1) % n];
    e.length = std::hypot(e.b[0] - e.a[0], e.b[1] - e.a[1]);
    e.dir = {(e.b[0] - e.a[0]) / e.length, (e.b[1] - e.a[1]) / e.length};
    e.nrm = {-e.dir[1], e.dir[0]};  // into the ring
    e.s0 = s0;
    s0 += e.length;
  }
  // A line d px inside meets its neighbour's line d tan(turn / 2) before a convex corner.
  for (size_t i = 0; i < n; ++i) {
    const Side& prev = sides[(i + n - 1) % n];
    const Side& next = sides[(i + 1) % n];
    const auto trim = [](Vec u, Vec v) {
      return std::clamp(std::tan(std::atan2(cross(u, v), dot(u, v)) / 2), -6.0, 6.0);
    };
    sides[i].startTrim = trim(prev.dir, sides[i].dir);
    sides[i].endTrim = trim(sides[i].dir, next.dir);
  }
  return sides;
}

// A side's pattern as seen from one pixel: number at its start, periods on it, px along it,
// its length, and its trims.
struct SidePattern {
  double k0 = 0, periods = 0, along = 0, length = 0, t0 = 0, t1 = 0;

  double usable(double depth) const { return length - depth * (t0 + t1); }
  // Pattern number at this place on the line at `depth`; clamped: stops at the side's ends.
  double k(double depth, bool clamped) const {
    const double f = (along - depth * t0) / std::max(usable(depth), 0.001);
    return k0 + periods * (clamped ? clamp01(f) : f);
  }
  double periodPx(double depth) const {
    return std::max(usable(depth), 0.001) / std::max(periods, 0.001);
  }
  // This pixel from the nearest point of the nearest dash (2h periods long, centred where the
  // pattern number plus the phase is whole): px along, px across (d - depth).
  Vec dashPos(double d, double depth, double phase, double h) const {
    if (usable(depth) <= 0.001) return {1e5, 1e5};
    const double kr = k(depth, false);
    const double lo = k0, hi = k0 + periods;
    const double kl = std::clamp(kr, lo, hi);
    const double g = fract(kl + phase);
    double dk = kr - kl;
    if (h < g && g < 1 - h) {
      const double kL = kl - (g - h), kR = kl + (1 - h - g);
      const double dL = kL >= lo ? kr - kL : 1e9;
      const double dR = kR <= hi ? kR - kr : 1e9;
      if (dL > 1e8 && dR > 1e8) return {1e5, 1e5};
      dk = dL <= dR ? dL : -dR;
    }
    return {dk * std::max(usable(depth), 0.001) / std::max(periods, 0.001), d - depth};
  }
  // This pixel in the frame of the nearest dot riding on the line at `depth`.
  Vec cell(double d, double depth, double phase) const {
    if (usable(depth) <= 0.001) return {1e5, 1e5};
    const double u = k(depth, false) + phase;
    const double lo = std::ceil(k0 + phase - 0.0001);
    const double hi = std::ceil(k0 + periods + phase - 0.0001) - 1;
    if (hi < lo) return {1e5, 1e5};
    return {(u - std::clamp(std::floor(u + 0.5), lo, hi)) * periodPx(depth), d - depth};
  }
};

// Distance (px) from a pixel to the nearest dash of a dashed band lo..hi, on either side.
double dashDistance(const SidePattern& p1, double d1, const SidePattern& p2, double d2, double lo,
                    double hi, double phase, double h) {
  const double centre = (lo + hi) / 2, half = (hi - lo) / 2;
  const Vec q1 = p1.dashPos(d1, centre, phase, h);
  const Vec q2 = p2.dashPos(d2, centre, phase, h);
  return std::min(std::hypot(q1[0], std::max(std::fabs(q1[1]) - half, 0.0)),
                  std::hypot(q2[0], std::max(std::fabs(q2[1]) - half, 0.0)));
}

// Pattern number for a dash's shape on the line at `depth`. Past its own side's end at a sharp
// corner the pixel stands for the stretch of numbers from the corner along both sides' lines
// (its own carried straight on, the other side's back), and lies in a dash only when the dash
// holds the whole stretch: a dash then fills the corner bit by bit as it moves round it,
// where a single number switched the whole corner piece on or off in one frame.
double dashNumber(const SidePattern& own, const SidePattern& next, double depth, double phase) {
  const double k = own.k(depth, false);
  const double first = own.k0, last = own.k0 + own.periods;
  if ((k >= first && k <= last) || own.usable(depth) <= 0.001 || next.usable(depth) <= 0.001)
    return own.k(depth, true);
  const double corner = k > last ? last : first;
  const double k2 = next.k(depth, false);
  const double lo = std::min({k, k2, corner}), hi = std::max({k, k2, corner});
  const double m = 0.5 * (lo + hi) + phase;
  const double centre = std::floor(m + 0.5);
  const double x = m - centre;
  return centre + std::clamp(x + (x < 0 ? -0.5 : 0.5) * (hi - lo), -0.5, 0.5) - phase;
}

// Glow of an unbroken band lo..hi near a convex corner: 1 inside, falling off outside it.
double bandGlow(double d1, double d2, double lo, double hi, double sigma) {
  const double o1 = gauss(std::max(lo - d1, 0.0), sigma), i1 = gauss(std::max(d1 - hi, 0.0), sigma);
  const double o2 = gauss(std::max(lo - d2, 0.0), sigma), i2 = gauss(std::max(d2 - hi, 0.0), sigma);
  return o1 * o2 * (i1 + i2 - i1 * i2);
}

// Coverage of one dash of a shape other than Dot: x px along from its centre, y px across;
// ht, hl half thickness and half length; facing +1 with the outline, -1 against it.
double dashCoverage(int shape, double x, double y, double ht, double hl, double facing) {
  const double line = AA(ht - std::fabs(y));
  switch (shape) {
    case 0:
      return line * AA(hl - std::fabs(x));
    case 1: {
      const double r = std::min(ht, hl);
      return AA(r - std::hypot(std::max(std::fabs(x) - (hl - r), 0.0), y));
    }
    case 3: {  // full width at the back, a point at the front
      const double u = clamp01((x * facing + hl) / std::max(2 * hl, 0.001));
      return AA(ht * (1 - u) - std::fabs(y)) * AA(hl - std::fabs(x));
    }
    case 4:
      return AA((1 - std::fabs(x) / std::max(hl, 0.001) - std::fabs(y) / std::max(ht, 0.001)) *
                std::min(hl, ht));
    case 6: {
      const double h2 = std::max(0.34 * ht, 0.5);
      return std::max(AA(h2 - std::fabs(y - 0.6 * ht)), AA(h2 - std::fabs(y + 0.6 * ht))) *
             AA(hl - std::fabs(x));
    }
    default:
      return line * AA(hl - std::fabs(x - 0.9 * y));  // Slant
  }
}

}  // namespace

Rgba colourOf(double h, double s, double v, double a) {
  const double f = (h - std::floor(h)) * 6;
  const double i = std::floor(f), t = f - i;
  const double p = v * (1 - s), q = v * (1 - s * t), u = v * (1 - s * (1 - t));
  switch (int(i) % 6) {
    case 0:
      return {v, u, p, a};
    case 1:
      return {q, v, p, a};
    case 2:
      return {p, v, u, a};
    case 3:
      return {p, q, v, a};
    case 4:
      return {u, p, v, a};
    default:
      return {v, p, q, a};
  }
}

void stepPhases(Phases& phases, float dt, float dashSpeed, float period, float fxSpeed,
                float chaseSpeed) {
  phases.dash = std::fmod(phases.dash + dashSpeed * dt / period, 1024.0f);
  phases.fx = std::fmod(phases.fx + dt * fxSpeed * 0.5f, 1024.0f);
  phases.chase = std::fmod(phases.chase + dt * chaseSpeed * 0.5f + 16.0f, 1.0f);
}

float syncedDashPhase(double beat, int n, float dashSpeed) {
  const double beatsPerPeriod[6] = {0, 4, 2, 1, 0.5, 0.25};
  return float(std::fmod(beat / beatsPerPeriod[n], 1024.0)) * (dashSpeed < 0 ? -1.0f : 1.0f);
}

float Style::period() const { return std::max(dashLength + dashGap, 2.0f); }

Ring rectangle(double x0, double y0, double x1, double y1) {
  return Ring{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

Pattern patternOf(const Ring& ring, const Style& style) {
  const std::vector<Side> sides = sidesOf(ring);
  const float P = style.period();
  double total = 0;
  for (const Side& e : sides) total += e.length;
  Pattern out;
  for (const Side& e : sides) {
    double n = 0;  // periods on this side
    if (style.dashFit == 0) {
      n = std::floor(float(e.length) / P + 0.5f);
    } else if (style.dashFit == 1) {
      n = std::max(1.0f, std::floor(float(total) / P + 0.5f)) / total * e.length;
    } else {
      n = e.length / P;
    }
    out.start.push_back(out.ringPeriods);
    out.periods.push_back(n);
    out.ringPeriods += n;
  }
  if (style.dashFit != 2) out.ringPeriods = std::max(1.0, std::floor(out.ringPeriods + 0.5));
  return out;
}

double periodPx(const Ring& ring, const Pattern& pattern, int side, double depth) {
  const Side e = sidesOf(ring)[size_t(side)];
  SidePattern p{pattern.start[size_t(side)],
                pattern.periods[size_t(side)],
                0,
                e.length,
                e.startTrim,
                e.endTrim};
  return p.periodPx(depth);
}

Place placeOf(const Ring& ring, double x, double y) {
  const std::vector<Side> sides = sidesOf(ring);
  const Vec p = {x, y};
  Place out;
  double best = 1e18, second = 1e18;
  for (size_t i = 0; i < sides.size(); ++i) {
    const Side& e = sides[i];
    const double t = std::clamp(dot(sub(p, e.a), e.dir), 0.0, e.length);
    const double dist = std::hypot(p[0] - e.a[0] - t * e.dir[0], p[1] - e.a[1] - t * e.dir[1]);
    if (dist < best) {
      second = best;
      best = dist;
      out.side = int(i);
    } else if (dist < second) {
      second = dist;
    }
  }
  out.steady = second - best > 0.01;
  out.outline = best;
  const size_t n = sides.size();
  const Side& e = sides[size_t(out.side)];
  for (const Side& s : sides) out.L += s.length;
  out.d = dot(sub(p, e.a), e.nrm);
  out.along = dot(sub(p, e.a), e.dir);
  out.s = e.s0 + out.along;
  // Beyond the side's ends (outside a convex ring) is not modelled here.
  if (out.along < 0 || out.along > e.length) out.steady = false;
  const bool atEnd = out.along > e.length / 2;
  out.side2 = int(atEnd ? (size_t(out.side) + 1) % n : (size_t(out.side) + n - 1) % n);
  const Side& o = sides[size_t(out.side2)];
  out.d2 = dot(sub(p, o.a), o.nrm);
  out.along2 = dot(sub(p, o.a), o.dir);
  return out;
}

namespace {

// The lines and the light at one point (px), before the lines go over the light.
struct Parts {
  double rgb[3] = {0, 0, 0};  // the lines' premultiplied colour
  double alpha = 0;
  double light[3] = {0, 0, 0};
  bool steady = true;
};

Parts partsAt(const Ring& ring, const Style& style, const Phases& phases, double viewWidth,
              double px, double py) {
  const std::vector<Side> sides = sidesOf(ring);
  const Pattern pattern = patternOf(ring, style);
  const Place at = placeOf(ring, px, py);
  Parts out;
  out.steady = at.steady;
  const int me = at.side, other = at.side2;
  const Side& e = sides[size_t(me)];
  const Side& o = sides[size_t(other)];
  const SidePattern own{pattern.start[size_t(me)],
                        pattern.periods[size_t(me)],
                        at.along,
                        e.length,
                        e.startTrim,
                        e.endTrim};
  SidePattern next{pattern.start[size_t(other)],
                   pattern.periods[size_t(other)],
                   at.along2,
                   o.length,
                   o.startTrim,
                   o.endTrim};
  // Across the ring's start the neighbour's pattern runs on by one ring.
  const bool atEnd = other == (me + 1) % int(sides.size());
  if (atEnd && other < me) next.k0 += pattern.ringPeriods;
  if (!atEnd && other > me) next.k0 -= pattern.ringPeriods;

  // Nothing is drawn deeper than the deepest line plus the glow's spread.
  const float glowSize = style.glow > 0.001f ? style.glowSize : 0.0f;
  const double sigma = std::max(kSigmaPerSize * glowSize, 0.5);
  double deepest = 0;
  for (int i = 0; i < 3; ++i)
    if (style.thickness[i] > 0.01f)
      deepest = std::max(deepest, double(style.thickness[i]) + style.distance[i]);
  const double insideReach = deepest + kGlowSpread * glowSize + kReachPad;
  if (std::fabs(at.d - (insideReach + 1.5)) < 0.05) out.steady = false;
  if (at.d > insideReach + 1.5) return out;

  const std::array<bool, 3> dashed = dashedLines(style.dashedLine);
  const double fraction = style.dashLength / style.period();
  const double phase = phases.dash;
  const double facing = style.dashSpeed < 0 ? 1.0 : -1.0;
  double acc[3] = {0, 0, 0}, al = 0, glow = 0, gcol[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const double th = style.thickness[i];
    if (th <= 0.01) continue;
    const double ht = th / 2, D = style.distance[i] + ht, across = at.d - D;
    const Rgba& c = style.colour[i];
    const double kk = dashNumber(own, next, D, phase) + phase;
    double cov = 0, g = 0;
    if (dashed[size_t(i)]) {
      const double pp = own.periodPx(D), hl = 0.5 * fraction * pp;
      if (style.dashShape == 2) {
        const double r = std::min(ht, std::max(hl, 1.0));
        const Vec q1 = own.cell(at.d, D, phase), q2 = next.cell(at.d2, D, phase);
        cov = AA(r - std::min(std::hypot(q1[0], q1[1]), std::hypot(q2[0], q2[1])));
        const double dist = dashDistance(own, at.d, next, at.d2, D, D, phase, 0);
        g = std::max(cov, gauss(std::max(dist - r, 0.0), sigma));
      } else {
        cov = dashCoverage(style.dashShape, (fract(kk + 0.5) - 0.5) * pp, across, ht, hl, facing);
        g = gauss(dashDistance(own, at.d, next, at.d2, D - ht, D + ht, phase, 0.5 * fraction),
                  sigma);
      }
    } else {
      cov = AA(ht - std::fabs(across));
      g = bandGlow(at.d, at.d2, D - ht, D + ht, sigma);
    }

    std::array<double, 3> col = {c.r, c.g, c.b};
    const Rgba& inner = style.colour[2];
    const Rgba& outer = style.colour[0];
    const Rgba& middle = style.colour[1];
    switch (style.colorFx) {
      case 1: {  // Rainbow Flow: whole hue turns around the ring, about one per 900 px
        const double turns = std::max(1.0, std::floor(at.L / 900 + 0.5));
        col = hueWheel(fract(at.s / std::max(at.L, 1.0) * turns + 0.33 * i + phases.fx), 0.9, 1);
        break;
      }
      case 2: {  // Gradient across the frame, towards the other edge line's colour
        const Rgba& to = i == 0 ? inner : outer;
        const double f = clamp01(px / viewWidth + 0.25 * std::sin(phases.fx * kTwoPi));
        col = {c.r + (to.r - c.r) * f, c.g + (to.g - c.g) * f, c.b + (to.b - c.b) * f};
        break;
      }
      case 3: {
        const double f = 1 - fract(phases.fx);
        for (double& v : col) v *= 0.35 + 0.65 * f * f;
        break;
      }
      case 4:
        if (std::fmod(std::floor(phases.fx), 2.0) > 0.5) {
          if (i == 0) col = {inner.r, inner.g, inner.b};
          if (i == 2) col = {outer.r, outer.g, outer.b};
        }
        break;
      case 5:
        if (fract(phases.fx * 2) < 0.5) col = {0, 0, 0};
        break;
      case 6:  // Dash Colors: every other dash swaps to the partner colour
        if (dashed[size_t(i)]) {
          // Which dash a pixel belongs to is unsure at a dash's end; in a gap it does not matter.
          if (cov > 0 && std::fabs(fract(kk + 0.5) - 0.5) > 0.499) out.steady = false;
          if (std::fmod(std::floor(kk + 0.5), 2.0) > 0.5)
            col = i == 1 ? std::array<double, 3>{outer.r, outer.g, outer.b}
                         : std::array<double, 3>{middle.r, middle.g, middle.b};
        }
        break;
      default:
        break;
    }

    const double a = cov * c.a;
    for (int k = 0; k < 3; ++k) acc[k] = acc[k] * (1 - a) + col[size_t(k)] * a;
    al = al + a * (1 - al);
    g *= c.a;
    glow += g;
    for (int k = 0; k < 3; ++k) gcol[k] += col[size_t(k)] * g;
  }

  if (style.chase) {
    // White light on the lines around the chase position, a Gaussian in ring fractions.
    const double dl = fract(at.s / std::max(at.L, 1.0) + phases.chase + 0.5) - 0.5;
    const double w = style.chaseWidth;
    const double ch = std::exp(-dl * dl / std::max(w * w * 0.02, 1e-12));
    for (int k = 0; k < 3; ++k) {
      acc[k] += ch * al;
      gcol[k] += ch * glow;
    }
  }

  // The lines over the light, over transparent black.
  const double outsideReach = kGlowSpread * glowSize + kReachPad;
  const double window = glowWindow(at.outline, at.d >= 0 ? insideReach : outsideReach);
  for (int k = 0; k < 3; ++k) {
    out.rgb[k] = std::min(acc[k] * style.brightness, 1.0);
    out.light[k] = std::min(gcol[k] * style.glow * kGlowColourShare * window, 1.0);
  }
  out.alpha =
      std::max(std::clamp(al, 0.0, 1.0), std::max(out.rgb[0], std::max(out.rgb[1], out.rgb[2])));
  return out;
}

}  // namespace

bool halfResolutionGlow(const Style& style) {
  return style.glow > 0.001f && kSigmaPerSize * style.glowSize >= kHalfResolutionSigma;
}

Shade shade(const Ring& ring, const Style& style, const Phases& phases, int viewWidth,
            int viewHeight, int x, int y) {
  const Parts here = partsAt(ring, style, phases, viewWidth, x + 0.5, y + 0.5);
  Shade out;
  out.steady = here.steady;
  double light[3] = {here.light[0], here.light[1], here.light[2]};
  if (halfResolutionGlow(style)) {
    // The light comes from a target of half the size, one texel per 2 x 2 px (odd sizes
    // round up and stretch), stored in 8 bits and read back with linear filtering: texel
    // centres lie at px (i + 0.5) x view / texels, clamped at the edges.
    const int tw = (viewWidth + 1) / 2, th = (viewHeight + 1) / 2;
    const double sx = double(viewWidth) / tw, sy = double(viewHeight) / th;
    const double u = (x + 0.5) / sx - 0.5, v = (y + 0.5) / sy - 0.5;
    const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
    const double fu = u - i0, fv = v - j0;
    for (double& l : light) l = 0;
    for (int dj = 0; dj < 2; ++dj) {
      for (int di = 0; di < 2; ++di) {
        const int i = std::clamp(i0 + di, 0, tw - 1), j = std::clamp(j0 + dj, 0, th - 1);
        const double w = (di ? fu : 1 - fu) * (dj ? fv : 1 - fv);
        const Parts texel = partsAt(ring, style, phases, viewWidth, (i + 0.5) * sx, (j + 0.5) * sy);
        for (int k = 0; k < 3; ++k) light[k] += w * std::round(texel.light[k] * 255) / 255;
      }
    }
  }
  const double f = style.fxOpacity, a = here.alpha;
  out.colour = {f * (here.rgb[0] + (1 - a) * light[0]), f * (here.rgb[1] + (1 - a) * light[1]),
                f * (here.rgb[2] + (1 - a) * light[2]), f * a};
  return out;
}

}  // namespace line_ref

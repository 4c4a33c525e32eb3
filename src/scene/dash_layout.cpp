/*
 * Turns side lengths into pattern densities, ring totals and running counts. A first pass goes
 * ring by ring and picks a density for each side; a second walks the primitives in order and sums
 * density times length, so it needs the densities finished.
 */
#include "scene/dash_layout.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinPeriod = 0.5f;  // px
constexpr float kMinSide = 0.001f;  // px: shorter sides and rings get no periods

// floor(x + 0.5) in float; from 2^23 on every float is whole already.
float roundHalfUp(float x) { return std::fabs(x) >= 8388608.0f ? x : std::floor(x + 0.5f); }
}  // namespace

void fitDashes(const PrimitiveSet& set, float period, int fit, DashNumbers& out) {
  const float p = period >= kMinPeriod ? period : kMinPeriod;  // a NaN period becomes 0.5 too
  const size_t rings = set.ringCount();
  out.sideDensity.assign(set.sideLengths.size(), 0.0f);
  out.ringPeriods.assign(rings, 0.0f);
  for (size_t r = 0; r < rings; ++r) {
    const size_t first = size_t(set.sideFirst[r]);
    const size_t end = size_t(set.sideFirst[r + 1]);
    float total = 0.0f;
    for (size_t s = first; s < end; ++s) total += set.sideLengths[s];
    for (size_t s = first; s < end; ++s) {
      const float length = set.sideLengths[s];
      float density;
      if (fit == kDashPerSide) {
        // With p = 4, a 10 px side gets floor(2.5 + 0.5) = 3 periods, density 0.3; a side under
        // half a period gets 0.
        density = length > kMinSide ? roundHalfUp(length / p) / length : 0.0f;
      } else if (fit == kDashWholeLoop) {
        density = total > kMinSide ? std::max(1.0f, roundHalfUp(total / p)) / total : 0.0f;
      } else {
        density = 1.0f / p;
      }
      out.sideDensity[s] = density;
    }
    float periods = 0.0f;
    for (size_t s = first; s < end; ++s) periods += out.sideDensity[s] * set.sideLengths[s];
    // The fitted sum is whole except for float error; a ring whose sides all got 0 still reports
    // 1.
    if (fit == kDashPerSide || fit == kDashWholeLoop)
      periods = std::max(1.0f, roundHalfUp(periods));
    out.ringPeriods[r] = periods;
  }

  const size_t n = set.prims.size();
  out.countAtStart.assign(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    const PrimitiveRecord& p = set.prims[k];
    // Counts restart at 0 here; other primitives extend the record before them, so a ring's
    // records must be contiguous.
    if (int32_t(k) == p.ringFirst || k == 0) continue;
    const PrimitiveRecord& q = set.prims[k - 1];
    const size_t ring = size_t(set.ringOfPrim[k - 1]);
    const float density = out.sideDensity[size_t(set.sideFirst[ring]) + size_t(q.side)];
    out.countAtStart[k] = out.countAtStart[k - 1] + density * q.length;
  }
}

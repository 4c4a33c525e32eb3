/*
 * Measures and tidies closed polygons: a shoelace sum gives the signed area, and an in-place pass
 * drops near-duplicate points.
 */
#include "scene/loop.h"

#include <cstddef>

namespace {
constexpr float kNearPoint = 0.05f;  // px

bool near(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy < kNearPoint * kNearPoint;
}
}  // namespace

float loopArea(const Loop& loop) {
  const size_t n = loop.size();
  if (n == 0) return 0.0f;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& p = loop[i];
    const Vec2& q = loop[(i + 1) % n];
    sum += double(p.x) * double(q.y) - double(q.x) * double(p.y);
  }
  return float(sum * 0.5);
}

void cleanLoop(Loop& loop) {
  size_t kept = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    // Compared with the last point kept, not the previous input, so tiny steps add up: of x = 0,
    // 0.03, 0.06 only the middle one goes.
    if (kept > 0 && near(loop[i], loop[kept - 1])) continue;
    loop[kept++] = loop[i];
  }
  loop.resize(kept);
  while (loop.size() >= 2 && near(loop.back(), loop.front())) loop.pop_back();
}

/*
 * Condenses parameter rows into the plain scene request. makeSceneRequest starts a record with the
 * slice fields and output size, then applyStyleRows fills in the joining, dash and reach fields,
 * taking its glow reach from glowExtent.
 */
#include "scene/scene_request.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinThickness = 0.01f;  // px: thinner lines are not drawn
constexpr float kGlowOn = 0.001f;
constexpr float kGlowSpread = 2.2f;     // glow reaches this many glow sizes
constexpr float kReachPad = 2.0f;       // px of anti-aliasing around everything drawn
constexpr float kMinDashPeriod = 2.0f;  // px
}  // namespace

GlowExtent glowExtent(float glow, float glowSize) {
  GlowExtent g;
  g.size = glow > kGlowOn ? glowSize : 0.0f;
  // The floor keeps sigma above zero when the glow is off, so a falloff can divide by it.
  g.sigma = std::fmax(0.7f * g.size, 0.5f);
  g.reach = kGlowSpread * g.size;
  return g;
}

int32_t roundHalfAway(float value) {
  // Only NaN differs from itself; it becomes 0, since converting it to an integer is undefined.
  if (!(value == value)) return 0;
  // The cast below truncates, so 2.5 becomes 3.0 and gives 3, and -2.5 gives -3. In float, adding
  // 0.5 to 0.49999997 would round up to 1.
  const double v = value >= 0.0f ? double(value) + 0.5 : double(value) - 0.5;
  // Saturate instead of overflowing: out-of-range values are clamped where they are used.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

SceneRequest makeSceneRequest(const SliceRowValues& rows, int32_t viewWidth, int32_t viewHeight) {
  SceneRequest r;
  r.sliceMode = roundHalfAway(rows.slices);
  r.screen = roundHalfAway(rows.screen);
  r.sliceFrom = roundHalfAway(rows.sliceFrom);
  r.sliceTo = roundHalfAway(rows.sliceTo);
  r.nameFilter = rows.nameFilter;
  r.gridColumns = roundHalfAway(rows.gridColumns);
  r.gridRows = roundHalfAway(rows.gridRows);
  r.gridGap = rows.gridGap;
  r.viewWidth = viewWidth;
  r.viewHeight = viewHeight;
  return r;
}

void applyStyleRows(const StyleRowValues& rows, SceneRequest& request) {
  float deepest = 0.0f;
  for (int i = 0; i < 3; ++i)
    if (rows.thickness[i] > kMinThickness)
      deepest = std::max(deepest, rows.thickness[i] + rows.distance[i]);
  const GlowExtent glow = glowExtent(rows.glow, rows.glowSize);
  const float period = rows.dashLength + rows.dashGap;
  request.dashPeriod = period > kMinDashPeriod ? period : kMinDashPeriod;  // NaN gives 2 too
  request.joinMode = rows.joinBorders > 0.5f ? 2 : 0;
  request.cornerRadius = rows.cornerRadius;
  request.dashFit = roundHalfAway(rows.dashFit);
  request.insideReach = deepest + glow.reach + kReachPad;
  request.outsideReach = glow.reach + kReachPad;
}

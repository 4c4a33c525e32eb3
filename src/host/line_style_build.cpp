/*
 * Turns stored parameter rows into the numbers one frame's lines and fill are drawn with. Sizes,
 * colours and options come straight from the rows, running positions from the phases, and the dash
 * period and reaches from the scene request, so both must be current before the style is built.
 * Index 0 is outer, 1 middle and 2 inner.
 */
#include "host/line_style_build.h"

#include "host/params.h"
#include "render/style_lists.h"

Rgba colourOf(const fx::FxPlugin& store, int row) {
  return hsvToRgba(store.color(row, 0), store.color(row, 1), store.color(row, 2),
                   store.color(row, 3));
}

LineStyle buildLineStyle(const fx::FxPlugin& store, const Phases& phases,
                         const SceneRequest& request) {
  LineStyle s;
  s.th[0] = store.value(kRowOuterThickness);
  s.th[1] = store.value(kRowMiddleThickness);
  s.th[2] = store.value(kRowInnerThickness);
  s.di[0] = store.value(kRowOuterDistance);
  s.di[1] = store.value(kRowMiddleDistance);
  s.di[2] = store.value(kRowInnerDistance);
  s.colour[0] = colourOf(store, kRowOuterColor);
  s.colour[1] = colourOf(store, kRowMiddleColor);
  s.colour[2] = colourOf(store, kRowInnerColor);

  const float speed = store.value(kRowDashSpeed);
  // Share of one period covered by the dash: length 30 in a period of 50 gives 0.6.
  s.dash[0] = store.value(kRowDashLength) / request.dashPeriod;
  s.dash[1] = phases.dash;
  s.dash[2] = float(roundHalfAway(store.value(kRowDashShape)));
  s.dash[3] = speed < 0.0f ? 1.0f : -1.0f;
  const int dashed = dashedLineMask(roundHalfAway(store.value(kRowDashedLine)));
  // Bit i switches dashes on for line i, so a mask of 5 gives 1, 0, 1.
  for (int i = 0; i < 3; ++i) s.dashOn[i] = (dashed & (1 << i)) != 0 ? 1.0f : 0.0f;

  const GlowExtent glow = glowExtent(store.value(kRowGlow), store.value(kRowGlowSize));
  s.glow[0] = store.value(kRowGlow);
  s.glow[1] = glow.sigma;
  s.glow[2] = store.value(kRowBrightness);
  s.glow[3] = store.value(kRowFxOpacity);

  s.fx[0] = float(roundHalfAway(store.value(kRowColorFx)));
  s.fx[1] = phases.fx;
  s.fx[2] = store.value(kRowChaseLight) > 0.5f ? 1.0f : 0.0f;
  s.fx[3] = phases.chase;
  s.chaseWidth = store.value(kRowChaseWidth);
  s.join = roundHalfAway(store.value(kRowCornerJoin));
  s.reach[0] = request.insideReach;
  s.reach[1] = request.outsideReach;
  return s;
}

Rgba fillColourOf(const fx::FxPlugin& store) {
  Rgba c = colourOf(store, kRowFillColor);
  // Any factor at 0 removes the fill: onRender draws none below its threshold.
  c.a = c.a * store.value(kRowFillOpacity) * store.value(kRowFxOpacity);
  return c;
}

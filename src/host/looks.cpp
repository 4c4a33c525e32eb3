#include "host/looks.h"

#include <cmath>

#include "host/fx_plugin.h"
#include "host/params.h"

void applyLook(fx::FxPlugin& plugin, int32_t n) {
  if (n < 1 || n > kLookCount) return;
  const LookPreset& look = kLooks[n - 1];
  plugin.setRowValue(kRowOuterThickness, look.outerThickness);
  plugin.setRowValue(kRowOuterDistance, look.outerDistance);
  plugin.setRowValue(kRowMiddleThickness, look.middleThickness);
  plugin.setRowValue(kRowMiddleDistance, look.middleDistance);
  plugin.setRowValue(kRowInnerThickness, look.innerThickness);
  plugin.setRowValue(kRowInnerDistance, look.innerDistance);
  plugin.setRowValue(kRowDashLength, look.dashLength);
  plugin.setRowValue(kRowDashGap, look.dashGap);
  plugin.setRowValue(kRowDashSpeed, look.dashSpeed);
  plugin.setRowValue(kRowDashedLine, static_cast<float>(look.dashedLine));
  plugin.setRowValue(kRowDashShape, static_cast<float>(look.dashShape));
  plugin.setRowValue(kRowColorFx, static_cast<float>(look.colorFx));
  plugin.setRowValue(kRowGlow, look.glow);
  // Hue, saturation and brightness only: the line's alpha is the user's, not the look's.
  plugin.setRowColor(kRowOuterColor, look.outerColor);
  plugin.setRowColor(kRowMiddleColor, look.middleColor);
  plugin.setRowColor(kRowInnerColor, look.innerColor);
}

void checkLook(fx::FxPlugin& plugin, int32_t& lastLook) {
  // Option values are whole numbers of at least 0 in the store, but are not limited to the
  // element count: a host may send 1e30. Saturated to 32 bits, such a value is recorded as
  // one more value outside the list instead of overflowing the conversion.
  const float v = plugin.value(kRowLook);
  if (std::isnan(v)) return;
  const int32_t n = fx::roundHalfUpToInt(v);
  if (n == lastLook) return;
  if (n > 0 && lastLook >= 0) applyLook(plugin, n);
  lastLook = n;
}

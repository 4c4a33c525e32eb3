#include "host/looks.h"

#include <cmath>

#include "host/fx_plugin.h"
#include "host/params.h"

namespace {
// Option element indices used below.
constexpr int32_t kMiddle = 0, kInner = 2, kOuterAndInner = 5;  // "Dashed Line"
constexpr int32_t kRect = 0, kRound = 1, kDot = 2, kArrow = 3, kDiamond = 4, kSlant = 5,
                  kDouble = 6;  // "Dash Shape"
constexpr int32_t kNone = 0, kRainbowFlow = 1, kGradient = 2, kPulse = 3, kAlternate = 4,
                  kDashColors = 6;  // "Color FX"
}  // namespace

// clang-format off
const LookPreset kLooks[kLookCount] = {
    // outer     middle     inner     dash length, gap, speed   line  shape  colour FX     outer     middle    inner     glow
    { 6, 0,    9, 14,    5, 34,    30, 20,  85,   kMiddle, kRect,    kNone,        0xFF00E6, 0xFFD400, 0xFF00E6, 0.6f},  // Classic Triple
    { 4, 0,    6, 12,    4, 26,    60, 40, 160,   kMiddle, kRound,   kNone,        0x00E5FF, 0xFFFFFF, 0xFF2BD6, 0.7f},  // Neon Runway
    { 2, 0,    3,  8,    2, 16,    14, 10,  60,   kMiddle, kRect,    kNone,        0x39FF14, 0xFFFFFF, 0x39FF14, 0.4f},  // Thin Tech
    {14, 0,   16, 26,   10, 56,    80, 50, 120,   kMiddle, kRect,    kNone,        0xFFFFFF, 0xFF2A2A, 0xFFFFFF, 0.5f},  // Bold Stage
    { 4, 0,   10, 12,    4, 30,    18, 14,  40,   kMiddle, kDot,     kNone,        0xFFFFFF, 0xFFF1C9, 0xFFFFFF, 0.9f},  // Dotted Pearl
    { 5, 0,   12, 14,    5, 36,    36, 18, 140,   kMiddle, kArrow,   kNone,        0x00A8FF, 0x7DF9FF, 0x00A8FF, 0.8f},  // Arrow Flow
    { 4, 0,   14, 12,    4, 36,    28, 14,  50,   kMiddle, kDiamond, kNone,        0xFF9500, 0xFFE14D, 0xFF9500, 0.7f},  // Diamond Chain
    { 5, 0,    0,  0,    5, 16,   120, 60, 240,   kInner,  kRect,    kNone,        0xFF1744, 0xFFFFFF, 0xFF1744, 1.6f},  // Laser Twin
    { 8, 0,   12, 16,    8, 36,    22, 22,   0,   kMiddle, kDot,     kDashColors,  0xFFB300, 0xFFFFFF, 0xFFB300, 1.0f},  // Marquee
    { 6, 0,   16, 14,    6, 40,    34, 22, 110,   kMiddle, kSlant,   kNone,        0xFFFFFF, 0xFFE600, 0xFFFFFF, 0.4f},  // Slant Tape
    { 5, 0,    8, 13,    5, 30,    40, 26, 100,   kMiddle, kRect,    kRainbowFlow, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0.9f},  // Rainbow Rail
    { 8, 0,   10, 18,    6, 38,    50, 30,   0,   kMiddle, kRect,    kPulse,       0xB400FF, 0x00E5FF, 0xB400FF, 1.3f},  // Pulse Gate
    { 4, 0,    6, 10,    3, 24,    26, 18,  70,   kMiddle, kRound,   kNone,        0x9BE7FF, 0xFFFFFF, 0x4FC3F7, 1.1f},  // Ice Rail
    { 9, 0,    6, 16,    4, 30,    16, 12,  30,   kMiddle, kDiamond, kNone,        0xFFC107, 0xFFF3B0, 0xB8860B, 0.8f},  // Gold Frame
    { 6, 0,   10, 14,    6, 36,    40, 24, 140,   kMiddle, kRect,    kAlternate,   0xFF1A1A, 0xFFFFFF, 0x1A4DFF, 0.9f},  // Police
    { 5, 0,   10, 13,    5, 32,    26, 14, 260,   kMiddle, kArrow,   kNone,        0xFF3D00, 0xFFD000, 0xFF7A00, 1.0f},  // Fire Run
    { 6, 0,    9, 14,    6, 34,    34, 20,  70,   kMiddle, kRound,   kGradient,    0xFF5A36, 0xFFCC4D, 0xB33DCC, 0.7f},  // Sunset
    { 5, 0,    8, 13,    5, 30,    50, 26,  60,   kMiddle, kRound,   kNone,        0x0099FF, 0x4DFFE6, 0x004DCC, 0.8f},  // Ocean
    { 6, 0,   12, 14,    6, 38,    22, 14, 120,   kMiddle, kDiamond, kNone,        0x9AFF00, 0x33FF4D, 0xE6FF33, 1.0f},  // Toxic
    { 4, 0,    8, 12,    4, 30,    30, 20,  90,   kMiddle, kRound,   kNone,        0x9933FF, 0xFF66FF, 0x4D1AE6, 1.1f},  // Purple Haze
    { 6, 0,   10, 14,    6, 36,    30, 20, 120,   kMiddle, kRect,    kRainbowFlow, 0xFF0080, 0xFFE600, 0x00CCFF, 0.9f},  // Party Cycle
    { 4, 0,   14, 12,    4, 38,    46, 22, 110,   kMiddle, kDouble,  kNone,        0x00E5FF, 0xFFFFFF, 0x00E5FF, 0.7f},  // Double Track
    { 6, 0,    0,  0,    6, 22,    36, 24, 120,   kOuterAndInner, kRect, kNone,    0xFFD400, 0xFFFFFF, 0xFF2BD6, 0.8f},  // Twin Dash
};
// clang-format on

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

// Ready-made looks: one choice of the "Look" parameter writes a whole set of line, dash,
// colour and glow values into the parameter store, as if the user had set each of them.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

#include "render/style_lists.h"

namespace fx {
class FxPlugin;
}

// One look. Lengths are output pixels (distances measured from the slice outline into the
// slice), speeds output pixels per second; option fields hold the element index of their
// parameter; colours are 0xRRGGBB.
struct LookPreset {
  const char* name;  // the element name of "Look" (hosts save it: never renamed)
  float outerThickness;
  float outerDistance;
  float middleThickness;
  float middleDistance;
  float innerThickness;
  float innerDistance;
  float dashLength;
  float dashGap;
  float dashSpeed;
  int32_t dashedLine;  // "Dashed Line" element
  int32_t dashShape;   // "Dash Shape" element
  int32_t colorFx;     // "Color FX" element
  uint32_t outerColor;
  uint32_t middleColor;
  uint32_t innerColor;
  float glow;
};

// The looks in the order of "Look": look k (1..kLookCount) is kLooks[k - 1] and element k of
// the parameter; element 0 is "Custom", which is no look. Hosts save compositions by element
// index: new looks go at the end.
// clang-format off
inline constexpr LookPreset kLooks[] = {
    // name             outer  middle  inner   dash length, gap, speed
    //                  (thickness, distance)               dashed lines          dash shape    colour FX            outer     middle    inner      glow
    {"Classic Triple",  6, 0,  9, 14,  5, 34,  30, 20,  85, kDashedMiddle,        kDashRect,    kColorFxNone,        0xFF00E6, 0xFFD400, 0xFF00E6,  0.6f},
    {"Neon Runway",     4, 0,  6, 12,  4, 26,  60, 40, 160, kDashedMiddle,        kDashRound,   kColorFxNone,        0x00E5FF, 0xFFFFFF, 0xFF2BD6,  0.7f},
    {"Thin Tech",       2, 0,  3,  8,  2, 16,  14, 10,  60, kDashedMiddle,        kDashRect,    kColorFxNone,        0x39FF14, 0xFFFFFF, 0x39FF14,  0.4f},
    {"Bold Stage",     14, 0, 16, 26, 10, 56,  80, 50, 120, kDashedMiddle,        kDashRect,    kColorFxNone,        0xFFFFFF, 0xFF2A2A, 0xFFFFFF,  0.5f},
    {"Dotted Pearl",    4, 0, 10, 12,  4, 30,  18, 14,  40, kDashedMiddle,        kDashDot,     kColorFxNone,        0xFFFFFF, 0xFFF1C9, 0xFFFFFF,  0.9f},
    {"Arrow Flow",      5, 0, 12, 14,  5, 36,  36, 18, 140, kDashedMiddle,        kDashArrow,   kColorFxNone,        0x00A8FF, 0x7DF9FF, 0x00A8FF,  0.8f},
    {"Diamond Chain",   4, 0, 14, 12,  4, 36,  28, 14,  50, kDashedMiddle,        kDashDiamond, kColorFxNone,        0xFF9500, 0xFFE14D, 0xFF9500,  0.7f},
    {"Laser Twin",      5, 0,  0,  0,  5, 16, 120, 60, 240, kDashedInner,         kDashRect,    kColorFxNone,        0xFF1744, 0xFFFFFF, 0xFF1744,  1.6f},
    {"Marquee",         8, 0, 12, 16,  8, 36,  22, 22,   0, kDashedMiddle,        kDashDot,     kColorFxDashColors,  0xFFB300, 0xFFFFFF, 0xFFB300,  1.0f},
    {"Slant Tape",      6, 0, 16, 14,  6, 40,  34, 22, 110, kDashedMiddle,        kDashSlant,   kColorFxNone,        0xFFFFFF, 0xFFE600, 0xFFFFFF,  0.4f},
    {"Rainbow Rail",    5, 0,  8, 13,  5, 30,  40, 26, 100, kDashedMiddle,        kDashRect,    kColorFxRainbowFlow, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  0.9f},
    {"Pulse Gate",      8, 0, 10, 18,  6, 38,  50, 30,   0, kDashedMiddle,        kDashRect,    kColorFxPulse,       0xB400FF, 0x00E5FF, 0xB400FF,  1.3f},
    {"Ice Rail",        4, 0,  6, 10,  3, 24,  26, 18,  70, kDashedMiddle,        kDashRound,   kColorFxNone,        0x9BE7FF, 0xFFFFFF, 0x4FC3F7,  1.1f},
    {"Gold Frame",      9, 0,  6, 16,  4, 30,  16, 12,  30, kDashedMiddle,        kDashDiamond, kColorFxNone,        0xFFC107, 0xFFF3B0, 0xB8860B,  0.8f},
    {"Police",          6, 0, 10, 14,  6, 36,  40, 24, 140, kDashedMiddle,        kDashRect,    kColorFxAlternate,   0xFF1A1A, 0xFFFFFF, 0x1A4DFF,  0.9f},
    {"Fire Run",        5, 0, 10, 13,  5, 32,  26, 14, 260, kDashedMiddle,        kDashArrow,   kColorFxNone,        0xFF3D00, 0xFFD000, 0xFF7A00,  1.0f},
    {"Sunset",          6, 0,  9, 14,  6, 34,  34, 20,  70, kDashedMiddle,        kDashRound,   kColorFxGradient,    0xFF5A36, 0xFFCC4D, 0xB33DCC,  0.7f},
    {"Ocean",           5, 0,  8, 13,  5, 30,  50, 26,  60, kDashedMiddle,        kDashRound,   kColorFxNone,        0x0099FF, 0x4DFFE6, 0x004DCC,  0.8f},
    {"Toxic",           6, 0, 12, 14,  6, 38,  22, 14, 120, kDashedMiddle,        kDashDiamond, kColorFxNone,        0x9AFF00, 0x33FF4D, 0xE6FF33,  1.0f},
    {"Purple Haze",     4, 0,  8, 12,  4, 30,  30, 20,  90, kDashedMiddle,        kDashRound,   kColorFxNone,        0x9933FF, 0xFF66FF, 0x4D1AE6,  1.1f},
    {"Party Cycle",     6, 0, 10, 14,  6, 36,  30, 20, 120, kDashedMiddle,        kDashRect,    kColorFxRainbowFlow, 0xFF0080, 0xFFE600, 0x00CCFF,  0.9f},
    {"Double Track",    4, 0, 14, 12,  4, 38,  46, 22, 110, kDashedMiddle,        kDashDouble,  kColorFxNone,        0x00E5FF, 0xFFFFFF, 0x00E5FF,  0.7f},
    {"Twin Dash",       6, 0,  0,  0,  6, 22,  36, 24, 120, kDashedOuterAndInner, kDashRect,    kColorFxNone,        0xFFD400, 0xFFFFFF, 0xFF2BD6,  0.8f},
};
// clang-format on

constexpr int kLookCount = static_cast<int>(std::size(kLooks));

// The element names of "Look": "Custom", then every look's name.
constexpr std::array<const char*, kLookCount + 1> lookOptionNames() {
  std::array<const char*, kLookCount + 1> names{};
  names[0] = "Custom";
  for (int k = 0; k < kLookCount; ++k) names[k + 1] = kLooks[k].name;
  return names;
}
inline constexpr std::array<const char*, kLookCount + 1> kLookOptionNames = lookOptionNames();
// "Custom|Classic Triple|Neon Runway|...": the option string of "Look".
inline constexpr auto kLookOptions =
    fx::joinOptions<fx::joinedSize(kLookOptionNames)>(kLookOptionNames);

// The value of "Look" seen by the look check before it has run once.
constexpr int32_t kNoLookSeen = -1;

// Writes look n into the store and marks the written host parameters as changed so the host
// reads them back. Any n outside 1..kLookCount writes nothing (option values are not limited
// to the element count, so a stale or hand-edited value may land here).
void applyLook(fx::FxPlugin& plugin, int32_t n);

// The look check, run once at the start of every drawn frame. lastLook is the "Look" value
// seen by the previous check (kNoLookSeen before the first). The first check only records
// the value, so values a host restored before the first frame are not overwritten; after
// that a change to a look writes it once, and "Custom" or an unknown value only records.
void checkLook(fx::FxPlugin& plugin, int32_t& lastLook);

// Ready-made looks: one choice of the "Look" parameter writes a whole set of line, dash,
// colour and glow values into the parameter store, as if the user had set each of them.
#pragma once

#include <cstdint>

namespace fx {
class FxPlugin;
}

// One look. Lengths are output pixels (distances measured from the slice outline into the
// slice), speeds output pixels per second; option fields hold the element index of their
// parameter; colours are 0xRRGGBB.
struct LookPreset {
  float outerThickness;
  float outerDistance;
  float middleThickness;
  float middleDistance;
  float innerThickness;
  float innerDistance;
  float dashLength;
  float dashGap;
  float dashSpeed;
  int32_t dashedLine;
  int32_t dashShape;
  int32_t colorFx;
  uint32_t outerColor;
  uint32_t middleColor;
  uint32_t innerColor;
  float glow;
};

// Look k (1..kLookCount) is kLooks[k - 1]; "Look" value 0 is "Custom", which is no look.
constexpr int kLookCount = 23;
extern const LookPreset kLooks[kLookCount];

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

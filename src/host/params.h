// The effect's identity and its parameter table. Rows are addressed by index everywhere in
// the system (store, looks, scene request, render pass); the order never changes.
#pragma once

#include "host/fx_plugin.h"

// Row indices of the parameter table.
enum ParamRow : int {
  kRowSlices = 0,       // Option: Advanced Output | Grid | Full Frame
  kRowScreen,           // Option: All | 1..12
  kRowSliceFrom,        // Int
  kRowSliceTo,          // Int
  kRowNameFilter,       // Text
  kRowGridColumns,      // Int
  kRowGridRows,         // Int
  kRowGridGap,          // Float, output px
  kRowPresetFile,       // File (.xml)
  kRowReloadSlices,     // Event
  kRowLook,             // Option: Custom | 23 looks
  kRowOuterThickness,   // Float, output px
  kRowOuterDistance,    // Float, output px from the outline into the slice
  kRowMiddleThickness,  // Float, output px
  kRowMiddleDistance,   // Float, output px
  kRowInnerThickness,   // Float, output px
  kRowInnerDistance,    // Float, output px
  kRowDashedLine,       // Option
  kRowDashLength,       // Float, output px
  kRowDashGap,          // Float, output px
  kRowDashSpeed,        // Float, output px per second
  kRowDashShape,        // Option
  kRowDashFit,          // Option
  kRowBpmSync,          // Option
  kRowOuterColor,       // Color
  kRowMiddleColor,      // Color
  kRowInnerColor,       // Color
  kRowFillColor,        // Color
  kRowFillOpacity,      // Float, 0..1
  kRowJoinBorders,      // Toggle
  kRowCornerJoin,       // Option: Miter | Round
  kRowCornerRadius,     // Float, output px
  kRowColorFx,          // Option
  kRowColorFxSpeed,     // Float, cycles per second
  kRowChaseLight,       // Toggle
  kRowChaseSpeed,       // Float, loops per second
  kRowChaseWidth,       // Float, fraction of the loop
  kRowGlow,             // Float
  kRowGlowSize,         // Float, output px
  kRowBrightness,       // Float
  kRowFxOpacity,        // Float, 0..1
  kRowFrameOnly,        // Toggle
  kRowSourceMix,        // Float, 0..1
  kRowCount             // 43
};

extern const fx::ParamDef kParamTable[kRowCount];
// The table as handed to the fx::FxPlugin constructor.
extern const fx::PluginDesc kPluginDesc;

// Host parameters the table becomes (a colour row takes four).
constexpr int kHostParamCount = 55;

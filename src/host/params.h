// The effect's identity and its parameter table. Rows are addressed by index everywhere in
// the system (store, looks, scene request, render pass); the order never changes.
#pragma once

#include "host/fx_plugin.h"
#include "host/looks.h"
#include "render/style_lists.h"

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

namespace param_table {
using fx::ParamType;
constexpr std::int32_t t(ParamType type) { return static_cast<std::int32_t>(type); }

// Rows a look sets default to the look "Classic Triple" (the default of "Look"), so a fresh
// instance shows that look without applying it. Lengths in output px.
inline constexpr fx::ParamDef kRows[kRowCount] = {
    // name, type, default, min, max, group, extra, colour default
    {"Slices", t(ParamType::Option), 0, 0, 0, "Slices", "Advanced Output|Grid|Full Frame", 0},
    {"Screen", t(ParamType::Option), 0, 0, 0, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0},
    {"Slice From", t(ParamType::Int), 0, 0, 512, "Slices", nullptr, 0},
    {"Slice To", t(ParamType::Int), 0, 0, 512, "Slices", nullptr, 0},
    {"Name Filter", t(ParamType::Text), 0, 0, 0, "Slices", "", 0},
    {"Grid Columns", t(ParamType::Int), 4, 1, 64, "Slices", nullptr, 0},
    {"Grid Rows", t(ParamType::Int), 2, 1, 64, "Slices", nullptr, 0},
    {"Grid Gap", t(ParamType::Float), 0, 0, 200, "Slices", nullptr, 0},
    {"Preset File", t(ParamType::File), 0, 0, 0, "Slices", "xml", 0},
    {"Reload Slices", t(ParamType::Event), 0, 0, 1, "Slices", nullptr, 0},
    {"Look", t(ParamType::Option), 1, 0, 0, "Look", kLookOptions.text, 0},
    {"Outer Thickness", t(ParamType::Float), 6, 0, 80, "Lines", nullptr, 0},
    {"Outer Distance", t(ParamType::Float), 0, 0, 300, "Lines", nullptr, 0},
    {"Middle Thickness", t(ParamType::Float), 9, 0, 80, "Lines", nullptr, 0},
    {"Middle Distance", t(ParamType::Float), 14, 0, 300, "Lines", nullptr, 0},
    {"Inner Thickness", t(ParamType::Float), 5, 0, 80, "Lines", nullptr, 0},
    {"Inner Distance", t(ParamType::Float), 34, 0, 300, "Lines", nullptr, 0},
    {"Dashed Line", t(ParamType::Option), 0, 0, 0, "Dashes", kDashedLineOptions.text, 0},
    {"Dash Length", t(ParamType::Float), 30, 2, 400, "Dashes", nullptr, 0},
    {"Dash Gap", t(ParamType::Float), 20, 0, 400, "Dashes", nullptr, 0},
    {"Dash Speed", t(ParamType::Float), 85, -400, 400, "Dashes", nullptr, 0},
    {"Dash Shape", t(ParamType::Option), 0, 0, 0, "Dashes", kDashShapeOptions.text, 0},
    {"Dash Fit", t(ParamType::Option), 0, 0, 0, "Dashes", "Per Side|Whole Loop|Off", 0},
    {"BPM Sync", t(ParamType::Option), 0, 0, 0, "Dashes",
     "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
    {"Outer Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFF00E6},
    {"Middle Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFFD400},
    {"Inner Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFF00E6},
    {"Fill Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0x1030FF},
    {"Fill Opacity", t(ParamType::Float), 0, 0, 1, "Colors", nullptr, 0},
    {"Join Borders", t(ParamType::Toggle), 0, 0, 1, "Shape", nullptr, 0},
    {"Corner Join", t(ParamType::Option), 0, 0, 0, "Shape", kCornerJoinOptions.text, 0},
    {"Corner Radius", t(ParamType::Float), 0, 0, 300, "Shape", nullptr, 0},
    {"Color FX", t(ParamType::Option), 0, 0, 0, "FX", kColorFxOptions.text, 0},
    {"Color FX Speed", t(ParamType::Float), 1, 0, 8, "FX", nullptr, 0},
    {"Chase Light", t(ParamType::Toggle), 0, 0, 1, "FX", nullptr, 0},
    {"Chase Speed", t(ParamType::Float), 0.5f, -4, 4, "FX", nullptr, 0},
    {"Chase Width", t(ParamType::Float), 0.12f, 0.01f, 1, "FX", nullptr, 0},
    {"Glow", t(ParamType::Float), 0.6f, 0, 3, "Output", nullptr, 0},
    {"Glow Size", t(ParamType::Float), 10, 0, 80, "Output", nullptr, 0},
    {"Brightness", t(ParamType::Float), 1, 0, 3, "Output", nullptr, 0},
    {"FX Opacity", t(ParamType::Float), 1, 0, 1, "Output", nullptr, 0},
    {"Frame Only", t(ParamType::Toggle), 0, 0, 1, "Output", nullptr, 0},
    {"Source Mix", t(ParamType::Float), 1, 0, 1, "Output", nullptr, 0},
};
}  // namespace param_table

// The table, by row index.
inline constexpr const fx::ParamDef (&kParamTable)[kRowCount] = param_table::kRows;
// The table as handed to the fx::FxPlugin constructor.
extern const fx::PluginDesc kPluginDesc;

// Host parameters the table becomes (a colour row takes four). Hosts address parameters by
// index, so today's 55 may only grow, by rows added at the end.
inline constexpr int kHostParamCount = fx::hostParamCountOf(kParamTable, kRowCount);
static_assert(kHostParamCount == 55, "the host parameters changed");

// The ready-made looks: the table against the parameter table, applyLook on an effect object
// (values, colours, value events for the host), and the per-frame look check.
#include "host/looks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ffgl/abi.h"
#include "host/marovesque.h"
#include "host/params.h"

namespace {

// Which row each float-valued field of a look writes.
struct FloatField {
  const char* name;
  int row;
  // A pointer to member, so one loop can read the same field from any look with look.*f.field and
  // compare it with the row beside it.
  float LookPreset::*field;
};
// These 10 rows, the 3 option rows and 3 components for each of the 3 colours add up to the 22
// host parameters that a written look changes. A new look field needs an entry in one of the
// tables and a new total in LookCheck.
const FloatField kFloatFields[] = {
    {"outerThickness", kRowOuterThickness, &LookPreset::outerThickness},
    {"outerDistance", kRowOuterDistance, &LookPreset::outerDistance},
    {"middleThickness", kRowMiddleThickness, &LookPreset::middleThickness},
    {"middleDistance", kRowMiddleDistance, &LookPreset::middleDistance},
    {"innerThickness", kRowInnerThickness, &LookPreset::innerThickness},
    {"innerDistance", kRowInnerDistance, &LookPreset::innerDistance},
    {"dashLength", kRowDashLength, &LookPreset::dashLength},
    {"dashGap", kRowDashGap, &LookPreset::dashGap},
    {"dashSpeed", kRowDashSpeed, &LookPreset::dashSpeed},
    {"glow", kRowGlow, &LookPreset::glow},
};

struct OptionField {
  const char* name;
  int row;
  // An integer in the look but a float in the parameter store, which is why the comparisons cast
  // it.
  int32_t LookPreset::*field;
};
const OptionField kOptionFields[] = {
    {"dashedLine", kRowDashedLine, &LookPreset::dashedLine},
    {"dashShape", kRowDashShape, &LookPreset::dashShape},
    {"colorFx", kRowColorFx, &LookPreset::colorFx},
};

struct ColorField {
  const char* name;
  int row;
  // Packed as 0xRRGGBB with no alpha. The store keeps hue, saturation and brightness instead, so
  // the expected values go through rgbToHsv.
  uint32_t LookPreset::*field;
};
const ColorField kColorFields[] = {
    {"outerColor", kRowOuterColor, &LookPreset::outerColor},
    {"middleColor", kRowMiddleColor, &LookPreset::middleColor},
    {"innerColor", kRowInnerColor, &LookPreset::innerColor},
};

// Splits the row's extra string at each '|': "Miter|Round" gives two elements. A null or empty
// string gives one empty element, not an empty list.
std::vector<std::string> optionElements(int row) {
  std::vector<std::string> out;
  const char* extra = kParamTable[row].extra ? kParamTable[row].extra : "";
  std::string piece;
  for (const char* p = extra;; ++p) {
    // The terminator counts as a separator too, so the last piece is stored before the loop ends.
    if (*p == '|' || *p == '\0') {
      out.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return out;
}

// Everything a look could touch, to compare before and after.
struct StoreSnapshot {
  std::vector<float> values;
  // Four entries for each row, colour or not, so component k of row r is found at 4 * r + k.
  std::vector<float> colors;
  explicit StoreSnapshot(const fx::FxPlugin& p) {
    for (int r = 0; r < p.rowCount(); ++r) {
      values.push_back(p.value(r));
      for (int k = 0; k < 4; ++k) colors.push_back(p.color(r, k));
    }
  }
};

// Takes the pending events out of the effect, so tests also call it just to start from an empty
// queue. The buffer of 256 is far larger than the 22 events of one look.
std::vector<ffgl::ParamEventStruct> drainEvents(fx::FxPlugin& p) {
  std::vector<ffgl::ParamEventStruct> events(256);
  events.resize(p.params().consumeEvents(events.data(), 256));
  return events;
}

// Goes through the host's setter, so rounding and clamping apply: 1.5 is stored as 2 and -1 as 0.
// A failed ASSERT leaves only this helper, not the test that called it.
void setLookFromHost(fx::FxPlugin& p, float v) {
  ASSERT_EQ(p.setFloatParameter(p.firstHostIndexOf(kRowLook), v), ffgl::kSuccess);
}

TEST(LookTable, ClassicTripleIsTheDefaultOfEveryRowALookSets) {
  // A fresh instance shows "Classic Triple" without applying it.
  const LookPreset& classic = kLooks[0];
  // Element 1 is kLooks[0], since element 0 is "Custom". The first frame only records the look, so
  // a default that differed from it would stay visible under the name of this look.
  EXPECT_EQ(kParamTable[kRowLook].defaultValue, 1.0f);
  EXPECT_EQ(optionElements(kRowLook)[1], "Classic Triple");
  for (const FloatField& f : kFloatFields)
    EXPECT_EQ(kParamTable[f.row].defaultValue, classic.*f.field) << kParamTable[f.row].name;
  for (const OptionField& f : kOptionFields)
    EXPECT_EQ(kParamTable[f.row].defaultValue, static_cast<float>(classic.*f.field))
        << kParamTable[f.row].name;
  // The packed integers are compared before any conversion, so no rounding is involved.
  for (const ColorField& f : kColorFields)
    EXPECT_EQ(kParamTable[f.row].colorDefault, classic.*f.field) << kParamTable[f.row].name;
}

TEST(LookTable, EveryLookIsAnElementOfLookAndStaysInsideTheParameterRanges) {
  // "Custom" plus one element per look, so that element k is look k.
  ASSERT_EQ(optionElements(kRowLook).size(), static_cast<size_t>(kLookCount + 1));
  EXPECT_EQ(optionElements(kRowLook)[0], "Custom");
  for (int k = 0; k < kLookCount; ++k) {
    const LookPreset& look = kLooks[k];
    SCOPED_TRACE(optionElements(kRowLook)[k + 1]);
    for (const FloatField& f : kFloatFields) {
      // The type comes first, because minValue and maxValue are meant as limits of the field only
      // if the row is a Float.
      ASSERT_EQ(kParamTable[f.row].type, static_cast<int32_t>(fx::ParamType::Float)) << f.name;
      EXPECT_GE(look.*f.field, kParamTable[f.row].minValue) << f.name;
      EXPECT_LE(look.*f.field, kParamTable[f.row].maxValue) << f.name;
    }
    for (const OptionField& f : kOptionFields) {
      ASSERT_EQ(kParamTable[f.row].type, static_cast<int32_t>(fx::ParamType::Option)) << f.name;
      EXPECT_GE(look.*f.field, 0) << f.name;
      // Options are bounded by their element count: a dashedLine of 2 is valid because that row
      // has more than two elements.
      EXPECT_LT(look.*f.field, static_cast<int32_t>(optionElements(f.row).size())) << f.name;
    }
    for (const ColorField& f : kColorFields) {
      ASSERT_EQ(kParamTable[f.row].type, static_cast<int32_t>(fx::ParamType::Color)) << f.name;
      EXPECT_LE(look.*f.field, 0xFFFFFFu) << f.name;
    }
  }
}

TEST(ApplyLook, WritesEveryFieldKeepsEverythingElseAndTellsTheHost) {
  // The rows a look writes, as host indices; colours raise hue, saturation and brightness.
  for (int n = 1; n <= kLookCount; ++n) {
    const LookPreset& look = kLooks[n - 1];
    SCOPED_TRACE(optionElements(kRowLook)[n]);
    // A new effect for each look, so a field that applyLook missed cannot pass on a value left by
    // the look before.
    Marovesque effect;
    // Line alphas are the user's: a look must not reset them.
    for (const ColorField& f : kColorFields)
      ASSERT_EQ(effect.setFloatParameter(effect.firstHostIndexOf(f.row) + 3, 0.25f),
                ffgl::kSuccess);
    drainEvents(effect);
    // Taken after the alphas were set and the queue was emptied, so later differences and events
    // come from applyLook alone.
    const StoreSnapshot before(effect);

    applyLook(effect, n);

    std::set<int> writtenRows;
    std::set<uint32_t> expectedEvents;
    for (const FloatField& f : kFloatFields) {
      EXPECT_EQ(effect.value(f.row), look.*f.field) << f.name;
      writtenRows.insert(f.row);
      expectedEvents.insert(effect.firstHostIndexOf(f.row));
    }
    for (const OptionField& f : kOptionFields) {
      EXPECT_EQ(effect.value(f.row), static_cast<float>(look.*f.field)) << f.name;
      writtenRows.insert(f.row);
      expectedEvents.insert(effect.firstHostIndexOf(f.row));
    }
    for (const ColorField& f : kColorFields) {
      // The test uses the effect's own conversion and can therefore compare exactly; it checks
      // that the result is stored, not the conversion itself.
      const fx::Hsv hsv = fx::rgbToHsv(look.*f.field);
      EXPECT_EQ(effect.color(f.row, 0), hsv.h) << f.name;
      EXPECT_EQ(effect.color(f.row, 1), hsv.s) << f.name;
      EXPECT_EQ(effect.color(f.row, 2), hsv.v) << f.name;
      EXPECT_EQ(effect.color(f.row, 3), 0.25f) << f.name << " alpha";
      writtenRows.insert(f.row);
      // Stops at 3 because component 3 is the alpha, which must not raise an event.
      for (int k = 0; k < 3; ++k) expectedEvents.insert(effect.firstHostIndexOf(f.row) + k);
    }
    const StoreSnapshot after(effect);
    for (int r = 0; r < kRowCount; ++r) {
      // Written rows were compared field by field above, including the alpha of the colours.
      if (writtenRows.count(r)) continue;
      EXPECT_EQ(after.values[r], before.values[r]) << kParamTable[r].name;
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(after.colors[4 * r + k], before.colors[4 * r + k]) << kParamTable[r].name;
    }

    std::set<uint32_t> events;
    for (const ffgl::ParamEventStruct& e : drainEvents(effect)) {
      EXPECT_EQ(e.eventFlags, ffgl::kEventValue) << "host index " << e.parameterNumber;
      events.insert(e.parameterNumber);
    }
    // Equality works both ways: a missing event fails, and so does one for a parameter the look
    // leaves alone.
    EXPECT_EQ(events, expectedEvents);
  }
}

TEST(ApplyLook, ValuesOutsideTheLookListWriteNothing) {
  // All lie outside 1 to kLookCount. INT32_MIN matters because computing n - 1 for the table index
  // would overflow, so the range has to be checked before the subtraction.
  for (int n : {0, -1, kLookCount + 1, 99, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    Marovesque effect;
    // Differs from the default of 9, so a write of default values would show up as well.
    effect.setRowValue(kRowMiddleThickness, 3.0f);
    drainEvents(effect);
    const StoreSnapshot before(effect);
    applyLook(effect, n);
    const StoreSnapshot after(effect);
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.colors, before.colors);
    EXPECT_EQ(effect.params().pendingEventCount(), 0u);
  }
}

TEST(ApplyLook, TheHostReadsTheNewValuesBack) {
  // "Laser Twin" drops the middle line, dashes the inner one and glows brighter.
  Marovesque effect;
  applyLook(effect, 8);
  // Converts a real value to what the host reads in the current process-wide mode, so the test
  // holds in both. Only Float and Int rows are scaled: a glow of 1.6 in the range 0 to 3 reads as
  // about 0.5333 while normalised.
  const auto hostValue = [&](int row, float realValue) {
    const fx::ParamDef& def = kParamTable[row];
    const bool normalised =
        !fx::FxPlugin::rangedValues() && (def.type == static_cast<int32_t>(fx::ParamType::Float) ||
                                          def.type == static_cast<int32_t>(fx::ParamType::Int));
    return normalised ? (realValue - def.minValue) / (def.maxValue - def.minValue) : realValue;
  };
  // The range starts at 0, so a real 0 reads as 0 in either mode and needs no conversion.
  EXPECT_EQ(effect.getFloatParameter(effect.firstHostIndexOf(kRowMiddleThickness)), 0.0f);
  EXPECT_EQ(effect.getFloatParameter(effect.firstHostIndexOf(kRowMiddleDistance)), 0.0f);
  EXPECT_EQ(effect.getFloatParameter(effect.firstHostIndexOf(kRowDashedLine)), 2.0f);
  EXPECT_FLOAT_EQ(effect.getFloatParameter(effect.firstHostIndexOf(kRowGlow)),
                  hostValue(kRowGlow, 1.6f));
  // The display text shows the real value, whichever mode the getter uses.
  EXPECT_STREQ(effect.getParameterDisplay(effect.firstHostIndexOf(kRowGlow)), "1.60");
  // 0xFF1744: hue 0.967672, saturation 0.909804 (= 232 / 255), brightness 1.
  EXPECT_NEAR(effect.getFloatParameter(effect.firstHostIndexOf(kRowOuterColor)), 0.967672f, 1e-6f);
  // Offsets from the first host index select the component. The hue above comes from red 255,
  // green 23 and blue 68: (23 - 68) / 232 / 6 is about -0.032328, and adding 1 gives 0.967672.
  EXPECT_NEAR(effect.getFloatParameter(effect.firstHostIndexOf(kRowOuterColor) + 1), 0.909804f,
              1e-6f);
  EXPECT_EQ(effect.getFloatParameter(effect.firstHostIndexOf(kRowOuterColor) + 2), 1.0f);
}

// One step of a session: the host sets "Look" (or not), the user may have changed a line
// value since, then a frame runs the look check.
struct CheckStep {
  const char* what;
  // When false the host sends nothing and the stored "Look" stays as it was; the look field of the
  // step is then ignored.
  bool setLook;
  float look;          // sent to the host's "Look" parameter when setLook
  bool expectWrite;    // the check writes a look (all 22 host parameters change)
  int32_t expectLast;  // lastLook after the check
};

TEST(LookCheck, WritesOnlyOnAChangeToALookAfterTheFirstFrame) {
  // The steps share one effect and one lastLook, so each depends on those before it and they
  // cannot be reordered freely. There are 23 looks, which makes 24 the first value beyond the
  // list.
  const CheckStep steps[] = {
      {"restored instance, first frame: only recorded", true, 5, false, 5},
      {"same look, next frame", false, 0, false, 5},
      {"Laser Twin chosen", true, 8, true, 8},
      {"frames go on, user edits a value", false, 0, false, 8},
      {"Custom", true, 0, false, 0},
      {"Laser Twin again", true, 8, true, 8},
      {"beyond the list", true, 24, false, 24},
      {"far beyond the list", true, 99, false, 99},
      {"a look after an unknown value", true, 23, true, 23},
      {"negative from the host is stored as Custom", true, -1, false, 0},
      {"half rounds up to Neon Runway", true, 1.5f, true, 2},
      {"a huge value saturates and is only recorded", true, 1e30f, false, INT32_MAX},
      {"Laser Twin after the huge value", true, 8, true, 8},
  };
  Marovesque effect;
  // What a host restored before the first frame.
  effect.setRowValue(kRowOuterDistance, 77.0f);
  // Marks that no frame has run yet. This is why the first step records look 5 without writing it,
  // while a later change to 8 is written.
  int32_t lastLook = kNoLookSeen;
  for (const CheckStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.setLook) setLookFromHost(effect, step.look);
    // A value the user set: a written look replaces it, anything else keeps it.
    effect.setRowValue(kRowOuterDistance, 77.0f);
    // Removes events left by the setup above, so the count below covers only what checkLook
    // raises.
    drainEvents(effect);

    // Compares the stored "Look" with lastLook and updates lastLook by reference, even for values
    // that write nothing. Recording "Custom" is what lets the same look be written again
    // afterwards.
    checkLook(effect, lastLook);

    EXPECT_EQ(lastLook, step.expectLast);
    EXPECT_EQ(effect.params().pendingEventCount(), step.expectWrite ? 22u : 0u);
    // The table is indexed only when a write is expected, so an expectLast of 0, 99 or INT32_MAX
    // is never used as an index. After 1.5 the stored look is 2 and the distance comes from
    // kLooks[1].
    EXPECT_EQ(effect.value(kRowOuterDistance),
              step.expectWrite ? kLooks[step.expectLast - 1].outerDistance : 77.0f);
  }
}

}  // namespace

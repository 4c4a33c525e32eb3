// fx::ParamStore: the values of a plug-in's static parameter table, one entry per row, and
// the mapping between rows and host parameters (a colour row takes four). It answers the
// host's value and text exchanges by host index and the rest of the system by row index. It
// knows the host interface's value conventions (normalised or real units, events as rising
// values) but no host record: fx::FxPlugin connects it to ffgl::Plugin.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffgl {
class ParamRegistry;
}

namespace fx {

// Row types. What each becomes on the host side is decided in declareHostParams.
enum class ParamType : std::int32_t {
  Float = 0,   // one float, real units, min..max
  Int = 1,     // one float holding a whole number, min..max
  Toggle = 2,  // 0 or 1
  Option = 3,  // element index; elements are the '|'-separated names of extra
  Event = 4,   // last value sent, plus a press counter
  Text = 5,    // one text; extra is the default
  Color = 6,   // hue, saturation, brightness, alpha (0..1 each): four host parameters
  File = 7,    // one path; extra is the accepted extension (no dot)
};

// One row of a plug-in's parameter table. Rows are static and never change order.
struct ParamDef {
  const char* name;
  std::int32_t type;   // a ParamType value
  float defaultValue;  // real units; options: the default element index
  float minValue;      // Float and Int rows only
  float maxValue;      // Float and Int rows only
  const char* group;   // host parameter group; empty for none
  const char* extra;   // Option: element names "a|b|c"; File: extension; Text: default; or null
  std::uint32_t colorDefault;  // Color rows: 0xRRGGBB; 0 otherwise
};

// Host parameters a table of `count` rows becomes, as declareHostParams declares them:
// four for a colour row (hue, saturation, brightness, alpha), none for a row of an unknown
// type, one for every other.
constexpr std::int32_t hostParamCountOf(const ParamDef* rows, std::int32_t count) {
  std::int32_t total = 0;
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t type = rows[r].type;
    if (type == static_cast<std::int32_t>(ParamType::Color))
      total += 4;
    else if (type >= static_cast<std::int32_t>(ParamType::Float) &&
             type <= static_cast<std::int32_t>(ParamType::File))
      total += 1;
  }
  return total;
}

struct PluginDesc {
  const ParamDef* params;
  std::int32_t paramCount;
};

// One host parameter: which row it shows, and for colour rows which component
// (0 hue, 1 saturation, 2 brightness, 3 alpha); 0 for every other row.
struct HostSlot {
  std::int32_t row;
  std::int32_t component;
};

// HSV of an RGB colour, all components 0..1.
struct Hsv {
  float h;
  float s;
  float v;
};
Hsv rgbToHsv(float r, float g, float b);
// 0xRRGGBB, each byte divided by 255.
Hsv rgbToHsv(std::uint32_t rgb);

// The nearest whole number, a half rounded up (towards +infinity): floor(x + 0.5) in the
// caller's type. The store's whole-number rows, their display and the look check all read
// whole numbers through here. In float, x + 0.5f itself rounds for two kinds of input:
// 0.49999997 gives 1, and an odd number of magnitude 2^23 to 2^24 gives the next one up; in
// double the sum is exact for every float. Each caller keeps the type it has always rounded
// in, so stored values and displayed texts stay what hosts have seen.
template <typename T>
T roundHalfUp(T x) {
  return std::floor(x + T(0.5));
}

// roundHalfUp saturated to 32 bits; NaN gives INT32_MIN.
template <typename T>
std::int32_t roundHalfUpToInt(T x) {
  const T rounded = roundHalfUp(x);
  if (rounded >= T(2147483647.0)) return INT32_MAX;  // 2^31 itself in float
  if (!(rounded > T(-2147483648.0))) return INT32_MIN;
  return static_cast<std::int32_t>(rounded);
}

// Longest text the store keeps, bytes; longer texts are cut (possibly inside a UTF-8
// sequence): the texts are names and paths, far shorter in practice.
constexpr std::size_t kMaxTextBytes = 4096;

class ParamStore {
 public:
  // Every row at its table default; a null table or a negative count is an empty table.
  explicit ParamStore(const PluginDesc& desc);

  // ---- Layout ----
  int rowCount() const { return desc_.paramCount; }
  const ParamDef& rowDef(int row) const { return desc_.params[row]; }
  int firstHostIndexOf(int row) const { return firstHostIndex_[static_cast<std::size_t>(row)]; }
  int hostParamCount() const { return static_cast<int>(hostSlots_.size()); }
  // Null for an unknown host index.
  const HostSlot* slot(std::uint32_t hostIndex) const {
    return hostIndex < hostSlots_.size() ? &hostSlots_[hostIndex] : nullptr;
  }

  // ---- Rows (render thread) ----
  float value(int row) const { return values_[static_cast<std::size_t>(row)]; }
  // Component k (0 hue, 1 saturation, 2 brightness, 3 alpha) of a colour row, 0..1.
  float color(int row, int k) const { return colors_[static_cast<std::size_t>(4 * row + k)]; }
  // A copy of the row's text, taken under the text lock; empty for an unknown row.
  std::string rowText(int row) const;
  // True once per batch of presses not yet acted on. Single consumer.
  bool consumeEvent(int row);
  // Stores value unchanged. False (nothing stored) for an unknown row.
  bool setValue(int row, float value);
  // 0xRRGGBB into hue, saturation, brightness; alpha kept. False for a row that is not a
  // colour row.
  bool setColor(int row, std::uint32_t rgb);
  // Stores the text cut at kMaxTextBytes. False for an unknown row.
  bool setText(int row, const std::string& text);

  // ---- Host exchanges (host indices; false or 0 or "" for an unknown index) ----
  // A value from the host: Float and Int rows in the current value mode, clamped to their
  // range (Int rounded); toggles, options and colour components limited to what they hold;
  // an event counts a press on each rise across 0.5. Refuses non-finite values and text rows.
  bool setFromHost(std::uint32_t hostIndex, float x);
  // The host's view of a value: a colour component, or the row's value in the current mode.
  float hostValue(std::uint32_t hostIndex) const;
  // A real-unit value of the parameter's row in the units the host currently speaks.
  float toHostUnits(std::uint32_t hostIndex, float realValue) const;
  // A text from the host (null clears it), cut at kMaxTextBytes.
  bool setTextFromHost(std::uint32_t hostIndex, const char* text);
  // The stored text; valid until that row's text is set again.
  const char* hostText(std::uint32_t hostIndex) const;
  // What the host shows beside the parameter; valid until the next call.
  const char* displayText(std::uint32_t hostIndex);

  // ---- Process-wide value mode ----
  // False while the host exchanges Float and Int values normalised to 0..1, true (for every
  // instance, for the rest of the process) once it asked for a range.
  static bool rangedValues();
  static void switchToRangedValues();

 private:
  PluginDesc desc_;
  std::vector<HostSlot> hostSlots_;                           // by host index
  std::vector<std::int32_t> firstHostIndex_;                  // by row
  std::vector<float> values_;                                 // by row, real units
  std::vector<float> colors_;                                 // 4 per row: h, s, v, a, 0..1
  std::vector<std::string> texts_;                            // by row, UTF-8; under textLock_
  std::unique_ptr<std::atomic<std::int32_t>[]> pressCounts_;  // by row; raised by the host
  std::vector<std::int32_t> seenCounts_;  // by row; written by the single consumer
  mutable std::mutex textLock_;
  char displayText_[32] = {};
};

// Declares the host parameters of the store's table, in host index order, on the registry
// the host's info codes read: names (colour components get a suffix), types, defaults,
// ranges, option elements, file extensions and groups.
void declareHostParams(const ParamStore& store, ffgl::ParamRegistry& registry);

}  // namespace fx

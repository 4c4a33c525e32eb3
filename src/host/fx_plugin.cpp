#include "host/fx_plugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {
namespace {

// Process-wide: hosts speak normalised values until they first ask for a range, and real
// units from then on, for every instance. Written once, false to true.
std::atomic<bool> gRangedValues{false};

const char* const kColorSuffixes[4] = {"", "_saturation", "_brightness", "_alpha"};
const ffgl::FFUInt32 kColorTypes[4] = {ffgl::kTypeHue, ffgl::kTypeSaturation, ffgl::kTypeBrightness,
                                       ffgl::kTypeAlpha};

ParamType typeOf(const ParamDef& def) { return static_cast<ParamType>(def.type); }

// Whole numbers are read by rounding half away from zero; stored values are >= 0 here.
float roundHalfUp(float x) { return std::floor(x + 0.5f); }

}  // namespace

Hsv rgbToHsv(float r, float g, float b) {
  const float maxC = std::max(r, std::max(g, b));
  const float minC = std::min(r, std::min(g, b));
  const float d = maxC - minC;
  float h = 0.0f;
  if (d > 0.000001f) {
    if (r >= g && r >= b) {
      h = std::fmod((g - b) / d, 6.0f);
    } else if (g >= b) {
      h = (b - r) / d + 2.0f;
    } else {
      h = (r - g) / d + 4.0f;
    }
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
  }
  const float s = maxC > 0.000001f ? d / maxC : 0.0f;
  return {h, s, maxC};
}

Hsv rgbToHsv(std::uint32_t rgb) {
  return rgbToHsv(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(rgb & 0xFF) / 255.0f);
}

bool FxPlugin::rangedValues() { return gRangedValues.load(std::memory_order_relaxed); }

FxPlugin::FxPlugin(const PluginDesc& d) : desc(d) {
  setMinInputs(1);  // an effect: exactly one input picture
  setMaxInputs(1);
  if (!desc.params || desc.paramCount < 0) desc.paramCount = 0;
  const std::size_t n = static_cast<std::size_t>(desc.paramCount);
  values.assign(n, 0.0f);
  colors.assign(4 * n, 0.0f);
  texts.assign(n, std::string());
  pressCounts.reset(new std::atomic<std::int32_t>[n]);
  for (std::size_t r = 0; r < n; ++r) pressCounts[r].store(0);
  seenCounts.assign(n, 0);
  firstHostIndex.assign(n, 0);

  ffgl::ParamRegistry& reg = params();
  ffgl::FFUInt32 h = 0;
  for (std::int32_t r = 0; r < desc.paramCount; ++r) {
    const ParamDef& def = desc.params[r];
    const char* name = def.name ? def.name : "";
    const ffgl::FFUInt32 first = h;
    firstHostIndex[r] = static_cast<std::int32_t>(h);
    switch (typeOf(def)) {
      case ParamType::Float:
      case ParamType::Int:
        values[r] = def.defaultValue;
        reg.declareFloat(h, name,
                         typeOf(def) == ParamType::Float ? ffgl::kTypeStandard : ffgl::kTypeInteger,
                         def.defaultValue);
        reg.setRange(h, def.minValue, def.maxValue);
        hostSlots.push_back({r, 0});
        ++h;
        break;
      case ParamType::Toggle:
        values[r] = def.defaultValue;
        reg.declareFloat(h, name, ffgl::kTypeBoolean, def.defaultValue > 0.5f ? 1.0f : 0.0f);
        hostSlots.push_back({r, 0});
        ++h;
        break;
      case ParamType::Option: {
        values[r] = def.defaultValue;
        reg.declareFloat(h, name, ffgl::kTypeOption, def.defaultValue);
        // Every piece between separators is an element, empty ones included.
        const char* p = def.extra ? def.extra : "";
        int j = 0;
        for (;;) {
          const char* bar = std::strchr(p, '|');
          const std::string piece = bar ? std::string(p, bar) : std::string(p);
          reg.addElement(h, piece.c_str(), static_cast<float>(j++));
          if (!bar) break;
          p = bar + 1;
        }
        hostSlots.push_back({r, 0});
        ++h;
        break;
      }
      case ParamType::Event:
        reg.declareFloat(h, name, ffgl::kTypeEvent, 0.0f);
        hostSlots.push_back({r, 0});
        ++h;
        break;
      case ParamType::Text:
        texts[r] = def.extra ? def.extra : "";
        reg.declareText(h, name, ffgl::kTypeText, texts[r].c_str());
        hostSlots.push_back({r, 0});
        ++h;
        break;
      case ParamType::Color: {
        const Hsv hsv = rgbToHsv(def.colorDefault);
        const float defaults[4] = {hsv.h, hsv.s, hsv.v, 1.0f};
        for (int k = 0; k < 4; ++k) {
          colors[4 * r + k] = defaults[k];
          const std::string componentName = std::string(name) + kColorSuffixes[k];
          reg.declareFloat(h, componentName.c_str(), kColorTypes[k], defaults[k]);
          hostSlots.push_back({r, k});
          ++h;
        }
        break;
      }
      case ParamType::File:
        reg.declareText(h, name, ffgl::kTypeFile, "");
        if (def.extra) reg.addFileExtension(h, def.extra);
        hostSlots.push_back({r, 0});
        ++h;
        break;
      default:
        break;  // unknown row type: no host parameter
    }
    if (def.group && def.group[0] != '\0')
      for (ffgl::FFUInt32 i = first; i < h; ++i) reg.setGroup(i, def.group);
  }
}

FxPlugin::~FxPlugin() = default;

void FxPlugin::getRange(ffgl::FFUInt32 hostIndex, ffgl::RangeStruct& range) {
  gRangedValues.store(true, std::memory_order_relaxed);
  ffgl::Plugin::getRange(hostIndex, range);
}

float FxPlugin::getFloatDefault(ffgl::FFUInt32 hostIndex) {
  const float declared = ffgl::Plugin::getFloatDefault(hostIndex);
  if (hostIndex >= hostSlots.size()) return declared;
  const ParamDef& def = desc.params[hostSlots[hostIndex].row];
  // A host that sends a normalised value would misread a real-unit default (85 px of dash
  // speed taken as 85 times the range) and reset the parameter to its maximum.
  if ((typeOf(def) == ParamType::Float || typeOf(def) == ParamType::Int) && !rangedValues() &&
      def.maxValue > def.minValue)
    return (declared - def.minValue) / (def.maxValue - def.minValue);
  return declared;
}

ffgl::FFResult FxPlugin::setFloatParameter(ffgl::FFUInt32 hostIndex, float x) {
  if (hostIndex >= hostSlots.size()) return ffgl::kFail;
  const HostSlot slot = hostSlots[hostIndex];
  if (!std::isfinite(x)) return ffgl::kFail;
  const ParamDef& def = desc.params[slot.row];
  float& v = values[static_cast<std::size_t>(slot.row)];
  switch (typeOf(def)) {
    case ParamType::Float:
    case ParamType::Int:
      if (!rangedValues()) {
        x = std::min(std::max(x, 0.0f), 1.0f);
        x = x * (def.maxValue - def.minValue) + def.minValue;
      }
      x = std::max(x, def.minValue);
      x = std::min(x, def.maxValue);
      if (typeOf(def) == ParamType::Int) x = std::floor(x + 0.5f);
      v = x;
      return ffgl::kSuccess;
    case ParamType::Toggle:
      v = x > 0.5f ? 1.0f : 0.0f;
      return ffgl::kSuccess;
    case ParamType::Option:
      v = x > 0.0f ? roundHalfUp(x) : 0.0f;
      return ffgl::kSuccess;
    case ParamType::Event:
      // One press per rise of the host's value across 0.5.
      if (x > 0.5f && !(v > 0.5f)) pressCounts[slot.row].fetch_add(1);
      v = x;
      return ffgl::kSuccess;
    case ParamType::Color:
      colors[static_cast<std::size_t>(4 * slot.row + slot.component)] =
          std::min(std::max(x, 0.0f), 1.0f);
      return ffgl::kSuccess;
    default:
      return ffgl::kFail;  // text, file: their values are texts
  }
}

float FxPlugin::getFloatParameter(ffgl::FFUInt32 hostIndex) {
  if (hostIndex >= hostSlots.size()) return 0.0f;
  const HostSlot slot = hostSlots[hostIndex];
  const ParamDef& def = desc.params[slot.row];
  if (typeOf(def) == ParamType::Color)
    return colors[static_cast<std::size_t>(4 * slot.row + slot.component)];
  const float v = values[static_cast<std::size_t>(slot.row)];
  if ((typeOf(def) == ParamType::Float || typeOf(def) == ParamType::Int) && !rangedValues() &&
      def.maxValue > def.minValue)
    return (v - def.minValue) / (def.maxValue - def.minValue);
  return v;
}

ffgl::FFResult FxPlugin::setTextParameter(ffgl::FFUInt32 hostIndex, const char* text) {
  if (hostIndex >= hostSlots.size()) return ffgl::kFail;
  const std::size_t row = static_cast<std::size_t>(hostSlots[hostIndex].row);
  std::string copy;
  if (text) {
    std::size_t n = 0;
    while (n < kMaxTextBytes && text[n] != '\0') ++n;  // never reads past the cut
    copy.assign(text, n);
  }
  std::lock_guard<std::mutex> guard(textLock);
  texts[row].swap(copy);
  return ffgl::kSuccess;
}

const char* FxPlugin::getTextParameter(ffgl::FFUInt32 hostIndex) {
  if (hostIndex >= hostSlots.size()) return "";
  std::lock_guard<std::mutex> guard(textLock);
  return texts[static_cast<std::size_t>(hostSlots[hostIndex].row)].c_str();
}

const char* FxPlugin::getParameterDisplay(ffgl::FFUInt32 hostIndex) {
  if (hostIndex >= hostSlots.size()) return "";
  const HostSlot slot = hostSlots[hostIndex];
  const ParamDef& def = desc.params[slot.row];
  const float v = values[static_cast<std::size_t>(slot.row)];
  switch (typeOf(def)) {
    case ParamType::Text:
    case ParamType::File:
      return getTextParameter(hostIndex);
    case ParamType::Color:
      std::snprintf(
          displayText, sizeof displayText, "%.2f",
          static_cast<double>(colors[static_cast<std::size_t>(4 * slot.row + slot.component)]));
      break;
    case ParamType::Float:
      std::snprintf(displayText, sizeof displayText, "%.2f", static_cast<double>(v));
      break;
    default: {
      // Whole values; the cast is bounded so that a huge option index cannot overflow.
      const double rounded = std::floor(static_cast<double>(v) + 0.5);
      const double bounded = std::min(std::max(rounded, -2147483648.0), 2147483647.0);
      std::snprintf(displayText, sizeof displayText, "%d", static_cast<int>(bounded));
      break;
    }
  }
  return displayText;
}

std::string FxPlugin::rowText(int row) const {
  if (row < 0 || row >= desc.paramCount) return std::string();
  std::lock_guard<std::mutex> guard(textLock);
  return texts[static_cast<std::size_t>(row)];
}

bool FxPlugin::consumeEvent(int row) {
  if (row < 0 || row >= desc.paramCount) return false;
  const std::int32_t pressed = pressCounts[row].load();
  std::int32_t& seen = seenCounts[static_cast<std::size_t>(row)];
  if (pressed == seen) return false;
  seen = pressed;
  return true;
}

void FxPlugin::markChanged(int hostIndex) {
  params().raiseEvent(static_cast<ffgl::FFUInt32>(hostIndex), ffgl::kEventValue);
}

void FxPlugin::setRowValue(int row, float value) {
  if (row < 0 || row >= desc.paramCount) return;
  values[static_cast<std::size_t>(row)] = value;
  markChanged(firstHostIndex[static_cast<std::size_t>(row)]);
}

void FxPlugin::setRowColor(int row, std::uint32_t rgb) {
  if (row < 0 || row >= desc.paramCount || typeOf(desc.params[row]) != ParamType::Color) return;
  const Hsv hsv = rgbToHsv(rgb);
  float* c = &colors[static_cast<std::size_t>(4 * row)];
  c[0] = hsv.h;
  c[1] = hsv.s;
  c[2] = hsv.v;
  const int first = firstHostIndex[static_cast<std::size_t>(row)];
  for (int k = 0; k < 3; ++k) markChanged(first + k);
}

}  // namespace fx

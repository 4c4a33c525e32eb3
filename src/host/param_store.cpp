/*
 * Keeps the value of every table row and translates between rows and host parameters. The
 * constructor lays out one slot list, in which a colour row takes four consecutive host indices,
 * and declareHostParams announces the same layout to the host. Calls from the host enter by host
 * index, find their row and component through the slot, and are converted there; the rest of the
 * system reads and writes by row. Numbers are held in real units whatever the host speaks, so only
 * the host-facing calls look at the process-wide value mode. Texts are guarded by a lock, and
 * event presses are counted atomically.
 */
#include "host/param_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ffgl/param_registry.h"

namespace fx {
namespace {

// Process-wide: hosts speak normalised values until they first ask for a range, and real
// units from then on, for every instance. Written once, false to true.
std::atomic<bool> gRangedValues{false};

// Indexed by component, like the types below; the hue carries the row's plain name.
const char* const kColorSuffixes[4] = {"", "_saturation", "_brightness", "_alpha"};
const ffgl::FFUInt32 kColorTypes[4] = {ffgl::kTypeHue, ffgl::kTypeSaturation, ffgl::kTypeBrightness,
                                       ffgl::kTypeAlpha};

ParamType typeOf(const ParamDef& def) { return static_cast<ParamType>(def.type); }

// Only these types are scaled between 0..1 and real units; all other types travel unchanged in
// both value modes.
bool isRanged(const ParamDef& def) {
  return typeOf(def) == ParamType::Float || typeOf(def) == ParamType::Int;
}

// Host parameters a row becomes: four for a colour, none for an unknown type, else one.
int hostParamsOf(const ParamDef& def) {
  switch (typeOf(def)) {
    case ParamType::Float:
    case ParamType::Int:
    case ParamType::Toggle:
    case ParamType::Option:
    case ParamType::Event:
    case ParamType::Text:
    case ParamType::File:
      return 1;
    case ParamType::Color:
      return 4;
    default:
      return 0;
  }
}

// Hue, saturation, brightness of the row's default colour, and an opaque alpha.
void colorDefaults(const ParamDef& def, float out[4]) {
  const Hsv hsv = rgbToHsv(def.colorDefault);
  out[0] = hsv.h;
  out[1] = hsv.s;
  out[2] = hsv.v;
  // The table's default colour has red, green and blue only, so alpha has to be set here.
  out[3] = 1.0f;
}

// At most kMaxTextBytes of text, never reading past the cut; null is the empty text.
std::string cutText(const char* text) {
  std::string copy;
  if (text) {
    std::size_t n = 0;
    while (n < kMaxTextBytes && text[n] != '\0') ++n;
    copy.assign(text, n);
  }
  return copy;
}

}  // namespace

// Hue comes out in turns, 0..1, not degrees. The largest channel picks the sector: pure blue gives
// (0 - 0) / 1 + 4 = 4, and 4 / 6 = 0.667.
Hsv rgbToHsv(float r, float g, float b) {
  const float maxC = std::max(r, std::max(g, b));
  const float minC = std::min(r, std::min(g, b));
  const float d = maxC - minC;
  float h = 0.0f;
  // Greys have no spread between channels; they keep hue 0 and avoid a division by zero.
  if (d > 0.000001f) {
    if (r >= g && r >= b) {
      h = std::fmod((g - b) / d, 6.0f);
    } else if (g >= b) {
      h = (b - r) / d + 2.0f;
    } else {
      h = (r - g) / d + 4.0f;
    }
    h /= 6.0f;
    // Reds leaning to blue come out negative and wrap round: 0xFF00E6 gives -0.902 / 6 = -0.150,
    // stored as 0.850.
    if (h < 0.0f) h += 1.0f;
  }
  // Black would divide by zero, so its saturation is set to 0.
  const float s = maxC > 0.000001f ? d / maxC : 0.0f;
  return {h, s, maxC};
}

Hsv rgbToHsv(std::uint32_t rgb) {
  return rgbToHsv(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(rgb & 0xFF) / 255.0f);
}

bool ParamStore::rangedValues() { return gRangedValues.load(std::memory_order_relaxed); }

// Relaxed order is enough because the flag publishes no other data: stored values are already in
// real units and need no conversion at the switch.
void ParamStore::switchToRangedValues() { gRangedValues.store(true, std::memory_order_relaxed); }

ParamStore::ParamStore(const PluginDesc& desc) : desc_(desc) {
  // A missing table or a negative count becomes an empty store, so the loops below do nothing and
  // every row check fails.
  if (!desc_.params || desc_.paramCount < 0) desc_.paramCount = 0;
  const std::size_t n = static_cast<std::size_t>(desc_.paramCount);
  // Every row gets a place in each array whatever its type, so a row index works directly; colours
  // take four places, starting at 4 * row.
  values_.assign(n, 0.0f);
  colors_.assign(4 * n, 0.0f);
  texts_.assign(n, std::string());
  pressCounts_.reset(new std::atomic<std::int32_t>[n]);
  // Before C++20 a default-constructed atomic has no defined value, so each count is set
  // explicitly. It must equal the seen count, or a press would be reported at start.
  for (std::size_t r = 0; r < n; ++r) pressCounts_[r].store(0);
  seenCounts_.assign(n, 0);
  firstHostIndex_.assign(n, 0);

  for (std::int32_t r = 0; r < desc_.paramCount; ++r) {
    const ParamDef& def = desc_.params[r];
    // The slots made so far give the row's first host index. Float, Color, Toggle rows start at 0,
    // 1 and 5; a row of unknown type adds no slot, so the next row starts at the same index.
    firstHostIndex_[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(hostSlots_.size());
    for (int k = 0; k < hostParamsOf(def); ++k) hostSlots_.push_back({r, k});
    switch (typeOf(def)) {
      case ParamType::Float:
      case ParamType::Int:
      case ParamType::Toggle:
      case ParamType::Option:
        values_[static_cast<std::size_t>(r)] = def.defaultValue;
        break;
      case ParamType::Text:
        texts_[static_cast<std::size_t>(r)] = def.extra ? def.extra : "";
        break;
      case ParamType::Color:
        colorDefaults(def, &colors_[static_cast<std::size_t>(4 * r)]);
        break;
      default:
        break;  // events start at 0, files with no path
    }
  }
}

// Walks the rows in the constructor's order and takes indices from the store, so that an index
// declared here reaches the same row and component in setFromHost. A new row type needs a case
// here, in hostParamsOf and in the value handlers.
void declareHostParams(const ParamStore& store, ffgl::ParamRegistry& reg) {
  for (int r = 0; r < store.rowCount(); ++r) {
    const ParamDef& def = store.rowDef(r);
    const char* name = def.name ? def.name : "";
    const ffgl::FFUInt32 first = static_cast<ffgl::FFUInt32>(store.firstHostIndexOf(r));
    const ffgl::FFUInt32 h = first;
    switch (typeOf(def)) {
      case ParamType::Float:
      case ParamType::Int:
        reg.declareFloat(h, name,
                         typeOf(def) == ParamType::Float ? ffgl::kTypeStandard : ffgl::kTypeInteger,
                         def.defaultValue);
        reg.setRange(h, def.minValue, def.maxValue);
        break;
      case ParamType::Toggle:
        reg.declareFloat(h, name, ffgl::kTypeBoolean, def.defaultValue > 0.5f ? 1.0f : 0.0f);
        break;
      case ParamType::Option: {
        reg.declareFloat(h, name, ffgl::kTypeOption, def.defaultValue);
        // Every piece between separators is an element, empty ones included.
        const char* p = def.extra ? def.extra : "";
        // The element's value is its position, which is what the row stores: "A||B" declares A as
        // 0, an empty name as 1 and B as 2.
        int j = 0;
        for (;;) {
          const char* bar = std::strchr(p, '|');
          const std::string piece = bar ? std::string(p, bar) : std::string(p);
          reg.addElement(h, piece.c_str(), static_cast<float>(j++));
          if (!bar) break;
          p = bar + 1;
        }
        break;
      }
      case ParamType::Event:
        reg.declareFloat(h, name, ffgl::kTypeEvent, 0.0f);
        break;
      case ParamType::Text:
        reg.declareText(h, name, ffgl::kTypeText, def.extra ? def.extra : "");
        break;
      case ParamType::Color: {
        float defaults[4];
        colorDefaults(def, defaults);
        for (int k = 0; k < 4; ++k) {
          const std::string componentName = std::string(name) + kColorSuffixes[k];
          reg.declareFloat(h + static_cast<ffgl::FFUInt32>(k), componentName.c_str(),
                           kColorTypes[k], defaults[k]);
        }
        break;
      }
      case ParamType::File:
        reg.declareText(h, name, ffgl::kTypeFile, "");
        if (def.extra) reg.addFileExtension(h, def.extra);
        break;
      default:
        break;  // unknown row type: no host parameter
    }
    // The group goes on each host parameter of the row: a colour starting at index 1 sets it on 1
    // to 4. For an unknown type end equals first and nothing is set.
    const ffgl::FFUInt32 end = first + static_cast<ffgl::FFUInt32>(hostParamsOf(def));
    if (def.group && def.group[0] != '\0')
      for (ffgl::FFUInt32 i = first; i < end; ++i) reg.setGroup(i, def.group);
  }
}

std::string ParamStore::rowText(int row) const {
  if (row < 0 || row >= desc_.paramCount) return std::string();
  std::lock_guard<std::mutex> guard(textLock_);
  return texts_[static_cast<std::size_t>(row)];
}

// Compares the running press count with the one last seen, so three presses between two calls give
// a single true. A press that arrives after the load stays unseen and is reported by the next
// call.
bool ParamStore::consumeEvent(int row) {
  if (row < 0 || row >= desc_.paramCount) return false;
  const std::int32_t pressed = pressCounts_[row].load();
  std::int32_t& seen = seenCounts_[static_cast<std::size_t>(row)];
  if (pressed == seen) return false;
  seen = pressed;
  return true;
}

bool ParamStore::setValue(int row, float value) {
  if (row < 0 || row >= desc_.paramCount) return false;
  values_[static_cast<std::size_t>(row)] = value;
  return true;
}

bool ParamStore::setColor(int row, std::uint32_t rgb) {
  if (row < 0 || row >= desc_.paramCount || typeOf(desc_.params[row]) != ParamType::Color)
    return false;
  const Hsv hsv = rgbToHsv(rgb);
  float* c = &colors_[static_cast<std::size_t>(4 * row)];
  c[0] = hsv.h;
  c[1] = hsv.s;
  c[2] = hsv.v;
  return true;
}

bool ParamStore::setText(int row, const std::string& text) {
  if (row < 0 || row >= desc_.paramCount) return false;
  // The copy is made before the lock is taken and, being declared first, frees the old text after
  // the lock is released; only the swap runs under it.
  std::string copy = cutText(text.c_str());
  std::lock_guard<std::mutex> guard(textLock_);
  texts_[static_cast<std::size_t>(row)].swap(copy);
  return true;
}

bool ParamStore::setFromHost(std::uint32_t hostIndex, float x) {
  const HostSlot* slot = this->slot(hostIndex);
  // An unknown index, a NaN or an infinity is refused and leaves the stored value as it was.
  if (!slot || !std::isfinite(x)) return false;
  const ParamDef& def = desc_.params[slot->row];
  float& v = values_[static_cast<std::size_t>(slot->row)];
  switch (typeOf(def)) {
    case ParamType::Float:
    case ParamType::Int:
      // Normalised input is clamped, then spread over the row's range: 0.75 on -200..200 gives
      // 0.75 * 400 - 200 = 100.
      if (!rangedValues()) {
        x = std::min(std::max(x, 0.0f), 1.0f);
        x = x * (def.maxValue - def.minValue) + def.minValue;
      }
      // Needed in both modes, since a real-unit value arrives here without any limit applied.
      x = std::max(x, def.minValue);
      x = std::min(x, def.maxValue);
      if (typeOf(def) == ParamType::Int) x = roundHalfUp(x);
      v = x;
      return true;
    case ParamType::Toggle:
      v = x > 0.5f ? 1.0f : 0.0f;
      return true;
    case ParamType::Option:
      // Negative values become 0, but there is no upper limit, so readers must handle an index
      // beyond the last element.
      v = x > 0.0f ? roundHalfUp(x) : 0.0f;
      return true;
    case ParamType::Event:
      // One press per rise of the host's value across 0.5.
      if (x > 0.5f && !(v > 0.5f)) pressCounts_[slot->row].fetch_add(1);
      // Keeping the level stops a held button from counting again: 0, 1, 1, 0, 1 makes two
      // presses.
      v = x;
      return true;
    case ParamType::Color:
      colors_[static_cast<std::size_t>(4 * slot->row + slot->component)] =
          std::min(std::max(x, 0.0f), 1.0f);
      return true;
    default:
      return false;  // text, file: their values are texts
  }
}

// The inverse of the scaling in setFromHost: 100 on -200..200 gives 300 / 400 = 0.75. An unknown
// index, or a range whose ends are equal, returns the value as it is, which also avoids dividing
// by zero.
float ParamStore::toHostUnits(std::uint32_t hostIndex, float realValue) const {
  const HostSlot* slot = this->slot(hostIndex);
  if (!slot) return realValue;
  const ParamDef& def = desc_.params[slot->row];
  // A host that sends a normalised value would misread a real-unit one (85 px of dash speed
  // taken as 85 times the range).
  if (isRanged(def) && !rangedValues() && def.maxValue > def.minValue)
    return (realValue - def.minValue) / (def.maxValue - def.minValue);
  return realValue;
}

float ParamStore::hostValue(std::uint32_t hostIndex) const {
  const HostSlot* slot = this->slot(hostIndex);
  if (!slot) return 0.0f;
  // Colour components are 0..1 in both modes and live in their own array, so they skip the unit
  // conversion.
  if (typeOf(desc_.params[slot->row]) == ParamType::Color)
    return colors_[static_cast<std::size_t>(4 * slot->row + slot->component)];
  return toHostUnits(hostIndex, values_[static_cast<std::size_t>(slot->row)]);
}

bool ParamStore::setTextFromHost(std::uint32_t hostIndex, const char* text) {
  const HostSlot* slot = this->slot(hostIndex);
  if (!slot) return false;
  std::string copy = cutText(text);
  std::lock_guard<std::mutex> guard(textLock_);
  texts_[static_cast<std::size_t>(slot->row)].swap(copy);
  return true;
}

const char* ParamStore::hostText(std::uint32_t hostIndex) const {
  const HostSlot* slot = this->slot(hostIndex);
  if (!slot) return "";
  std::lock_guard<std::mutex> guard(textLock_);
  return texts_[static_cast<std::size_t>(slot->row)].c_str();
}

// Shows real units even while the host exchanges normalised values. Numbers are formatted into one
// shared buffer, so the result lasts only until the next number is formatted; text and file rows
// return their stored text instead.
const char* ParamStore::displayText(std::uint32_t hostIndex) {
  const HostSlot* slot = this->slot(hostIndex);
  if (!slot) return "";
  const ParamDef& def = desc_.params[slot->row];
  const float v = values_[static_cast<std::size_t>(slot->row)];
  switch (typeOf(def)) {
    case ParamType::Text:
    case ParamType::File:
      return hostText(hostIndex);
    case ParamType::Color:
      std::snprintf(
          displayText_, sizeof displayText_, "%.2f",
          static_cast<double>(colors_[static_cast<std::size_t>(4 * slot->row + slot->component)]));
      break;
    case ParamType::Float:
      std::snprintf(displayText_, sizeof displayText_, "%.2f", static_cast<double>(v));
      break;
    default:
      // Whole values, rounded in double and saturated so that a huge option index cannot
      // overflow.
      std::snprintf(displayText_, sizeof displayText_, "%d",
                    static_cast<int>(roundHalfUpToInt(static_cast<double>(v))));
      break;
  }
  return displayText_;
}

}  // namespace fx

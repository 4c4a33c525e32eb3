#include "slices/screen_setup.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "slices/xml_reader.h"

namespace {

// Points whose coordinates reach this magnitude (composition px) are damaged or infinite.
constexpr float kMaxCoordinate = 1000000.0f;
// A closing point this close to the first (composition px, each axis) repeats it.
constexpr float kClosingPointTolerance = 0.001f;

std::string_view findAttribute(const XmlAttribute* attributes, size_t count, std::string_view name,
                               bool* found = nullptr) {
  for (size_t i = 0; i < count; ++i) {
    if (attributes[i].name == name) {
      if (found) *found = true;
      return attributes[i].value;
    }
  }
  if (found) *found = false;
  return {};
}

bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Four points forming a rectangle, within a tolerance that grows with the sides, in float32.
bool isRectangle(const std::vector<float>& p) {
  if (p.size() != 8) return false;
  const float d1x = p[2] - p[0], d1y = p[3] - p[1];
  const float d2x = p[4] - p[2], d2y = p[5] - p[3];
  const float l1 = std::sqrt(d1x * d1x + d1y * d1y);
  const float l2 = std::sqrt(d2x * d2x + d2y * d2y);
  if (!(l1 >= 0.5f) || !(l2 >= 0.5f)) return false;
  const float t = (l1 + l2) * 0.01f + 0.5f;
  if (!(std::fabs(p[6] - p[4] + d1x) <= t)) return false;
  if (!(std::fabs(p[7] - p[5] + d1y) <= t)) return false;
  if (!(std::fabs(p[0] - p[6] + d2x) <= t)) return false;
  if (!(std::fabs(p[1] - p[7] + d2y) <= t)) return false;
  return std::fabs(d1x * d2x + d1y * d2y) <= l1 * 0.01f * l2 + 0.5f;
}

class ScreenSetupHandler final : public XmlHandler {
 public:
  explicit ScreenSetupHandler(ScreenSetupContent& out) : out_(out) {}

  bool sawScreenSetup() const { return sawScreenSetup_; }
  int screens() const { return screens_; }

  void onElementStart(std::string_view name, const XmlAttribute* attributes, size_t count,
                      int level, std::string_view parent, bool selfClosing) override {
    // The point elements dominate large files: test for them first.
    if (listLevel_ >= 0 && sliceLevel_ >= 0) {
      if (name == "v") {
        addPoint(attributes, count);
        return;
      }
      if (!(name == "Param" && level == sliceLevel_ + 2 && parent == "Params") &&
          name != "ScreenSetup" && name != "CurrentCompositionTextureSize" &&
          !(name == "Screen" && parent == "screens"))
        return;
    }
    if (name == "ScreenSetup") {
      sawScreenSetup_ = true;
      bool found = false;
      const std::string_view preset = findAttribute(attributes, count, "presetFile", &found);
      if (found) out_.presetFile.assign(preset);
      return;
    }
    if (name == "CurrentCompositionTextureSize") {
      bool found = false;
      std::string_view v = findAttribute(attributes, count, "width", &found);
      if (found) out_.compWidth = static_cast<float>(parseNumber(v));
      v = findAttribute(attributes, count, "height", &found);
      if (found) out_.compHeight = static_cast<float>(parseNumber(v));
      return;
    }
    if (name == "Screen" && parent == "screens") {
      ++screens_;
      return;
    }
    if (sliceLevel_ < 0) {
      if (parent == "layers" && screens_ >= 1) openSlice(name, level);
      return;
    }
    if (name == "Param" && level == sliceLevel_ + 2 && parent == "Params") {
      readParam(attributes, count);
      return;
    }
    if (listLevel_ >= 0) return;  // only "v" counts inside a point list (handled above)
    if (level != sliceLevel_ + 1) return;
    if (name == "InputRect" && !rectOpened_) {
      rectOpened_ = true;
      lastList_ = &rect_;
      if (!selfClosing) listLevel_ = level;
    } else if (name == "InputContour" && !contourOpened_) {
      contourOpened_ = true;
      lastList_ = &contour_;
      if (!selfClosing) listLevel_ = level;
    }
  }

  void onElementClose(int level) override {
    if (listLevel_ == level) listLevel_ = -1;
    if (sliceLevel_ == level) finishSlice();
  }

 private:
  void openSlice(std::string_view kind, int level) {
    sliceLevel_ = level;
    kind_.assign(kind);
    name_.clear();
    screen_ = screens_;
    enabled_ = true;
    rect_.clear();
    contour_.clear();
    lastList_ = nullptr;
    listLevel_ = -1;
    nameSet_ = enabledSet_ = rectOpened_ = contourOpened_ = false;
    // Masks and slices beyond the limit are dropped when they end: their points are never
    // needed, so they are not converted.
    dropped_ = kind == "Mask" || out_.slices.size() >= static_cast<size_t>(kMaxSlices);
  }

  void readParam(const XmlAttribute* attributes, size_t count) {
    bool hasName = false, hasValue = false;
    const std::string_view paramName = findAttribute(attributes, count, "name", &hasName);
    std::string_view value = findAttribute(attributes, count, "value", &hasValue);
    if (!hasValue) value = findAttribute(attributes, count, "default", &hasValue);
    if (!hasName || !hasValue) return;
    if (paramName == "Name" && !nameSet_) {
      name_.assign(value);
      nameSet_ = true;
    } else if (paramName == "Enabled" && !enabledSet_) {
      enabled_ = !(value.empty() || value == "0" || value == "false" || value == "False");
      enabledSet_ = true;
    }
  }

  void addPoint(const XmlAttribute* attributes, size_t count) {
    if (dropped_ || !lastList_ || lastList_->size() >= 2 * kMaxSlicePoints) return;
    bool hasX = false, hasY = false;
    const std::string_view xs = findAttribute(attributes, count, "x", &hasX);
    const std::string_view ys = findAttribute(attributes, count, "y", &hasY);
    if (!hasX || !hasY) return;
    const float x = static_cast<float>(parseNumber(xs));
    const float y = static_cast<float>(parseNumber(ys));
    if (!(std::fabs(x) < kMaxCoordinate) || !(std::fabs(y) < kMaxCoordinate)) return;
    lastList_->push_back(x);
    lastList_->push_back(y);
  }

  void finishSlice() {
    sliceLevel_ = -1;
    listLevel_ = -1;
    std::vector<float>& points = contour_.size() >= 6 ? contour_ : rect_;
    const size_t n = points.size();
    if (n >= 8 && std::fabs(points[n - 2] - points[0]) < kClosingPointTolerance &&
        std::fabs(points[n - 1] - points[1]) < kClosingPointTolerance)
      points.resize(n - 2);
    if (kind_ == "Mask" || points.size() < 6 ||
        out_.slices.size() >= static_cast<size_t>(kMaxSlices))
      return;
    Slice& slice = out_.slices.emplace_back();
    slice.screen = screen_;
    slice.enabled = enabled_;
    slice.isRect = isRectangle(points);
    slice.points = points;
    if (name_.empty()) {
      slice.name = kind_ + " " + std::to_string(out_.slices.size());
    } else {
      slice.name = name_;
    }
  }

  ScreenSetupContent& out_;
  bool sawScreenSetup_ = false;
  int screens_ = 0;
  // The open slice; sliceLevel_ -1 when none is open.
  int sliceLevel_ = -1;
  std::string kind_;
  std::string name_;
  int screen_ = 0;
  bool enabled_ = true;
  std::vector<float> rect_, contour_;  // composition px, x, y pairs; reused between slices
  std::vector<float>* lastList_ = nullptr;
  int listLevel_ = -1;
  bool nameSet_ = false, enabledSet_ = false, rectOpened_ = false, contourOpened_ = false;
  bool dropped_ = false;
};

}  // namespace

double parseNumber(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && isSpaceByte(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
    // from_chars takes no sign of its own after ours: "+-1" and "--1" are no number.
    if (p < end && (*p == '+' || *p == '-')) return 0.0;
  }
  // Plain decimals with at most 15 to 16 significant digits (nearly every coordinate the host
  // writes): the mantissa and the power of ten are exact doubles, so one division is the
  // correctly rounded result (Clinger's fast path).
  {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    while (q < end && *q >= '0' && *q <= '9' && digits < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
      ++digits;
    }
    const bool integerDigits = digits > 0;
    if (q < end && *q == '.' && integerDigits) {
      ++q;
      while (q < end && *q >= '0' && *q <= '9' && digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
        ++digits;
        ++fraction;
      }
    }
    const bool more = q < end && ((*q >= '0' && *q <= '9') || *q == 'e' || *q == 'E' || *q == 'x' ||
                                  *q == 'X' || *q == '.');
    if (integerDigits && !more && mantissa <= (uint64_t{1} << 53) && fraction <= 22) {
      const double value = static_cast<double>(mantissa) / kPowers[fraction];
      return negative ? -value : value;
    }
  }
  double value = 0.0;
  std::chars_format format = std::chars_format::general;
  const char* digits = p;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    format = std::chars_format::hex;
    digits = p + 2;
  }
  std::from_chars_result r = std::from_chars(digits, end, value, format);
  if (r.ec == std::errc::invalid_argument) {
    if (format != std::chars_format::hex) return 0.0;
    value = 0.0;  // "0x" without hexadecimal digits reads as the "0" before it
  } else if (r.ec == std::errc::result_out_of_range) {
    // atof gives a huge value on overflow and a tiny one on underflow: decide by the sign of
    // the exponent (a number this long without one can only overflow).
    bool tiny = false;
    for (const char* q = digits; q < r.ptr; ++q) {
      const char c = *q;
      if (c == 'e' || c == 'E' || ((c == 'p' || c == 'P') && format == std::chars_format::hex)) {
        tiny = q + 1 < r.ptr && q[1] == '-';
        break;
      }
    }
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

bool parseScreenSetup(std::string_view text, ScreenSetupContent& out,
                      const std::atomic<bool>* cancel) {
  out = ScreenSetupContent{};
  ScreenSetupHandler handler(out);
  XmlReader reader;
  const bool read = reader.read(text, handler, cancel);
  out.screenCount = handler.screens();
  // A document cut short (a file read while the host still writes it) would hand over only
  // the slices before the cut: it counts as unreadable, so the caller keeps what it had.
  return read && reader.complete() && handler.sawScreenSetup();
}

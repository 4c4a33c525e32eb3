/*
 * Turns command-line text into render options, and turns each "Parameter Name=value" setting into
 * writes of plug-in parameters. Reading the arguments keeps the settings as plain text, because
 * resolving one needs the plug-in's parameter list for its index, type and elements. The parsers
 * return false on bad input, and the two entry points that take an error string fill it with a
 * message. No state is kept between calls.
 */
#include "render_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/fx_plugin.h"

namespace preview {

namespace {

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, so each char goes through unsigned char first; bytes
  // above 127 would otherwise be a problem where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  // Text of blanks alone must leave here, since substr throws when its start is npos.
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// *value may be overwritten even when the result is false.
bool parseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "12px" fails, and isfinite refuses the "inf" and "nan"
  // that strtod accepts.
  return end != text.c_str() && *end == '\0' && std::isfinite(*value);
}

// A whole number written in decimal digits only (no sign, point or exponent).
bool parseIndex(const std::string& text, long* value) {
  // Nine digits at most keep the number within a 32-bit long, so strtol cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ParamWrite floatWrite(std::uint32_t index, float value) {
  ParamWrite w;
  w.index = index;
  w.value = value;
  return w;
}

}  // namespace

// Splits at the first x: "1920x1080" gives 1920 and 1080, while "2x3x4" fails because "3x4" is not
// all digits. The outputs are written only on success.
bool parseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  if (!parseIndex(text.substr(0, x), &w) || !parseIndex(text.substr(x + 1), &h)) return false;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

bool parseColour(const std::string& text, float rgba[4]) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Seven characters give c = 0..2 and leave alpha at 1; nine also give c = 3. "#FF8000" becomes
  // 1, 128/255, 0, 1.
  for (size_t c = 0; c * 2 + 1 < text.size(); ++c) {
    const int hi = hexDigit(text[1 + 2 * c]), lo = hexDigit(text[2 + 2 * c]);
    if (hi < 0 || lo < 0) return false;
    channels[c] = float(hi * 16 + lo) / 255.0f;
  }
  // Copied only after every digit has passed, so a bad colour leaves rgba untouched.
  for (int c = 0; c < 4; ++c) rgba[c] = channels[c];
  return true;
}

// The first match wins when names repeat. The pointer refers into params and is valid only while
// that vector is unchanged.
const hostlib::ParamInfo* findParam(const std::vector<hostlib::ParamInfo>& params,
                                    const std::string& name) {
  for (const hostlib::ParamInfo& p : params)
    if (sameText(p.name, name)) return &p;
  return nullptr;
}

bool optionValue(const hostlib::ParamInfo& param, const std::string& text, float* value) {
  for (const hostlib::OptionElement& e : param.elements) {
    if (sameText(e.name, text)) {
      *value = e.value;
      return true;
    }
  }
  // Element names may themselves be numbers ("Screen" lists "1", "2", ...): a name match
  // wins over an index.
  long index = 0;
  // The index counts from 0 and selects an element; what is returned is that element's value,
  // which may differ from the index.
  if (parseIndex(text, &index) && index < long(param.elements.size())) {
    *value = param.elements[size_t(index)].value;
    return true;
  }
  return false;
}

// Appends to writes only on success, so a failed setting adds nothing. error must not be null;
// note may be.
bool resolveSetting(const std::vector<hostlib::ParamInfo>& params, const std::string& setting,
                    std::vector<ParamWrite>* writes, std::string* error, std::string* note) {
  // Splitting at the first '=' lets a text value contain more of them.
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    *error = "--set needs \"Parameter Name=value\", got \"" + setting + "\"";
    return false;
  }
  const std::string name = trim(setting.substr(0, eq));
  const std::string text = trim(setting.substr(eq + 1));
  const hostlib::ParamInfo* param = findParam(params, name);
  if (!param) {
    *error = "no parameter \"" + name + "\" (see marovesque params)";
    return false;
  }
  // Text parameters are handled before the '#' test, so a text such as "#FF0000" is stored as
  // written.
  if (param->isText()) {
    ParamWrite w;
    w.index = param->index;
    w.isText = true;
    w.text = text;
    writes->push_back(w);
    return true;
  }
  if (!text.empty() && text[0] == '#') {
    float rgba[4];
    const std::uint32_t i = param->index;
    // A colour is four parameters in a row: hue, saturation, brightness, alpha. The lookup uses
    // the parameter's index as its position in params, so the list must be complete and in index
    // order. The size check comes first to keep i + 3 in range.
    const bool isHue = param->type == ffgl::kTypeHue && size_t(i) + 3 < params.size() &&
                       params[i + 1].type == ffgl::kTypeSaturation &&
                       params[i + 2].type == ffgl::kTypeBrightness &&
                       params[i + 3].type == ffgl::kTypeAlpha;
    if (!isHue) {
      *error = "\"" + name + "\" is no colour; colours take #RRGGBB or #RRGGBBAA";
      return false;
    }
    if (!parseColour(text, rgba)) {
      *error = "\"" + name + "\" takes #RRGGBB or #RRGGBBAA, got \"" + text + "\"";
      return false;
    }
    // Only red, green and blue are converted; alpha goes unchanged into the fourth write.
    const fx::Hsv hsv = fx::rgbToHsv(rgba[0], rgba[1], rgba[2]);
    writes->push_back(floatWrite(i, hsv.h));
    writes->push_back(floatWrite(i + 1, hsv.s));
    writes->push_back(floatWrite(i + 2, hsv.v));
    writes->push_back(floatWrite(i + 3, rgba[3]));
    return true;
  }

  double number = 0.0;
  if (param->type == ffgl::kTypeOption) {
    float v = 0.0f;
    if (!optionValue(*param, text, &v)) {
      std::string names;
      for (const hostlib::OptionElement& e : param->elements)
        names += (names.empty() ? "" : ", ") + e.name;
      *error = "\"" + name + "\" has no element \"" + text + "\" (" + names + ")";
      return false;
    }
    writes->push_back(floatWrite(param->index, v));
    return true;
  }
  if (param->type == ffgl::kTypeBoolean || param->type == ffgl::kTypeEvent) {
    if (sameText(text, "on") || sameText(text, "true") || sameText(text, "yes")) {
      number = 1.0;
    } else if (sameText(text, "off") || sameText(text, "false") || sameText(text, "no")) {
      number = 0.0;
    } else if (!parseNumber(text, &number)) {
      *error = "\"" + name + "\" takes on or off, got \"" + text + "\"";
      return false;
    }
    writes->push_back(floatWrite(param->index, float(number)));
    return true;
  }
  if (!parseNumber(text, &number)) {
    *error = "\"" + name + "\" takes a number, got \"" + text + "\"";
    return false;
  }
  // A value out of range is only noted; it is still written below, unclamped.
  if (note && (number < param->minValue || number > param->maxValue)) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s = %g is outside %g..%g", param->name.c_str(), number,
                  double(param->minValue), double(param->maxValue));
    *note = buffer;
  }
  writes->push_back(floatWrite(param->index, float(number)));
  return true;
}

// argv must begin at the first option, as the loop reads from index 0. Fields are set as the
// options are met, so *o may be partly changed when this returns false. A repeated --set adds up,
// while a repeated --size keeps the last.
bool parseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* error) {
  int sliceOptions = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg != "--full-frame" && arg != "--bench";
    // As the last argument, "--size" is reported as needing a value and "foo" as unknown.
    if (takesValue && i + 1 >= argc) {
      *error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
      return false;
    }
    const std::string value = takesValue ? argv[i + 1] : std::string();
    if (takesValue) ++i;
    double number = 0.0;
    if (arg == "--file") {
      o->slices = SliceChoice::kFile;
      o->file = value;
      ++sliceOptions;
    } else if (arg == "--documents") {
      o->slices = SliceChoice::kDocuments;
      o->documents = value;
      ++sliceOptions;
    } else if (arg == "--grid") {
      // parseSize allows up to 16384, hence the tighter limit of 64 here.
      if (!parseSize(value, &o->gridColumns, &o->gridRows) || o->gridColumns > 64 ||
          o->gridRows > 64) {
        *error = "--grid takes CxR, 1..64 each, got " + value;
        return false;
      }
      o->slices = SliceChoice::kGrid;
      ++sliceOptions;
    } else if (arg == "--full-frame") {
      o->slices = SliceChoice::kFullFrame;
      ++sliceOptions;
    } else if (arg == "--look") {
      o->look = value;
    } else if (arg == "--set") {
      o->settings.push_back(value);
    } else if (arg == "--size") {
      if (!parseSize(value, &o->width, &o->height)) {
        *error = "--size takes WxH, 1..16384 px each, got " + value;
        return false;
      }
    } else if (arg == "--input") {
      o->input = value;
    } else if (arg == "--frames") {
      // The range test comes before the cast to int, and the floor test refuses fractions: "1e3"
      // passes, "2.5" does not.
      if (!parseNumber(value, &number) || number < 1 || number > 100000 ||
          number != std::floor(number)) {
        *error = "--frames takes a count 1..100000, got " + value;
        return false;
      }
      o->frames = int(number);
      o->framesGiven = true;
    } else if (arg == "--fps") {
      if (!parseNumber(value, &number) || number <= 0 || number > 1000) {
        *error = "--fps takes a rate above 0 and up to 1000, got " + value;
        return false;
      }
      o->fps = number;
    } else if (arg == "--bpm") {
      if (!parseNumber(value, &number) || number <= 0 || number > 1000) {
        *error = "--bpm takes a tempo above 0 and up to 1000, got " + value;
        return false;
      }
      o->bpm = number;
    } else if (arg == "--out") {
      o->out = value;
    } else if (arg == "--gif") {
      o->gif = value;
    } else if (arg == "--bench") {
      o->bench = true;
    } else if (arg == "--module") {
      o->module = value;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  // Counts uses, not kinds, so giving --file twice is refused too.
  if (sliceOptions > 1) {
    *error = "choose one of --file, --documents, --grid and --full-frame";
    return false;
  }
  // Waits until all options are read, since --fps may follow --gif. A GIF gets two seconds, at
  // least 2 frames: 25 fps gives 50, 0.5 fps gives 1, raised to 2. With --bench as well, 30 wins.
  if (!o->framesGiven) {
    if (!o->gif.empty()) o->frames = std::max(2, int(std::lround(2.0 * o->fps)));
    if (o->bench) o->frames = 30;
  }
  // The default picture is written only when neither another output nor a benchmark was asked for.
  if (o->out.empty() && o->gif.empty() && !o->bench) o->out = "frame.png";
  return true;
}

}  // namespace preview

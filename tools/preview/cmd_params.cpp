// marovesque params [--module PATH] [--json]: loads the plug-in module as a host does and
// prints the host's view of every parameter.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostlib/host.h"
#include "tool_paths.h"

namespace {

// A type number without a case gives "?" instead of an error, so the listing still completes;
// printTable puts the number beside the name, which keeps such a type identifiable.
const char* typeName(std::uint32_t type) {
  switch (type) {
    case ffgl::kTypeBoolean:
      return "boolean";
    case ffgl::kTypeEvent:
      return "event";
    case ffgl::kTypeStandard:
      return "standard";
    case ffgl::kTypeOption:
      return "option";
    case ffgl::kTypeBuffer:
      return "buffer";
    case ffgl::kTypeInteger:
      return "integer";
    case ffgl::kTypeFile:
      return "file";
    case ffgl::kTypeText:
      return "text";
    case ffgl::kTypeHue:
      return "hue";
    case ffgl::kTypeSaturation:
      return "saturation";
    case ffgl::kTypeBrightness:
      return "brightness";
    case ffgl::kTypeAlpha:
      return "alpha";
    default:
      return "?";
  }
}

// Returns the text with its surrounding quotes. Bytes from 0x80 up pass through unchanged, so the
// result is valid UTF-8 only if the input was.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because a UTF-8 byte held in a signed char would be negative, pass the `c < 0x20`
  // test below and be escaped as a control character.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Shortest text that reads back as the same float; JSON has no NaN or infinity.
std::string number(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // Nine significant digits are enough to restore any 32-bit float, so the last pass needs no
  // check. 0.1f already reads back from "0.1" at precision 6, while a third needs precision 8 and
  // prints as 0.33333334.
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

// Writes one object per line, so two dumps can be compared line by line. An empty list still gives
// a valid array.
void printJson(const std::vector<hostlib::ParamInfo>& params) {
  std::printf("[\n");
  for (std::size_t k = 0; k < params.size(); ++k) {
    const hostlib::ParamInfo& p = params[k];
    std::string line =
        "  {\"index\": " + std::to_string(p.index) + ", \"name\": " + jsonString(p.name) +
        ", \"type\": " + std::to_string(p.type) +
        ", \"default\": " + (p.isText() ? jsonString(p.defaultText) : number(p.defaultValue)) +
        ", \"min\": " + number(p.minValue) + ", \"max\": " + number(p.maxValue) +
        ", \"group\": " + jsonString(p.group) + ", \"elements\": [";
    for (std::size_t e = 0; e < p.elements.size(); ++e) {
      if (e) line += ", ";
      line += "{\"name\": " + jsonString(p.elements[e].name) +
              ", \"value\": " + number(p.elements[e].value) + "}";
    }
    line += "], \"extensions\": [";
    for (std::size_t e = 0; e < p.extensions.size(); ++e) {
      if (e) line += ", ";
      line += jsonString(p.extensions[e]);
    }
    line += "]}";
    // JSON allows no trailing comma, so the last object goes without one.
    if (k + 1 < params.size()) line += ",";
    std::printf("%s\n", line.c_str());
  }
  std::printf("]\n");
}

void printTable(const std::vector<hostlib::ParamInfo>& params) {
  // The widths must match those of the row format below. They are minimums: a longer name is not
  // cut but pushes the rest of its row to the right.
  std::printf("%-5s %-28s %-15s %-12s %-16s %-8s %s\n", "index", "name", "type", "default", "range",
              "group", "elements / extensions");
  for (const hostlib::ParamInfo& p : params) {
    const std::string type = std::string(typeName(p.type)) + " (" + std::to_string(p.type) + ")";
    // Text defaults go through jsonString here too: an empty one shows as "" and a line break as
    // \n, so a row stays on one line.
    const std::string def = p.isText() ? jsonString(p.defaultText) : number(p.defaultValue);
    const std::string range = number(p.minValue) + ".." + number(p.maxValue);
    std::string extra;
    for (std::size_t e = 0; e < p.elements.size(); ++e) {
      if (e) extra += " | ";
      extra += p.elements[e].name + "=" + number(p.elements[e].value);
    }
    for (std::size_t e = 0; e < p.extensions.size(); ++e) {
      if (e) extra += ", ";
      extra += "." + p.extensions[e];
    }
    std::printf("%-5u %-28s %-15s %-12s %-16s %-8s %s\n", p.index, p.name.c_str(), type.c_str(),
                def.c_str(), range.c_str(), p.group.c_str(), extra.c_str());
  }
}

int usage() {
  std::fprintf(stderr, "usage: marovesque params [--module PATH] [--json]\n");
  return 2;
}

}  // namespace

// Exit status is 2 for bad arguments, 1 when the module cannot be found, loaded or initialised,
// and 0 after printing. Messages go to stderr, which leaves stdout as pure JSON with --json.
int cmdParams(int argc, char** argv) {
  std::string modulePath;
  bool json = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      // Options may come in any order, and a repeated --module replaces the earlier path. A
      // --module with nothing after it fails the `i + 1 < argc` test and ends in usage().
      json = true;
    } else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
      modulePath = argv[++i];
    } else {
      return usage();
    }
  }
  // The search runs only when no path was given, so an explicit path that fails to load is
  // reported and not replaced by another module.
  if (modulePath.empty()) modulePath = preview::findModule();
  if (modulePath.empty()) {
    std::fprintf(stderr, "marovesque params: %s not found beside the tool; use --module\n",
                 MAROVESQUE_MODULE_NAME);
    return 1;
  }
  std::string error;
  std::unique_ptr<hostlib::Module> module = hostlib::Module::load(modulePath, &error);
  if (!module) {
    std::fprintf(stderr, "marovesque params: cannot load %s: %s\n", modulePath.c_str(),
                 error.c_str());
    return 1;
  }
  if (hostlib::failed(module->initialise())) {
    std::fprintf(stderr, "marovesque params: the module refused to initialise\n");
    return 1;
  }
  // Read between initialise() and deinitialise(); the list is held here as a value for either
  // printer.
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  if (json) {
    printJson(params);
  } else {
    printTable(params);
  }
  module->deinitialise();
  return 0;
}

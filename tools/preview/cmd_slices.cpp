// marovesque slices: shows what the plug-in's slice source would see. Discovery runs as the
// watcher runs it (--documents stands in for the user's Documents folder, --file for the
// "Preset File" parameter), then the chosen file is read and parsed once.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "slices/discovery.h"
#include "slices/screen_setup.h"
#include "slices/slice_source.h"
#include "slices/text.h"

namespace {

// Returns 2 for bad arguments, distinct from the 1 used when a file is not found, not readable or
// not a screen setup.
int usage() {
  std::fprintf(stderr,
               "usage: marovesque slices [--file PATH] [--documents DIR] [--points] [--json]\n"
               "  --file PATH      read this file, as the \"Preset File\" parameter does\n"
               "  --documents DIR  search the host folders in DIR instead of Documents\n"
               "  --points         list every outline point (composition px, y down)\n"
               "  --json           print one JSON object (points always included)\n");
  return 2;
}

// Shortest text that reads back as the same float; JSON has no NaN or infinity.
std::string number(float v) {
  // The text listing uses this function as well, so a non-finite value shows as "null" there too.
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // to_chars adds no terminator, so the string must be built from the range up to r.ptr. The
  // shortest form of a float fits easily in 32 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20" test; the
    // cast keeps them out of the escape branch.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Assembles the whole object in memory and writes it with one call.
void printJson(const std::string& path, int64_t stamp, const ScreenSetupContent& c) {
  std::string out = "{\"file\": " + jsonString(path) + ", \"stamp\": " + std::to_string(stamp) +
                    ", \"compWidth\": " + number(c.compWidth) +
                    ", \"compHeight\": " + number(c.compHeight) +
                    ", \"screenCount\": " + std::to_string(c.screenCount) +
                    ", \"presetFile\": " + jsonString(c.presetFile) + ", \"slices\": [";
  for (size_t i = 0; i < c.slices.size(); ++i) {
    const Slice& s = c.slices[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + jsonString(s.name) + ", \"screen\": " + std::to_string(s.screen) +
           ", \"enabled\": " + (s.enabled ? "true" : "false") +
           ", \"isRect\": " + (s.isRect ? "true" : "false") + ", \"points\": [";
    // points is a flat list of x, y pairs, so four corners take eight floats. Testing k + 1 keeps
    // the read inside the list even if its length is odd.
    for (size_t k = 0; k + 1 < s.points.size(); k += 2) {
      if (k) out += ", ";
      out += "[" + number(s.points[k]) + ", " + number(s.points[k + 1]) + "]";
    }
    out += "]}";
  }
  out += c.slices.empty() ? "]}\n" : "\n]}\n";
  std::fputs(out.c_str(), stdout);
}

// The same content as a table for reading. Slices are numbered from 1 here, and the outline points
// follow each row only when asked for.
void printText(const std::string& path, int64_t stamp, const ScreenSetupContent& c, bool points) {
  std::printf("file:         %s\n", path.c_str());
  // The width of int64_t's underlying type varies by platform, so the cast makes it match %lld.
  std::printf("stamp:        %lld\n", static_cast<long long>(stamp));
  std::printf("composition:  %s x %s px\n", number(c.compWidth).c_str(),
              number(c.compHeight).c_str());
  std::printf("screens:      %d\n", c.screenCount);
  std::printf("preset file:  %s\n", c.presetFile.empty() ? "(none)" : c.presetFile.c_str());
  std::printf("slices:       %zu\n", c.slices.size());
  if (c.slices.empty()) return;
  std::printf("\n  %4s  %6s  %7s  %4s  %6s  %s\n", "#", "screen", "enabled", "rect", "points",
              "name");
  for (size_t i = 0; i < c.slices.size(); ++i) {
    const Slice& s = c.slices[i];
    std::printf("  %4zu  %6d  %7s  %4s  %6d  %s\n", i + 1, s.screen, s.enabled ? "yes" : "no",
                s.isRect ? "yes" : "no", s.pointCount(), s.name.c_str());
    if (!points) continue;
    for (size_t k = 0; k + 1 < s.points.size(); k += 2)
      std::printf("          (%s, %s)\n", number(s.points[k]).c_str(),
                  number(s.points[k + 1]).c_str());
  }
}

}  // namespace

int cmdSlices(int argc, char** argv) {
  std::string file;
  // Left empty unless --documents is given, which keeps "not given" distinct from an empty path.
  std::optional<std::string> documents;
  bool points = false, json = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--file") == 0 && i + 1 < argc) {
      file = argv[++i];
    } else if (std::strcmp(a, "--documents") == 0 && i + 1 < argc) {
      documents = std::string(argv[++i]);
    } else if (std::strcmp(a, "--points") == 0) {
      points = true;
    } else if (std::strcmp(a, "--json") == 0) {
      json = true;
    } else {
      // A --file or --documents without a value also lands here, since its branch requires a
      // following argument.
      std::fprintf(stderr, "marovesque slices: unknown option '%s'\n", a);
      return usage();
    }
  }

  PreferencesCache cache;
  // An empty file name is passed on as it is when --file is absent. The result is a path with its
  // stamp: an empty path means nothing was found, while a stamp of 0 is treated below as a file
  // that cannot be read.
  const auto [path, stamp] = resolveSliceFile(trimSpaces(file), cache, documents);
  if (path.empty()) {
    std::fprintf(stderr, "marovesque slices: no screen setup file found in %s\n",
                 documents ? documents->c_str() : "the Documents folder");
    return 1;
  }
  std::string text;
  // The stamp is tested first, so no read is attempted for a file without one. The size limit is
  // the slice source's own constant, which keeps both to the same bound.
  if (stamp == 0 || !readWholeFile(path, text, SliceSource::kMaxFileBytes)) {
    std::fprintf(stderr, "marovesque slices: cannot read %s\n", path.c_str());
    return 1;
  }
  ScreenSetupContent content;
  if (!parseScreenSetup(text, content)) {
    std::fprintf(stderr, "marovesque slices: %s is no screen setup\n", path.c_str());
    return 1;
  }
  // --points affects only the text form, because printJson includes the points regardless.
  if (json) {
    printJson(path, stamp, content);
  } else {
    printText(path, stamp, content, points);
  }
  return 0;
}

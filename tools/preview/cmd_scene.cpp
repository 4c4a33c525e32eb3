// marovesque scene: builds the scene geometry on the CPU, exactly as the plug-in does at a
// geometry build, and shows what came out: counts and timings as JSON, and an SVG drawing
// of the loops, units, primitives and quads to look at a failing case.
//
//   --file PATH            a screen setup file (Advanced Output mode)
//   --grid CxR             a grid of C columns and R rows instead
//   --full-frame           the whole output
//   --size WxH             output size in px (default 1920x1080)
//   --set "Name=value"     a parameter by its name, in real units; options by element name or
//                          value, toggles on/off; repeatable
//   --json                 print the JSON summary (the default when no --svg is given)
//   --svg OUT.svg          write the drawing
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/params.h"
#include "scene/scene_geometry.h"
#include "scene_values.h"
#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"
#include "slices/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds since start, read from a monotonic clock, so a change of the system time
// cannot distort a stage's timing.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Accepts text only if strtod consumes all of it: "12.5" passes, while "12px" stops at 'p' and
// fails. Empty text is refused first, because strtod would leave end on the terminator and make it
// look like a valid 0. *out may be written even when the result is false.
bool parseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// Reads "1920x1080" as 1920 and 1080; both must be above zero. The outputs may already have
// changed when it fails, so callers must not use them then.
bool parsePair(const std::string& text, int* a, int* b) {
  return std::sscanf(text.c_str(), "%dx%d", a, b) == 2 && *a > 0 && *b > 0;
}

// Splits a '|' separated list so that a name's index is the option's value. Null or empty input
// gives one empty name, not an empty list.
std::vector<std::string> optionNames(const char* extra) {
  std::vector<std::string> names;
  std::string s = extra ? extra : "";
  size_t start = 0;
  // Running i up to and including s.size() treats the end as a separator, which stores the last
  // name: "A|B" pushes "A" at i = 1 and "B" at i = 3.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '|') {
      names.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return names;
}

// Two parallel arrays indexed by parameter row. The row's type decides which one counts: text and
// file rows use texts, the others use values.
struct Settings {
  std::vector<float> values;
  std::vector<std::string> texts;
};

// Starts every row from the parameter table, so that --set only has to overwrite what differs.
Settings defaults() {
  Settings s;
  s.values.resize(kRowCount);
  s.texts.resize(kRowCount);
  for (int r = 0; r < kRowCount; ++r) {
    const fx::ParamDef& d = kParamTable[r];
    s.values[size_t(r)] = d.defaultValue;
    // A text row's default sits in extra, since defaultValue holds only a number. For option rows
    // the same field holds the list of names, so it must not be copied without the type check.
    if (d.type == int32_t(fx::ParamType::Text) && d.extra) s.texts[size_t(r)] = d.extra;
  }
  return s;
}

// Applies one "Name=value" to the row of that name, ignoring ASCII case and surrounding spaces. On
// failure it prints the reason itself and leaves the settings unchanged, so the caller only has to
// stop.
bool applySetting(Settings& s, const std::string& setting) {
  // The first '=' separates name and value, so a value may contain further ones but a name may
  // not.
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    std::fprintf(stderr, "marovesque scene: --set needs \"Name=value\", got \"%s\"\n",
                 setting.c_str());
    return false;
  }
  const std::string name = toLowerAscii(trimSpaces(setting.substr(0, eq)));
  const std::string text = trimSpaces(setting.substr(eq + 1));
  int row = -1;
  for (int r = 0; r < kRowCount; ++r)
    if (toLowerAscii(kParamTable[r].name) == name) row = r;
  if (row < 0) {
    std::fprintf(stderr, "marovesque scene: no parameter \"%s\" (see marovesque params)\n",
                 name.c_str());
    return false;
  }
  const fx::ParamDef& d = kParamTable[row];
  const auto type = fx::ParamType(d.type);
  double number = 0.0;
  if (type == fx::ParamType::Text || type == fx::ParamType::File) {
    s.texts[size_t(row)] = text;
    return true;
  }
  // Names are tried before numbers. Text that matches no name falls through to parseNumber below,
  // which is how an option can also be given by its value.
  if (type == fx::ParamType::Option) {
    const std::vector<std::string> names = optionNames(d.extra);
    for (size_t i = 0; i < names.size(); ++i)
      if (toLowerAscii(names[i]) == toLowerAscii(text)) {
        s.values[size_t(row)] = float(i);
        return true;
      }
  } else if (type == fx::ParamType::Toggle) {
    // Words are handled here; a toggle given as 0 or 1 falls through to the numeric parse like an
    // option's value.
    const std::string t = toLowerAscii(text);
    if (t == "on" || t == "true" || t == "yes" || t == "off" || t == "false" || t == "no") {
      s.values[size_t(row)] = (t == "on" || t == "true" || t == "yes") ? 1.0f : 0.0f;
      return true;
    }
  }
  if (!parseNumber(text, &number)) {
    std::fprintf(stderr, "marovesque scene: \"%s\" does not take \"%s\"\n", d.name, text.c_str());
    return false;
  }
  s.values[size_t(row)] = float(number);
  return true;
}

// Milliseconds per build stage, in the order the stages run. The primitives figure also covers
// finishSceneGeometry.
struct Times {
  double layout = 0, merge = 0, primitives = 0, grid = 0, style = 0;
};

void printPoint(std::FILE* f, const Vec2& p) { std::fprintf(f, "[%.3f,%.3f]", p.x, p.y); }

// Writes the summary to stdout by hand, putting each separator before an element rather than after
// it, so no list ends in a comma. Coordinates stay in output space, without the vertical flip that
// the drawing applies.
void printJson(const SceneGeometry& g, const AccelGrid& grid, const Times& t) {
  std::FILE* f = stdout;
  std::fprintf(f, "{\n  \"loops\": %zu,\n  \"units\": [", g.layout.loops.size());
  for (size_t u = 0; u < g.units.units.size(); ++u) {
    std::fprintf(f, "%s\n    {\"paths\": [", u ? "," : "");
    const Unit& unit = g.units.units[u];
    for (size_t j = 0; j < unit.size(); ++j) {
      std::fprintf(f, "%s[", j ? ", " : "");
      for (size_t k = 0; k < unit[j].size(); ++k) {
        if (k) std::fputc(',', f);
        printPoint(f, unit[j][k]);
      }
      std::fputc(']', f);
    }
    std::fprintf(f, "]}");
  }
  std::fprintf(f, "\n  ],\n  \"primitives\": %zu,\n  \"rings\": [", g.prims.prims.size());
  // Counts primitives per ring from each primitive's ring index. Every index must be below
  // ringCount(), as it addresses the vector unchecked.
  std::vector<int> perRing(g.prims.ringCount(), 0);
  for (int32_t r : g.prims.ringOfPrim) ++perRing[size_t(r)];
  for (size_t r = 0; r < perRing.size(); ++r)
    std::fprintf(f, "%s{\"primitives\": %d, \"sides\": %d}", r ? ", " : "", perRing[r],
                 g.prims.sideCount(r));
  // The cells array stores two numbers per cell, so its size is halved to report cells.
  std::fprintf(f,
               "],\n  \"gridUnits\": %d,\n  \"cells\": %zu,\n  \"listEntries\": %zu,\n"
               "  \"maxNeighbours\": %d,\n  \"maxArcNeighbours\": %d,\n"
               "  \"maxSegmentNeighbours\": %d,\n",
               grid.griddedUnits, grid.cells.size() / 2, grid.lists.size(), grid.maxNeighbours,
               grid.maxArcNeighbours, grid.maxSegmentNeighbours);
  std::fprintf(f,
               "  \"timesMs\": {\"layout\": %.3f, \"merge\": %.3f, \"primitives\": %.3f, "
               "\"grid\": %.3f, \"style\": %.3f}\n}\n",
               t.layout, t.merge, t.primitives, t.grid, t.style);
}

// SVG in output px with y flipped back to the picture's downward axis.
bool writeSvg(const std::string& path, const SceneGeometry& g, const AccelGrid& grid, int w,
              int h) {
  std::ofstream out(path);
  if (!out) return false;
  // Formats one point as "x,y" with the vertical flip: at a height of 1080, y = 100 is written as
  // 980.000. Every layer must flip in the same way or the layers would not line up.
  auto px = [&](float x, float y) {
    std::ostringstream s;
    s.precision(3);
    s << std::fixed << x << ',' << (float(h) - y);
    return s.str();
  };
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
      << "\" viewBox=\"0 0 " << w << ' ' << h << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#111\"/>\n";
  out << "<g fill=\"none\" stroke=\"#555\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n";
  for (const Loop& loop : g.layout.loops) {
    out << "<polygon points=\"";
    for (const Vec2& p : loop) out << px(p.x, p.y) << ' ';
    out << "\"/>\n";
  }
  out << "</g>\n<g fill=\"#2a4a6a\" fill-opacity=\"0.35\" fill-rule=\"evenodd\" stroke=\"none\">\n";
  // All paths of a unit go into one path element as separate closed subpaths. The group's even-odd
  // rule can then cut holes where they nest; one element per path would fill the holes too.
  for (const Unit& unit : g.units.units) {
    out << "<path d=\"";
    for (const Loop& path : unit) {
      for (size_t k = 0; k < path.size(); ++k)
        out << (k ? "L" : "M") << px(path[k].x, path[k].y) << ' ';
      out << "Z ";
    }
    out << "\"/>\n";
  }
  out << "</g>\n<g fill=\"none\" stroke=\"#c84\" stroke-width=\"0.5\" stroke-opacity=\"0.6\">\n";
  // Instances and primitives are paired by index, and the double bound stops at the shorter of the
  // two lists.
  for (size_t k = 0; k < grid.instances.size() && k < g.prims.prims.size(); ++k) {
    const EdgeInstance& e = grid.instances[k];
    const PrimitiveRecord& p = g.prims.prims[k];
    // Builds the quad in the primitive's own frame: u runs from a to b, and n is u turned a
    // quarter left. For a = (0,0) and b = (3,4), l is 5, u is (0.6, 0.8) and n is (-0.8, 0.6). The
    // floor on l prevents a division by zero when the ends coincide.
    const float dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
    const float l = std::max(std::sqrt(dx * dx + dy * dy), 0.0001f);
    const float ux = dx / l, uy = dy / l, nx = -uy, ny = ux;
    const float x0 = -e.ext[0], x1 = l + e.ext[1];
    const float y0 = -e.ext[2] - p.bulge, y1 = e.idx[3] + p.bulge;
    // A quad without extent in either direction has nothing to show, so it is left out of the
    // drawing.
    if (x0 == x1 && y0 == y1) continue;
    out << "<polygon points=\"";
    for (const auto& c : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
      out << px(p.a.x + c.first * ux + c.second * nx, p.a.y + c.first * uy + c.second * ny) << ' ';
    out << "\"/>\n";
  }
  out << "</g>\n<g fill=\"none\" stroke-width=\"1.5\">\n";
  for (const PrimitiveRecord& p : g.prims.prims) {
    // Arcs are written with SVG's large-arc flag at 0, which selects the shorter way round between
    // a and b.
    if (p.arc) {
      // Sweep flag 0 is counter-clockwise on screen after the flip, i.e. a left turn in
      // output space.
      out << "<path stroke=\"#6cf\" d=\"M" << px(p.a.x, p.a.y) << " A" << p.radius << ','
          << p.radius << " 0 0," << (p.turn > 0 ? 0 : 1) << ' ' << px(p.b.x, p.b.y) << "\"/>\n";
    } else {
      out << "<line stroke=\"#fd6\" x1=\"" << p.a.x << "\" y1=\"" << float(h) - p.a.y << "\" x2=\""
          << p.b.x << "\" y2=\"" << float(h) - p.b.y << "\"/>\n";
    }
  }
  out << "</g>\n</svg>\n";
  // Stream errors are sticky, so this one test also reports a write that failed in an earlier
  // layer.
  return bool(out);
}

// Returns the exit status for bad arguments, 2, so callers can write "return usage()". Failures to
// read or write a file return 1 instead.
int usage() {
  std::fprintf(stderr,
               "usage: marovesque scene (--file SETUP.xml | --grid CxR | --full-frame)\n"
               "                        [--size WxH] [--set \"Parameter Name=value\"]...\n"
               "                        [--json] [--svg OUT.svg]\n");
  return 2;
}

}  // namespace

int cmdScene(int argc, char** argv) {
  std::string file, svg;
  int width = 1920, height = 1080, columns = 0, rows = 0;
  bool json = false, fullFrame = false;
  Settings settings = defaults();
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches none of the branches testing this flag,
    // and so ends in usage().
    const bool hasValue = i + 1 < argc;
    if (arg == "--file" && hasValue) {
      file = argv[++i];
    } else if (arg == "--grid" && hasValue) {
      if (!parsePair(argv[++i], &columns, &rows)) return usage();
    } else if (arg == "--full-frame") {
      fullFrame = true;
    } else if (arg == "--size" && hasValue) {
      if (!parsePair(argv[++i], &width, &height)) return usage();
    } else if (arg == "--set" && hasValue) {
      if (!applySetting(settings, argv[++i])) return 2;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--svg" && hasValue) {
      svg = argv[++i];
    } else {
      return usage();
    }
  }
  // Some source of slices must be named: a file, a grid or the full frame. parsePair accepts only
  // positive counts, so columns == 0 reliably means that no grid was given.
  if (file.empty() && columns == 0 && !fullFrame) return usage();

  // Stays at its defaults unless a file is read; layoutSlices receives it in every mode.
  SliceSnapshot snapshot;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ScreenSetupContent content;
    if (!in || !parseScreenSetup(text.str(), content)) {
      std::fprintf(stderr, "marovesque scene: cannot read a screen setup from %s\n", file.c_str());
      return 1;
    }
    snapshot.slices = std::move(content.slices);
    snapshot.compWidth = content.compWidth;
    snapshot.compHeight = content.compHeight;
    snapshot.sourcePath = file;
    snapshot.version = 2;
    // The source row is set after all arguments are parsed, so it overrides a --set of that row.
    // If several sources are given, the later assignment wins: --full-frame over --grid, and
    // --grid over --file.
    settings.values[kRowSlices] = 0;
  }
  if (columns > 0) {
    settings.values[kRowSlices] = 1;
    settings.values[kRowGridColumns] = float(columns);
    settings.values[kRowGridRows] = float(rows);
  }
  if (fullFrame) settings.values[kRowSlices] = 2;

  const SceneRequest request =
      preview::sceneRequestOf(settings.values, settings.texts[kRowNameFilter], width, height);

  SceneGeometry g;
  AccelGrid grid;
  SceneStyle packed;
  Times t;
  // Each stage reads what the previous ones produced: loops, then units, primitives, the grid and
  // finally the style. The order cannot change, and the clock restarts before each stage so that
  // its time excludes the others.
  auto start = Clock::now();
  layoutSlices(request, &snapshot, g.layout);
  t.layout = msSince(start);
  start = Clock::now();
  mergeUnits(g.layout.loops, request.joinMode, g.units);
  t.merge = msSince(start);
  start = Clock::now();
  buildPrimitives(g.units, request.cornerRadius, g.prims);
  // Must follow buildPrimitives, and comes before the grid and style stages that read g.
  finishSceneGeometry(g);
  t.primitives = msSince(start);
  start = Clock::now();
  buildGrid(g.prims, quantiseReach(request.insideReach), quantiseReach(request.outsideReach), grid);
  t.grid = msSince(start);
  start = Clock::now();
  // The packed style is built only for its timing here; neither output reads it.
  buildSceneStyle(g, grid, request.dashPeriod, request.dashFit, packed);
  t.style = msSince(start);

  // The drawing is written before the JSON, so a failed write leaves stdout empty instead of
  // printing a summary with an error status.
  if (!svg.empty() && !writeSvg(svg, g, grid, width, height)) {
    std::fprintf(stderr, "marovesque scene: cannot write %s\n", svg.c_str());
    return 1;
  }
  if (json || svg.empty()) printJson(g, grid, t);
  return 0;
}

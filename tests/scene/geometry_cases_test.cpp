// Table-driven geometry cases read from tests/fixtures/scene/geometry_cases.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "scene/primitives.h"
#include "scene/unit_merge.h"

namespace {

// The expected values stay as text, so counts are compared exactly as strings and only measured
// sizes are parsed as numbers.
struct GeometryCase {
  std::string caption;
  std::string op;
  int join = 0;
  float radius = 0.0f;
  std::vector<Loop> loops;
  std::map<std::string, std::string> expect;
};

// Points are separated by white space, with none around the comma: "0,0 10,0 10,5" gives three
// corners.
Loop parseLoop(const std::string& text) {
  Loop loop;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    const size_t comma = pair.find(',');
    loop.push_back({std::stof(pair.substr(0, comma)), std::stof(pair.substr(comma + 1))});
  }
  return loop;
}

std::vector<GeometryCase> loadCases() {
  std::ifstream file(MAROVESQUE_FIXTURES "/scene/geometry_cases.txt");
  std::vector<GeometryCase> cases;
  GeometryCase current;
  std::string line;
  // Only a case with an OP is kept, so several blank lines in a row add nothing. The reset stops
  // values leaking into the next case.
  auto flush = [&] {
    if (!current.op.empty()) cases.push_back(current);
    current = GeometryCase{};
  };
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      flush();
      continue;
    }
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::string rest;
    std::getline(in, rest);
    // For an empty value the search returns npos, and erase then clears the whole string.
    rest.erase(0, rest.find_first_not_of(' '));
    if (key == "CAPTION") current.caption = rest;
    if (key == "OP") current.op = rest;
    if (key == "JOIN") current.join = std::stoi(rest);
    if (key == "RADIUS") current.radius = std::stof(rest);
    // Each LOOP line adds a loop, whereas a repeated CAPTION, OP, JOIN or RADIUS replaces the
    // earlier value.
    if (key == "LOOP") current.loops.push_back(parseLoop(rest));
    if (key == "EXPECT") {
      std::istringstream items(rest);
      std::string item;
      while (items >> item) {
        const size_t eq = item.find('=');
        current.expect[item.substr(0, eq)] = item.substr(eq + 1);
      }
    }
  }
  // The last case needs no blank line after it.
  flush();
  return cases;
}

std::string joinCounts(const std::vector<size_t>& counts) {
  std::string s;
  for (size_t i = 0; i < counts.size(); ++i) s += (i ? "," : "") + std::to_string(counts[i]);
  return s;
}

// A key the case doesn't list is not checked. The tolerance is 0.5 % plus 0.01, so an expected 200
// allows 1.01 either way.
void expectNear(const GeometryCase& c, const char* key, double actual) {
  const auto it = c.expect.find(key);
  if (it == c.expect.end()) return;
  const double want = std::stod(it->second);
  EXPECT_NEAR(actual, want, std::fabs(want) * 0.005 + 0.01) << c.caption << ": " << key;
}

void expectText(const GeometryCase& c, const char* key, const std::string& actual) {
  const auto it = c.expect.find(key);
  if (it != c.expect.end()) {
    EXPECT_EQ(actual, it->second) << c.caption << ": " << key;
  }
}

void checkMerge(const GeometryCase& c) {
  UnitList units;
  mergeUnits(c.loops, c.join, units);
  std::vector<size_t> paths;
  double area = 0.0;
  size_t corners = 0;
  for (const Unit& u : units.units) {
    paths.push_back(u.size());
    for (size_t j = 0; j < u.size(); ++j) {
      // Loop 0 counts as the outline and later loops as holes, whatever their winding: 100 x 100
      // with a 20 x 20 hole gives 9600.
      area += (j == 0 ? 1 : -1) * std::fabs(loopArea(u[j]));
    }
    corners += u[0].size();
  }
  expectText(c, "units", std::to_string(units.units.size()));
  expectText(c, "paths", joinCounts(paths));
  expectNear(c, "area", area);
  expectText(c, "corners", std::to_string(corners));
}

// The loops go in as one unit without passing through mergeUnits, so JOIN has no effect here.
void checkRings(const GeometryCase& c) {
  UnitList units;
  units.units.push_back(c.loops);
  PrimitiveSet set;
  buildPrimitives(units, c.radius, set);
  size_t arcs = 0;
  double length = 0.0;
  for (const PrimitiveRecord& p : set.prims) {
    arcs += p.arc ? 1 : 0;
    length += p.length;
  }
  // Counts the primitives of each ring, in ring order: "4,8" means four in ring 0 and eight in
  // ring 1.
  std::vector<size_t> rings(set.ringCount(), 0);
  for (int32_t r : set.ringOfPrim) ++rings[size_t(r)];
  expectText(c, "prims", std::to_string(set.prims.size()));
  expectText(c, "arcs", std::to_string(arcs));
  expectNear(c, "length", length);
  expectText(c, "rings", joinCounts(rings));
}

TEST(GeometryCases, EveryCaseOfTheDataFileHolds) {
  const std::vector<GeometryCase> cases = loadCases();
  // An unreadable data file yields no cases, and the loop below would then pass without testing
  // anything.
  ASSERT_GE(cases.size(), 15u);
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.caption);
    if (c.op == "merge") {
      checkMerge(c);
    } else if (c.op == "rings") {
      checkRings(c);
    } else {
      ADD_FAILURE() << "unknown op " << c.op;
    }
  }
}

}  // namespace

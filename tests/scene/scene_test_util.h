// Helpers shared by the scene tests: shapes, tolerant comparisons, unit lists.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "scene/loop.h"
#include "scene/unit_merge.h"

inline bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

inline Loop rectLoop(float x0, float y0, float x1, float y1) {
  return Loop{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A regular polygon (counter-clockwise) or, with inner > 0, a star alternating between the
// two radii.
inline Loop starLoop(float cx, float cy, float outer, float inner, int points) {
  Loop loop;
  for (int i = 0; i < points; ++i) {
    const double a = 6.283185307179586 * i / points;
    const float r = (inner > 0.0f && (i % 2)) ? inner : outer;
    loop.push_back({cx + r * float(std::cos(a)), cy + r * float(std::sin(a))});
  }
  return loop;
}

inline UnitList unitsOf(std::initializer_list<Unit> units) {
  UnitList list;
  list.units.assign(units);
  return list;
}

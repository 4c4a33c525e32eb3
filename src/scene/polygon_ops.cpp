/*
 * Runs Clipper on px paths and returns the results in px. Each of the four public operations
 * clears its output, scales and rounds the input to integers, calls the library and multiplies the
 * result by the inverse scale. The two unions share executeUnion and differ in whether the
 * solution is a flat list or a tree. Exceptions stop here: the handlers empty the output and
 * return false, the same answer as for coordinates out of range.
 */
#include "scene/polygon_ops.h"

#include <cmath>

#ifdef MAROVESQUE_CLIPPER_LOCAL
#include "clipper.hpp"
#else
#include <polyclipping/clipper.hpp>
#endif

namespace {
using ClipperLib::cInt;

// Beyond this the library's 64-bit arithmetic overflows; such input is refused, not wrapped.
constexpr double kMaxCoord = 4.0e15;

// Library units per px: precision 3 gives 1000, -1 gives 0.1. The clamp to 8 decimals bounds the
// scale at 1e8, where kMaxCoord still allows coordinates of just under 4e7 px.
double scaleOf(int precision) {
  if (precision < -8) precision = -8;
  if (precision > 8) precision = 8;
  return std::pow(10.0, precision);
}

bool toInt(const PathsD& in, double scale, ClipperLib::Paths& out) {
  out.clear();
  out.reserve(in.size());
  for (const PathD& path : in) {
    ClipperLib::Path p;
    p.reserve(path.size());
    for (const PointD& q : path) {
      const double x = std::round(q.x * scale);
      const double y = std::round(q.y * scale);
      // The negated comparisons also refuse NaN. The test must precede the casts, since converting
      // a double that does not fit the integer type is undefined. A refusal leaves out partly
      // filled, so callers drop it.
      if (!(std::fabs(x) < kMaxCoord) || !(std::fabs(y) < kMaxCoord)) return false;
      p.emplace_back(cInt(x), cInt(y));
    }
    out.push_back(std::move(p));
  }
  return true;
}

PathD toDouble(const ClipperLib::Path& path, double invScale) {
  PathD out;
  out.reserve(path.size());
  for (const ClipperLib::IntPoint& q : path)
    out.push_back({double(q.X) * invScale, double(q.Y) * invScale});
  return out;
}

// Union of the closed subject paths with the non-zero rule, into paths or a tree (Clipper
// offers both as overloads of Execute). invScale turns the integer result back into px.
template <class Solution>
bool executeUnion(const PathsD& subject, int precision, Solution& solution, double& invScale) {
  const double scale = scaleOf(precision);
  ClipperLib::Paths in;
  if (!toInt(subject, scale, in)) return false;
  ClipperLib::Clipper clipper;
  clipper.AddPaths(in, ClipperLib::ptSubject, true);
  if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero,
                       ClipperLib::pftNonZero))
    return false;
  invScale = 1.0 / scale;
  return true;
}

// Copies the node and everything below it, because the library's tree dies when unionTree returns;
// the recursion is as deep as the nesting of the polygons.
void copyNode(const ClipperLib::PolyNode& node, double invScale, PolyNodeD& out) {
  out.polygon = toDouble(node.Contour, invScale);
  out.children.resize(node.Childs.size());
  for (size_t i = 0; i < node.Childs.size(); ++i)
    copyNode(*node.Childs[i], invScale, out.children[i]);
}
}  // namespace

bool inflatePaths(const PathsD& paths, double delta, double miterLimit, int precision,
                  PathsD& out) {
  out.clear();
  try {
    const double scale = scaleOf(precision);
    ClipperLib::Paths in;
    if (!toInt(paths, scale, in)) return false;
    ClipperLib::ClipperOffset offset(miterLimit, 0.0);
    offset.AddPaths(in, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    // The delta must be in the same units as the scaled paths: 0.5 px at precision 3 is 500.
    offset.Execute(solution, delta * scale);
    const double invScale = 1.0 / scale;
    out.reserve(solution.size());
    for (const ClipperLib::Path& p : solution) out.push_back(toDouble(p, invScale));
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool cleanPaths(const PathsD& paths, double distance, int precision, PathsD& out) {
  out.clear();
  try {
    const double scale = scaleOf(precision);
    ClipperLib::Paths in;
    if (!toInt(paths, scale, in)) return false;
    ClipperLib::CleanPolygons(in, distance * scale);
    const double invScale = 1.0 / scale;
    // Cleaning works in place and can leave a path with too few points to enclose an area.
    for (const ClipperLib::Path& p : in)
      if (p.size() >= 3) out.push_back(toDouble(p, invScale));
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool unionPaths(const PathsD& subject, int precision, PathsD& out) {
  out.clear();
  try {
    ClipperLib::Paths solution;
    double invScale = 0;
    if (!executeUnion(subject, precision, solution, invScale)) return false;
    out.reserve(solution.size());
    for (const ClipperLib::Path& p : solution) out.push_back(toDouble(p, invScale));
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool unionTree(const PathsD& subject, int precision, std::vector<PolyNodeD>& roots) {
  roots.clear();
  try {
    ClipperLib::PolyTree tree;
    double invScale = 0;
    if (!executeUnion(subject, precision, tree, invScale)) return false;
    roots.resize(tree.Childs.size());
    for (size_t i = 0; i < tree.Childs.size(); ++i) copyNode(*tree.Childs[i], invScale, roots[i]);
    return true;
  } catch (...) {
    roots.clear();
    return false;
  }
}

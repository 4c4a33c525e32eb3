// Polygon offsetting and union on double-precision paths, the two operations that merge
// touching slices. The only door to the clipping library: nothing else includes it, so a
// change of library stays inside polygon_ops.cpp.
//
// Coordinates are px; "precision" is the number of decimals kept: paths are scaled by
// 10^precision and rounded to integers for the library, then scaled back.
#pragma once

#include <vector>

struct PointD {
  double x = 0.0;
  double y = 0.0;
};
using PathD = std::vector<PointD>;
using PathsD = std::vector<PathD>;

// One node of a union result: an outer polygon whose children are its holes, or a hole
// whose children are the islands inside it.
struct PolyNodeD {
  PathD polygon;
  std::vector<PolyNodeD> children;
};

// Offsets closed polygons by delta px (positive grows counter-clockwise paths) with miter
// joins; corners sharper than miterLimit (in multiples of delta) are squared off. Returns
// false, with out empty, when the library fails.
bool inflatePaths(const PathsD& paths, double delta, double miterLimit, int precision, PathsD& out);

// Removes from closed polygons every vertex within distance px of its neighbour or of the
// vertex after that (with the spike tip between them), or within distance px of the straight
// line through its neighbours; paths left with fewer than 3 vertices are dropped.
bool cleanPaths(const PathsD& paths, double distance, int precision, PathsD& out);

// Union of closed polygons under the non-zero fill rule, as plain paths.
bool unionPaths(const PathsD& subject, int precision, PathsD& out);

// The same union as a tree of outers, holes and islands; roots are the outermost polygons.
bool unionTree(const PathsD& subject, int precision, std::vector<PolyNodeD>& roots);

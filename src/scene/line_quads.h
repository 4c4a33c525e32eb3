// The quad of each line primitive: the rectangle in the primitive's own frame that its line
// draw covers, wide enough for every pixel the primitive can own at the given reaches, and
// the per-instance record the line draw reads. Where a segment's neighbour at a sharp corner
// owns everything past the corner's bisector, that end of the quad is tapered along it.
// Output px, y up; a primitive's frame has x along the chord from a and y along the chord's
// left normal, towards the unit's inside.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/primitives.h"

constexpr float kQuadPad = 1.5f;  // px around every quad for anti-aliasing

// Per-instance attributes of the line draw, 12 floats.
struct EdgeInstance {
  float ab[4];   // iAB: a.x, a.y, b.x, b.y (output px)
  float idx[4];  // iIdx: primitive index, unit index, bulge, y1 - bulge
  float ext[4];  // iExt: -x0, x1 - chord length, -y0 - bulge (px, primitive frame), taper
                 // flags: 1 the start, 2 the end ends at its corner's bisector
};

// One primitive's quad (px, in its frame) and what the neighbour search needs of it.
struct LineQuad {
  Vec2 d, n;                   // unit chord direction and left normal
  float chord;                 // chord length, at least 0.0001
  float depthIn;               // how far inside the quad reaches beyond the bulge
  float startReach, endReach;  // how far the quad reaches beyond a and beyond b
  float x0, x1, y0, y1;        // the rectangle
};

// The rectangular quads of all primitives; insideReach and outsideReach are the quantised
// reaches of the line in px. An owner grid may later clip a gridded unit's quads.
void buildLineQuads(const PrimitiveSet& set, float insideReach, float outsideReach,
                    std::vector<LineQuad>& quads);

// The instance records of all primitives, tapering the quads of units without an owner grid
// (a gridded unit keeps its quads clipped to its cells). gridRecords: the owner grid's 8
// floats per unit, whose third is > 0 for a gridded unit.
void buildEdgeInstances(const PrimitiveSet& set, const std::vector<float>& gridRecords,
                        std::vector<LineQuad>& quads, std::vector<EdgeInstance>& out);

// The edge texture: 16 texels of 4 floats per primitive, everything the line shader knows
// about a primitive. Texel t of primitive k is number 16k + t, at (i mod 256, i div 256).
//
//   0  a.x, a.y, b.x, b.y                       (output px)
//   1  s0, length, pattern count at start, pattern count on the primitive
//   2  prev, next, flags, neighbour count
//   3  ring length, ring periods, side, side count of the ring
//   4  centre.x, centre.y, radius (arcs only, else 0), turn
//   5  start trim, end trim, fit depth (px, scene/band_fit.h), 0
//   6, 7  a straight side's corners at a (6) and at b (7) when they are convex and rounded,
//         as a line deeper than their radius sees them (sharp): the straight side across
//         the corner (-1: none), the corner's middle pattern number (the second arc piece's
//         start, in this side's count around the ring), the trim of the sharp corner, the
//         radius; an arc piece: 6.x the straight side across its corner from the one it
//         continues (-1: none)
//   8..15  up to 32 neighbour indices, -1 in unused slots; index + kAcrossMark for a
//          neighbour that faces the primitive across its unit (band_fit.h), + kPairMark for
//          arc pieces j and j + 1 compared as one (neighbour_lists.h, pairArcPieces)
//   13..15 where the lists of the unit's class are laid out by kind (SlotLayout::byKind of its
//          AccelGrid::classShapes, so no list of the class holds more than 12 entries and
//          these texels are free) and the unit has no owner grid:
//          the same entries in the written-out slots of a specialised line program, its
//          straight segments from slot 0 and its arcs from slot slots - arcSlots, each kind
//          in list order, -1 in empty slots (so the vertex stage passes them as they are)
#pragma once

#include <cstddef>
#include <vector>

#include "scene/accel_grid.h"
#include "scene/dash_layout.h"

constexpr int kEdgeTexelsPerPrim = 16;
constexpr int kKindSlotsTexel = 13;     // the list by kind (texels 13..15)
constexpr int kEdgeTextureWidth = 256;  // texels
// Rows: kMaxPrimitives primitives (1024 rows, far below any GL_MAX_TEXTURE_SIZE, which is at
// least 16384 from GL 4.1 on).
constexpr int kEdgeTextureHeight = kMaxPrimitives * kEdgeTexelsPerPrim / kEdgeTextureWidth;
static_assert(kEdgeTextureHeight * kEdgeTextureWidth == kMaxPrimitives * kEdgeTexelsPerPrim,
              "whole rows of primitives");
// Added to a neighbour's index (exact in float below 2^22) to mark it as facing across.
constexpr float kAcrossMark = 0.25f;
// Added to mark arc pieces j and j + 1 in one slot; with kAcrossMark the fraction stays below
// a half, so rounding still reads the index.
constexpr float kPairMark = 0.125f;

// Fills texels (resized to the whole texture, kEdgeTextureHeight x 256 x 4 floats, zeros where
// unused).
void packEdgeRecords(const PrimitiveSet& set, const AccelGrid& grid, const DashNumbers& dashes,
                     std::vector<float>& texels);

// Rows of the edge texture that hold primitives: at least one, so an empty scene still
// uploads a zero row.
int edgeRowsUsed(size_t primitiveCount);

// Where a line band fits its slice. A line at a depth is the outline offset inwards by that
// depth; in a narrow part of a unit the offsets of opposite parts of the outline meet at the
// medial axis, and a band that reaches past it would be cut there and drawn by two owners
// whose patterns run in opposite directions. The line program fades such a band out instead
// (docs/shading.md, "A line that does not fit fades"). It needs two things per primitive,
// both computed here from the rings alone:
//
//  - its own fit depth (px): the depth at which its line vanishes between its two corners,
//    the apex of the region it owns when nothing across cuts it first (a bar's short end:
//    half the bar's width), when the sides before and after it face each other there; a
//    rounded corner counts as the sharp corner it rounds off;
//  - which primitives of its unit face it across the unit (an opposite side) rather than
//    continue it round a corner (its ring neighbours, and anything reached from it along the
//    ring with less than kJoinTurn of turning, like the far side of a rounded corner).
//
// Output px, y up; rings have the inside of their unit on the left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/primitives.h"

// Radians: two primitives of one ring whose tangents turn by less than this along the ring
// between them (the shorter way round) meet in a corner: their lines join there. 150 degrees,
// so a star tip of 30 degrees or more still joins; parallel sides (180) face each other.
constexpr float kJoinTurn = 2.618f;

// A fit depth deeper than any slice (px): no limit.
constexpr float kNoFitLimit = 1e9f;

// Headings, ring turning and fit depths of one ring's records [first, first + count), whose
// lengths, links and trims are set.
void fitBands(std::vector<PrimitiveRecord>& prims, size_t first, size_t count);

// The deepest (px) a line band may reach anywhere in the unit whose records are
// prims[first, end) and still be whole: the radius of the largest disc inside the unit. Found
// from discs touching the outline from inside (at a few points of every primitive, and along
// every corner's bisector), the widest of which then climbs to the local maximum of the
// distance to the outline; never more than the true radius. The line program fades the glow
// of a dashed band by it, a value that is the same at every pixel of the unit
// (docs/shading.md, "A line that does not fit fades"). Units with more than
// kDeepestFitMaxPrims primitives are not measured: kNoFitLimit.
float deepestFit(const std::vector<PrimitiveRecord>& prims, size_t first, size_t end);

// Primitives in a unit above which deepestFit is not measured (it is quadratic in them).
constexpr size_t kDeepestFitMaxPrims = 256;

// Whether primitive j faces primitive k across their unit: another ring, or the same ring
// turning by kJoinTurn or more both ways round between them. Ring neighbours never face.
bool facesAcross(const PrimitiveSet& set, int32_t k, int32_t j);

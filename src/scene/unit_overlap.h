// Units whose insides overlap, and the primitives that another unit's lines may come near.
// The line draw makes the glow under a unit's lines itself (one pass over those pixels
// instead of two) only where no other unit's line can lie: 2 px or more inside its unit, and
// not near the outline of a unit that overlaps its own. Touching units do not overlap; a unit
// inside another's hole does not either.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/primitives.h"

// Fills set.overlaps with every pair of units whose insides share more than a sliver of area
// (their rings as polygons, corner arcs by chord and midpoint). Where the polygon library
// fails, the pair counts as overlapping.
void findOverlappingUnits(PrimitiveSet& set);

// Per primitive, 1 when some primitive of a unit that overlaps its own lies within reach px
// of it, else 0. A pixel that a primitive owns at a depth d lies d px from it; a line of
// another unit covers it only within that unit's lines' reach of that unit's outline, so two
// such primitives are farther apart than the two reaches together, at most 2 x the inside
// reach.
void markPrimitivesNearOtherUnits(const PrimitiveSet& set, float reach, std::vector<uint8_t>& out);

// The least distance (px) between two primitives, measured between their chords less their
// bulges: never more than the distance between the primitives themselves.
double primitiveGap(const PrimitiveRecord& p, const PrimitiveRecord& q);

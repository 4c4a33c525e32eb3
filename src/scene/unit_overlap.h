// Which units overlap another unit. The line draw makes the glow under a unit's lines itself
// (one pass over those pixels instead of two) only where no other unit's line can lie: more
// than 2 px inside a unit that no other unit overlaps. Touching units do not overlap; a unit
// inside another's hole does not either.
#pragma once

#include "scene/primitives.h"

// Sets UnitRecord::overlapped of every unit whose inside shares more than a sliver of area
// with another unit's inside (their rings as polygons, corner arcs by chord and midpoint).
// Where the polygon library fails, both units count as overlapped.
void markOverlappingUnits(PrimitiveSet& set);

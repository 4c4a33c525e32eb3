// Closed polygons in output pixels (origin bottom-left, y up): the common currency of the
// scene stages from slice layout to primitives.
#pragma once

#include <vector>

#include "scene/vec2.h"

// Closed implicitly: the last point connects to the first. No orientation is implied.
using Loop = std::vector<Vec2>;

// Signed area in px^2, positive for a counter-clockwise loop in output coordinates. Summed
// in double so that large outlines with small offsets keep their sign.
float loopArea(const Loop& loop);

// Drops points closer than 0.05 px to the last point kept, then closing points that repeat
// the first one, so that no edge of the loop is shorter than 0.05 px.
void cleanLoop(Loop& loop);
